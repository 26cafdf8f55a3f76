// The antialias filter on AVX-512 lanes: 32 of 16 bits or 16 of 32 bits, the channels
// widened by table look-ups. Built by GCC for x86; run where the processor has AVX-512F and
// AVX-512BW.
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
#pragma GCC target("avx512f,avx512bw")

// The 4x4 transpose of the 128-bit quarters of x[0], x[s], x[2s], x[3s], written to
// y[0], y[s], y[2s], y[3s].
ALWAYS_INLINE void transpose_quarters(const __m512i *x, __m512i *y, int s) {
    // Each 128-bit shuffle picks quarters by two-bit fields. 0x44 takes quarters 0 and 1 of the
    // first source, then quarters 0 and 1 of the second. 0xee takes quarters 2 and 3 of each. So
    // t0 and t2 hold the low quarter pairs, and t1 and t3 the high pairs.
    __m512i t0 = _mm512_shuffle_i64x2(x[0], x[s], 0x44),
            t1 = _mm512_shuffle_i64x2(x[0], x[s], 0xee);
    __m512i t2 = _mm512_shuffle_i64x2(x[2 * s], x[3 * s], 0x44);
    __m512i t3 = _mm512_shuffle_i64x2(x[2 * s], x[3 * s], 0xee);
    // 0x88 takes quarters 0 and 2 of t0 and of t2, which are quarter 0 of x[0], x[s], x[2s] and
    // x[3s]. 0xdd takes quarters 1 and 3, which are their quarter 1. y[2s] and y[3s] do the same
    // from the high pairs.
    y[0] = _mm512_shuffle_i64x2(t0, t2, 0x88);
    y[s] = _mm512_shuffle_i64x2(t0, t2, 0xdd);
    y[2 * s] = _mm512_shuffle_i64x2(t1, t3, 0x88);
    y[3 * s] = _mm512_shuffle_i64x2(t1, t3, 0xdd);
}

// Non-zero bits where any of a..d differs from p: (a ^ p) | (b ^ p), twice, ORed.
ALWAYS_INLINE __m512i differs(__m512i p, __m512i a, __m512i b, __m512i c, __m512i d) {
    // 0x7e is the truth table over a, b and p that is 0 only where all three bits agree. One
    // instruction per pair replaces two XORs and an OR. The test is bitwise, so it serves 16-bit
    // and 32-bit lanes alike.
    return _mm512_or_si512(_mm512_ternarylogic_epi32(a, b, p, 0x7e),
                           _mm512_ternarylogic_epi32(c, d, p, 0x7e));
}

// The mask of lanes lo..hi-1 of k.
ALWAYS_INLINE uint64_t lane_range(int lo, int hi, int k) {
    // The clamps keep both shifts within 0..k, at most 32, inside a 64-bit word. Example: lo 3, hi
    // 6 gives 0b111000, lanes 3..5. A lo at or past hi gives no lanes.
    lo = std::max(lo, 0);
    hi = std::min(hi, k);
    return lo < hi ? ((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1) : 0;
}

// The lanes of a step whose columns are covered, of the band's covered rows.
ALWAYS_INLINE uint64_t active_lanes(int t, int last, int rows, int k) {
    // Lane l of step t holds column t - l, so the lanes kept are those with 1 <= t - l <= last and
    // l < rows. Example: t 5, last 10, rows 32 gives lanes 0..4, columns 5 down to 1.
    return lane_range(t - last, std::min(rows, t), k);
}

// Column c0 of a row, for masked loads and stores whose first lanes may lie before it.
template <class T> ALWAYS_INLINE T *offset(T *row, int c0) {
    // The address is formed on integers, so c0 may be negative. The masked loads and stores do not
    // touch lanes outside their mask.
    return (T *)((uintptr_t)row + intptr_t(c0) * intptr_t(sizeof(T)));
}

// Unlike the AVX2 lanes, this struct holds its widening tables and permute indices as members. For
// that reason each pass below builds an instance and passes it on.
struct Avx512x16 {
    using Pixel = uint16_t;
    using Vec = __m512i;
    using Mask = __mmask32;
    static constexpr int K = 32;
    __m512i table5, table6_low, table6_high, up_index, down_index;

    // Reads 32 16-bit entries of filter_scale5 into one vector, and the 64 of filter_scale6 into
    // two halves. The index vectors make shift_up and shift_down single two-source permutes.
    Avx512x16() {
        table5 = _mm512_loadu_si512(filter_scale5);
        table6_low = _mm512_loadu_si512(filter_scale6);
        table6_high = _mm512_loadu_si512(filter_scale6 + 32);
        alignas(64) uint16_t up[32], down[32];
        for (int k = 0; k < 32; k++) {
            // Indices 32..63 pick lanes of the second source, `from`. In up, lane 0 takes 63, the
            // last lane of `from`, and every other lane k takes lane k-1. In down, lane 31 takes
            // 32, lane 0 of `from`.
            up[k] = uint16_t(k == 0 ? 63 : k - 1);
            down[k] = uint16_t(k + 1);
        }
        up_index = _mm512_load_si512(up);
        down_index = _mm512_load_si512(down);
    }
    Vec load(const Pixel *p) const { return _mm512_loadu_si512(p); }
    void store(Pixel *p, Vec v) const { _mm512_storeu_si512(p, v); }
    Vec add(Vec a, Vec b) const { return _mm512_add_epi16(a, b); }
    Vec or_(Vec a, Vec b) const { return _mm512_or_si512(a, b); }
    Vec xor_(Vec a, Vec b) const { return _mm512_xor_si512(a, b); }
    bool none(Vec a) const { return _mm512_test_epi64_mask(a, a) == 0; }
    // The "+v" constraint lets the value stay in any of the 32 vector registers while the empty
    // asm marks it as changed.
    Vec settle(Vec a) const {
        asm("" : "+v"(a));
        return a;
    }
    template <int N> Vec sll(Vec a) const { return _mm512_slli_epi16(a, N); }
    Vec mulhi(Vec a, int m) const { return _mm512_mulhi_epu16(a, _mm512_set1_epi16(short(m))); }
    Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) const {
        __m512i x = differs(p, a, b, c, d);
        // testn sets a lane's bit where that lane of x is all zeros. So a lane is in the mask only
        // where all four neighbours equal p.
        return _mm512_testn_epi16_mask(x, x);
    }
    Mask but_not(Mask a, Mask b) const { return a & ~b; }
    bool all(Mask m) const { return m == 0xffffffffu; }
    Vec select(Mask m, Vec yes, Vec no) const { return _mm512_mask_blend_epi16(m, no, yes); }
    Vec set1(Pixel x) const { return _mm512_set1_epi16(short(x)); }
    Vec shift_up(Vec v, Vec from) const { return _mm512_permutex2var_epi16(v, up_index, from); }
    Vec shift_down(Vec v, Vec from) const { return _mm512_permutex2var_epi16(v, down_index, from); }
    Vec load_part(const Pixel *row, int c0, int w) const {
        // Example: c0 -2, w 10 gives lanes 2..11, which are columns 0..9. The other lanes read as
        // 0.
        return _mm512_maskz_loadu_epi16(Mask(lane_range(-c0, w - c0, K)), offset(row, c0));
    }
    void store_part(Pixel *row, int c0, int lo, int hi, Vec v) const {
        // hi is inclusive, hence hi - c0 + 1 as the exclusive end of the lane range.
        _mm512_mask_storeu_epi16(offset(row, c0), Mask(lane_range(lo - c0, hi - c0 + 1, K)), v);
    }
    Mask active(int t, int last, int rows) const { return Mask(active_lanes(t, last, rows, K)); }
    // Eight 8x8 transposes inside the quarters, then the quarters themselves.
    void transpose(Vec *m) const {
        // After this method, m[c] holds column c of the 32 rows, with row 0 in lane 0.
        __m512i x[32];
#pragma GCC unroll 8
        // For each group of eight rows g..g+7, unpacking 16-bit, then 32-bit, then 64-bit pairs
        // transposes every 128-bit quarter as an 8x8 block of 16-bit lanes.
        for (int g = 0; g < 32; g += 8) {
            __m512i a[8], b[8];
#pragma GCC unroll 8
            for (int q = 0; q < 8; q += 2) {
                a[q] = _mm512_unpacklo_epi16(m[g + q], m[g + q + 1]);
                a[q + 1] = _mm512_unpackhi_epi16(m[g + q], m[g + q + 1]);
            }
#pragma GCC unroll 8
            for (int q = 0; q < 8; q += 4) {
                b[q] = _mm512_unpacklo_epi32(a[q], a[q + 2]);
                b[q + 1] = _mm512_unpackhi_epi32(a[q], a[q + 2]);
                b[q + 2] = _mm512_unpacklo_epi32(a[q + 1], a[q + 3]);
                b[q + 3] = _mm512_unpackhi_epi32(a[q + 1], a[q + 3]);
            }
#pragma GCC unroll 8
            for (int q = 0; q < 4; q++) {
                x[g + 2 * q] = _mm512_unpacklo_epi64(b[q], b[q + 4]);
                x[g + 2 * q + 1] = _mm512_unpackhi_epi64(b[q], b[q + 4]);
            }
        }
// x[8n + o], quarter j: rows 8n..8n+7 of column 8j + o.
#pragma GCC unroll 8
        for (int o = 0; o < 8; o++)
            transpose_quarters(x + o, m + o, 8);
    }
    template <int S> Vec widen5_at(Vec x) const {
        // permutexvar uses only the low 5 bits of each index, so the bits above the shifted
        // channel need no mask.
        return _mm512_permutexvar_epi16(S ? _mm512_srli_epi16(x, S) : x, table5);
    }
    template <int S> Vec widen6_at(Vec x) const {
        // The two-source permute uses the low 6 bits of each index, reaching 64 entries: 0..31
        // from table6_low and 32..63 from table6_high.
        return _mm512_permutex2var_epi16(table6_low, _mm512_srli_epi16(x, S), table6_high);
    }
    Vec widen5(Vec v) const {
        return _mm512_permutexvar_epi16(v, table5);
    }
    Vec widen6(Vec v) const {
        return _mm512_permutex2var_epi16(table6_low, v, table6_high);
    }
};

struct Avx512x32 {
    using Pixel = uint32_t;
    using Vec = __m512i;
    using Mask = __mmask16;
    static constexpr int K = 16;
    __m512i up_index, down_index;

    Avx512x32() {
        alignas(64) uint32_t up[16], down[16];
        for (int k = 0; k < 16; k++) {
            // As in the 16-bit lanes, but with 16 lanes per source: 31 is the last lane of `from`,
            // and 16 is its lane 0.
            up[k] = uint32_t(k == 0 ? 31 : k - 1);
            down[k] = uint32_t(k + 1);
        }
        up_index = _mm512_load_si512(up);
        down_index = _mm512_load_si512(down);
    }
    Vec load(const Pixel *p) const { return _mm512_loadu_si512(p); }
    void store(Pixel *p, Vec v) const { _mm512_storeu_si512(p, v); }
    Vec and_(Vec a, uint32_t m) const { return _mm512_and_si512(a, _mm512_set1_epi32(int(m))); }
    Vec or_(Vec a, Vec b) const { return _mm512_or_si512(a, b); }
    Vec xor_(Vec a, Vec b) const { return _mm512_xor_si512(a, b); }
    bool none(Vec a) const { return _mm512_test_epi64_mask(a, a) == 0; }
    Vec settle(Vec a) const {
        asm("" : "+v"(a));
        return a;
    }
    Vec add16(Vec a, Vec b) const { return _mm512_add_epi16(a, b); }
    Vec srl16_8(Vec a) const { return _mm512_srli_epi16(a, 8); }
    Vec sll16_8(Vec a) const { return _mm512_slli_epi16(a, 8); }
    Vec mulhi16(Vec a, int m) const { return _mm512_mulhi_epu16(a, _mm512_set1_epi16(short(m))); }
    Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) const {
        __m512i x = differs(p, a, b, c, d);
        return _mm512_testn_epi32_mask(x, x);
    }
    Mask but_not(Mask a, Mask b) const { return Mask(a & ~b); }
    bool all(Mask m) const { return m == 0xffff; }
    Vec select(Mask m, Vec yes, Vec no) const { return _mm512_mask_blend_epi32(m, no, yes); }
    Vec set1(Pixel x) const { return _mm512_set1_epi32(int(x)); }
    Vec shift_up(Vec v, Vec from) const { return _mm512_permutex2var_epi32(v, up_index, from); }
    Vec shift_down(Vec v, Vec from) const { return _mm512_permutex2var_epi32(v, down_index, from); }
    Vec load_part(const Pixel *row, int c0, int w) const {
        return _mm512_maskz_loadu_epi32(Mask(lane_range(-c0, w - c0, K)), offset(row, c0));
    }
    void store_part(Pixel *row, int c0, int lo, int hi, Vec v) const {
        _mm512_mask_storeu_epi32(offset(row, c0), Mask(lane_range(lo - c0, hi - c0 + 1, K)), v);
    }
    Mask active(int t, int last, int rows) const { return Mask(active_lanes(t, last, rows, K)); }
    // Four 4x4 transposes inside the quarters, then the quarters themselves.
    void transpose(Vec *m) const {
        __m512i x[16];
#pragma GCC unroll 8
        // For each group of four rows, unpacking 32-bit, then 64-bit pairs transposes each quarter
        // as a 4x4 block of 32-bit lanes. After the quarter step, m[c] holds column c of the 16
        // rows.
        for (int g = 0; g < 16; g += 4) {
            __m512i a0 = _mm512_unpacklo_epi32(m[g], m[g + 1]);
            __m512i a1 = _mm512_unpackhi_epi32(m[g], m[g + 1]);
            __m512i a2 = _mm512_unpacklo_epi32(m[g + 2], m[g + 3]);
            __m512i a3 = _mm512_unpackhi_epi32(m[g + 2], m[g + 3]);
            x[g] = _mm512_unpacklo_epi64(a0, a2);
            x[g + 1] = _mm512_unpackhi_epi64(a0, a2);
            x[g + 2] = _mm512_unpacklo_epi64(a1, a3);
            x[g + 3] = _mm512_unpackhi_epi64(a1, a3);
        }
// x[4n + o], quarter j: rows 4n..4n+3 of column 4j + o.
#pragma GCC unroll 8
        for (int o = 0; o < 4; o++)
            transpose_quarters(x + o, m + o, 4);
    }
};

// Wavefronts run side by side, as measured best: at 32 bits a second one hides part of
// the latency of a step; at 16 bits the work of one already fills the machine.
constexpr int WAVEFRONTS16 = 1;
constexpr int WAVEFRONTS32 = 2;

template <class F> __attribute__((noinline)) void inplace16(BITMAP *bmp, int w, int h) {
    // Each call builds its lane object, so the tables are read from filter_scale5 and
    // filter_scale6 as they stand at that call.
    inplace_pass<Avx512x16, Filter16<Avx512x16, F>, WAVEFRONTS16>(Avx512x16(), bmp, w, h);
}
__attribute__((noinline)) void inplace32(BITMAP *bmp, int w, int h) {
    inplace_pass<Avx512x32, Filter32<Avx512x32>, WAVEFRONTS32>(Avx512x32(), bmp, w, h);
}
template <class F>
__attribute__((noinline)) void final16_wide(BITMAP *from, BITMAP *to, int w, int h) {
    final_pass<Avx512x16, Filter16<Avx512x16, F>>(Avx512x16(), from, to, w, h);
}
__attribute__((noinline)) void final32_wide(BITMAP *from, BITMAP *to, int w, int h) {
    final_pass<Avx512x32, Filter32<Avx512x32>>(Avx512x32(), from, to, w, h);
}

#pragma GCC pop_options

// Rows narrower than a vector go to the portable code.
void final15(BITMAP *from, BITMAP *to, int w, int h) {
    // The covered columns are 1..w-3, which makes w-3 of them. With fewer than a vector's worth
    // the portable code runs: w 34 gives 31 < 32, while w 35 gives 32 and the vector pass.
    if (w - 3 < Avx512x16::K)
        return portable_filter.final15(from, to, w, h);
    final16_wide<Format15>(from, to, w, h);
}
void final16(BITMAP *from, BITMAP *to, int w, int h) {
    if (w - 3 < Avx512x16::K)
        return portable_filter.final16(from, to, w, h);
    final16_wide<Format16>(from, to, w, h);
}
void final32(BITMAP *from, BITMAP *to, int w, int h) {
    // At 32 bits a vector covers 16 columns, so only w of at least 19 takes the vector pass.
    if (w - 3 < Avx512x32::K)
        return portable_filter.final32(from, to, w, h);
    final32_wide(from, to, w, h);
}

bool runs() {
    // __builtin_cpu_init fills the data that __builtin_cpu_supports reads. BW is needed for the
    // 16-bit lane adds, permutes, blends and masked loads. The tables set no condition here, since
    // widening looks them up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

} // namespace

// The check comes first, then the in-place passes at 15, 16 and 32 bits, then the final passes, in
// the same order as avx2_filter.
const FilterPasses avx512_filter = {
    runs, inplace16<Format15>, inplace16<Format16>, inplace32, final15, final16, final32,
};

#else

// Without GCC on x86, this set reports that it does not run, and all its passes are null.
static bool never() {
    return false;
}

const FilterPasses avx512_filter = {never, NULL, NULL, NULL, NULL, NULL, NULL};

#endif
