// The antialias filter on AVX2 lanes (x86-64-v3): 16 of 16 bits or 8 of 32 bits, the
// channels widened by arithmetic that stands in for the library's tables. Built by GCC for
// x86; run where the processor has AVX2 and the tables are the usual bit repetition.
#include "game/filter.h"

#include <stddef.h>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)

// GCC 12 takes the deliberately undefined vectors inside these headers for uninitialised
// variables once their functions are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "game/filter_wavefront.h"

namespace {

#pragma GCC push_options
#pragma GCC target("avx2")

// The library widens a channel by repeating its top bits, (v << 3) | (v >> 2) or
// (v << 2) | (v >> 4): for the channel placed at bits 5 and up, (x * these) >> 16.
constexpr int WIDEN5 = 16896;
constexpr int WIDEN6 = 8320;

// Lanes of columns c0.. of a row that lie in 0..w-1, the others 0; and the store of the
// lanes whose columns lie in lo..hi. One lane at a time, for the ends of a row.
template <class V> typename V::Vec load_part_lanes(const typename V::Pixel *row, int c0, int w) {
    alignas(32) typename V::Pixel lane[V::K];
    for (int i = 0; i < V::K; i++)
        lane[i] = c0 + i >= 0 && c0 + i < w ? row[c0 + i] : 0;
    return V::load(lane);
}

template <class V>
void store_part_lanes(typename V::Pixel *row, int c0, int lo, int hi, typename V::Vec v) {
    alignas(32) typename V::Pixel lane[V::K];
    V::store(lane, v);
    for (int i = std::max(0, lo - c0); i < V::K && c0 + i <= hi; i++)
        row[c0 + i] = lane[i];
}

// The lanes across both 128-bit halves, one step towards the top (lane k from lane k-1,
// lane 0 from the last lane of `from`) or the bottom (lane k from lane k+1, the last lane
// from lane 0 of `from`); B is the size of a lane in bytes.
template <int B> ALWAYS_INLINE __m256i lanes_up(__m256i v, __m256i from) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, from, 0x03), 16 - B);
}
template <int B> ALWAYS_INLINE __m256i lanes_down(__m256i v, __m256i from) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, from, 0x21), v, B);
}

// Rows i of x[0..7] to columns, within each 128-bit half: 16-bit lanes, 8 by 8.
ALWAYS_INLINE void transpose_halves16(const __m256i *m, __m256i *x) {
    __m256i a0 = _mm256_unpacklo_epi16(m[0], m[1]), a1 = _mm256_unpackhi_epi16(m[0], m[1]);
    __m256i a2 = _mm256_unpacklo_epi16(m[2], m[3]), a3 = _mm256_unpackhi_epi16(m[2], m[3]);
    __m256i a4 = _mm256_unpacklo_epi16(m[4], m[5]), a5 = _mm256_unpackhi_epi16(m[4], m[5]);
    __m256i a6 = _mm256_unpacklo_epi16(m[6], m[7]), a7 = _mm256_unpackhi_epi16(m[6], m[7]);
    __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    x[0] = _mm256_unpacklo_epi64(b0, b4), x[1] = _mm256_unpackhi_epi64(b0, b4);
    x[2] = _mm256_unpacklo_epi64(b1, b5), x[3] = _mm256_unpackhi_epi64(b1, b5);
    x[4] = _mm256_unpacklo_epi64(b2, b6), x[5] = _mm256_unpackhi_epi64(b2, b6);
    x[6] = _mm256_unpacklo_epi64(b3, b7), x[7] = _mm256_unpackhi_epi64(b3, b7);
}

// The same for 32-bit lanes, 4 by 4.
ALWAYS_INLINE void transpose_halves32(const __m256i *m, __m256i *x) {
    __m256i a0 = _mm256_unpacklo_epi32(m[0], m[1]), a1 = _mm256_unpackhi_epi32(m[0], m[1]);
    __m256i a2 = _mm256_unpacklo_epi32(m[2], m[3]), a3 = _mm256_unpackhi_epi32(m[2], m[3]);
    x[0] = _mm256_unpacklo_epi64(a0, a2), x[1] = _mm256_unpackhi_epi64(a0, a2);
    x[2] = _mm256_unpacklo_epi64(a1, a3), x[3] = _mm256_unpackhi_epi64(a1, a3);
}

// With the halves transposed, x[i] holds column i of the first half of the rows in its
// low half and column n + i in its high half, x[n + i] the same of the second half of the
// rows: the halves then change places.
ALWAYS_INLINE void swap_halves(const __m256i *x, __m256i *m, int n) {
    for (int i = 0; i < n; i++) {
        m[i] = _mm256_permute2x128_si256(x[i], x[n + i], 0x20);
        m[n + i] = _mm256_permute2x128_si256(x[i], x[n + i], 0x31);
    }
}

struct Avx2Common {
    using Vec = __m256i;
    using Mask = __m256i;
    static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static bool none(Vec a) { return _mm256_testz_si256(a, a); }
    // Keeps the compiler from folding later terms into a sum computed ahead of them.
    static Vec settle(Vec a) {
        asm("" : "+x"(a));
        return a;
    }
    static Mask but_not(Mask a, Mask b) { return _mm256_andnot_si256(b, a); }
    static bool all(Mask m) { return _mm256_movemask_epi8(m) == -1; }
    static Vec select(Mask m, Vec yes, Vec no) { return _mm256_blendv_epi8(no, yes, m); }
};

// Sixteen 16-bit lanes.
struct Avx2x16 : Avx2Common {
    using Pixel = uint16_t;
    static constexpr int K = 16;
    static Vec load(const Pixel *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store(Pixel *p, Vec v) { _mm256_storeu_si256((__m256i *)p, v); }
    static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    template <int N> static Vec sll(Vec a) { return _mm256_slli_epi16(a, N); }
    static Vec mulhi(Vec a, int m) { return _mm256_mulhi_epu16(a, _mm256_set1_epi16(short(m))); }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi16(a, p), _mm256_cmpeq_epi16(b, p)),
            _mm256_and_si256(_mm256_cmpeq_epi16(c, p), _mm256_cmpeq_epi16(d, p)));
    }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return load_part_lanes<Avx2x16>(row, c0, w);
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        store_part_lanes<Avx2x16>(row, c0, lo, hi, v);
    }
    static Vec set1(Pixel x) { return _mm256_set1_epi16(short(x)); }
    static Vec shift_up(Vec v, Vec from) { return lanes_up<2>(v, from); }
    static Vec shift_down(Vec v, Vec from) { return lanes_down<2>(v, from); }
    static Mask active(int t, int last, int rows) {
        const __m256i lane =
            _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m256i column = _mm256_sub_epi16(_mm256_set1_epi16(short(t)), lane);
        __m256i in_row =
            _mm256_and_si256(_mm256_cmpgt_epi16(column, _mm256_setzero_si256()),
                             _mm256_cmpgt_epi16(_mm256_set1_epi16(short(last + 1)), column));
        return _mm256_and_si256(in_row, _mm256_cmpgt_epi16(_mm256_set1_epi16(short(rows)), lane));
    }
    static void transpose(Vec *m) {
        __m256i x[16];
        transpose_halves16(m, x);
        transpose_halves16(m + 8, x + 8);
        swap_halves(x, m, 8);
    }
    // The channel at bit S moved to bits 5 and up, then widened by multiplication.
    template <int S> static Vec at_bit5(Vec x, int bits) {
        Vec y = x;
        if constexpr (S < 5)
            y = _mm256_slli_epi16(x, 5 - S);
        else if constexpr (S > 5)
            y = _mm256_srli_epi16(x, S - 5);
        return _mm256_and_si256(y, _mm256_set1_epi16(short(((1 << bits) - 1) << 5)));
    }
    template <int S> static Vec widen5_at(Vec x) { return mulhi(at_bit5<S>(x, 5), WIDEN5); }
    template <int S> static Vec widen6_at(Vec x) { return mulhi(at_bit5<S>(x, 6), WIDEN6); }
    static Vec widen5(Vec v) { return mulhi(_mm256_slli_epi16(v, 5), WIDEN5); }
    static Vec widen6(Vec v) { return mulhi(_mm256_slli_epi16(v, 5), WIDEN6); }
};

// Eight 32-bit lanes.
struct Avx2x32 : Avx2Common {
    using Pixel = uint32_t;
    static constexpr int K = 8;
    static Vec load(const Pixel *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store(Pixel *p, Vec v) { _mm256_storeu_si256((__m256i *)p, v); }
    static Vec and_(Vec a, uint32_t m) { return _mm256_and_si256(a, _mm256_set1_epi32(int(m))); }
    static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec srl16_8(Vec a) { return _mm256_srli_epi16(a, 8); }
    static Vec sll16_8(Vec a) { return _mm256_slli_epi16(a, 8); }
    static Vec mulhi16(Vec a, int m) { return _mm256_mulhi_epu16(a, _mm256_set1_epi16(short(m))); }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi32(a, p), _mm256_cmpeq_epi32(b, p)),
            _mm256_and_si256(_mm256_cmpeq_epi32(c, p), _mm256_cmpeq_epi32(d, p)));
    }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return load_part_lanes<Avx2x32>(row, c0, w);
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        store_part_lanes<Avx2x32>(row, c0, lo, hi, v);
    }
    static Vec set1(Pixel x) { return _mm256_set1_epi32(int(x)); }
    static Vec shift_up(Vec v, Vec from) { return lanes_up<4>(v, from); }
    static Vec shift_down(Vec v, Vec from) { return lanes_down<4>(v, from); }
    static Mask active(int t, int last, int rows) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i column = _mm256_sub_epi32(_mm256_set1_epi32(t), lane);
        __m256i in_row = _mm256_and_si256(_mm256_cmpgt_epi32(column, _mm256_setzero_si256()),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), column));
        return _mm256_and_si256(in_row, _mm256_cmpgt_epi32(_mm256_set1_epi32(rows), lane));
    }
    static void transpose(Vec *m) {
        __m256i x[8];
        transpose_halves32(m, x);
        transpose_halves32(m + 4, x + 4);
        swap_halves(x, m, 4);
    }
};

// Wavefronts run side by side, as measured best.
constexpr int WAVEFRONTS16 = 1;
constexpr int WAVEFRONTS32 = 2;

template <class F> __attribute__((noinline)) void inplace16(BITMAP *bmp, int w, int h) {
    inplace_pass<Avx2x16, Filter16<Avx2x16, F>, WAVEFRONTS16>(Avx2x16(), bmp, w, h);
}
__attribute__((noinline)) void inplace32(BITMAP *bmp, int w, int h) {
    inplace_pass<Avx2x32, Filter32<Avx2x32>, WAVEFRONTS32>(Avx2x32(), bmp, w, h);
}
template <class F>
__attribute__((noinline)) void final16_wide(BITMAP *from, BITMAP *to, int w, int h) {
    final_pass<Avx2x16, Filter16<Avx2x16, F>>(Avx2x16(), from, to, w, h);
}
__attribute__((noinline)) void final32_wide(BITMAP *from, BITMAP *to, int w, int h) {
    final_pass<Avx2x32, Filter32<Avx2x32>>(Avx2x32(), from, to, w, h);
}

#pragma GCC pop_options

// Rows narrower than a vector go to the portable code.
void final15(BITMAP *from, BITMAP *to, int w, int h) {
    if (w - 3 < Avx2x16::K)
        return portable_filter.final15(from, to, w, h);
    final16_wide<Format15>(from, to, w, h);
}
void final16(BITMAP *from, BITMAP *to, int w, int h) {
    if (w - 3 < Avx2x16::K)
        return portable_filter.final16(from, to, w, h);
    final16_wide<Format16>(from, to, w, h);
}
void final32(BITMAP *from, BITMAP *to, int w, int h) {
    if (w - 3 < Avx2x32::K)
        return portable_filter.final32(from, to, w, h);
    final32_wide(from, to, w, h);
}

bool runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && filter_scales_repeat_bits;
}

} // namespace

const FilterPasses avx2_filter = {
    runs, inplace16<Format15>, inplace16<Format16>, inplace32, final15, final16, final32,
};

#else

static bool never() {
    return false;
}

const FilterPasses avx2_filter = {never, NULL, NULL, NULL, NULL, NULL, NULL};

#endif
