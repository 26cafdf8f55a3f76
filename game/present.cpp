#include "game/present.h"

#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "game/config.h"
#include "game/video.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined vectors inside these headers for uninitialised
// variables once their functions are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define HAVE_AVX512 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The filter replaces each pixel of the covered area (rows 1..H-3, columns 1..W-3) by the
// mean of itself and its four direct neighbours, unless all four equal it.
//
// The in-place pass sees the new values of the upper and left neighbours, so within a row
// each pixel waits for the one before it. Pixel (i, j) depends only on (i-1, j) and
// (i, j-1), though, so the pixels on a diagonal are independent: a band of K rows is
// processed as a skewed wavefront, row r0+k at column t-k in step t, one row per vector
// lane. The band is transposed into that skewed order, run, and transposed back.
// The final pass reads back_buffer only and works on whole vectors along each row.
//
// The lanes are those of AVX-512 where the processor has it, else of SSE2, else single
// pixels. Every variant computes the same integers: the channels are widened by the
// library's tables (or by arithmetic checked against them), and the divisions are exact.

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The vector code is inlined into functions compiled for wider instruction sets; the
// note that such vectors would be passed differently across a call does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Five widened channel values sum to at most 5 * 255. These multipliers give
// (sum / 5) >> 3, (sum / 5) >> 2 and sum / 5 as (sum * M) >> 16, exact up to that sum.
constexpr int DIV40 = 1639;
constexpr int DIV20 = 3277;
constexpr int DIV5 = 13108;

// The library widens a channel by repeating its top bits, (v << 3) | (v >> 2) or
// (v << 2) | (v >> 4): for the channel placed at bits 5 and up, (x * these) >> 16. Checked
// against the tables before use.
constexpr int WIDEN5 = 16896;
constexpr int WIDEN6 = 8320;

struct Format15 {
    static constexpr int SHIFT1 = 5, BITS1 = 5, SHIFT2 = 10;
};
struct Format16 {
    static constexpr int SHIFT1 = 5, BITS1 = 6, SHIFT2 = 11;
};

// The library's tables, as 16-bit values.
alignas(64) uint16_t scale5[32];
alignas(64) uint16_t scale6[64];

bool arithmetic_matches_tables() {
    for (int v = 0; v < 32; v++)
        if (((v << 5) * WIDEN5) >> 16 != scale5[v])
            return false;
    for (int v = 0; v < 64; v++)
        if (((v << 5) * WIDEN6) >> 16 != scale6[v])
            return false;
    return true;
}

// ---- Lane operations. Each set offers the same names; K is the number of lanes.

// One lane: plain integers, the widening from the tables.
struct Scalar16 {
    using Pixel = uint16_t;
    using Vec = unsigned;
    using Mask = bool;
    static constexpr int K = 1;
    static Vec load(const Pixel *p) { return *p; }
    static void store(Pixel *p, Vec v) { *p = Pixel(v); }
    static Vec add(Vec a, Vec b) { return a + b; }
    static Vec settle(Vec a) { return a; }
    static Vec or_(Vec a, Vec b) { return a | b; }
    template <int N> static Vec sll(Vec a) { return (a << N) & 0xffff; }
    static Vec mulhi(Vec a, int m) { return (a * unsigned(m)) >> 16; }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return a == p && b == p && c == p && d == p;
    }
    static Mask but_not(Mask a, Mask b) { return a && !b; }
    static bool all(Mask m) { return m; }
    static Vec select(Mask m, Vec yes, Vec no) { return m ? yes : no; }
    static Vec set1(Pixel x) { return x; }
    static Vec shift_up(Vec, Vec from) { return from; }
    static Vec shift_down(Vec, Vec from) { return from; }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return c0 >= 0 && c0 < w ? row[c0] : 0;
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        if (c0 >= lo && c0 <= hi)
            row[c0] = Pixel(v);
    }
    static void transpose(Vec *) {}
    static Mask active(int t, int last, int rows) { return rows > 0 && t >= 1 && t <= last; }
    template <int S> static Vec widen5_at(Vec x) { return scale5[(x >> S) & 31]; }
    template <int S> static Vec widen6_at(Vec x) { return scale6[(x >> S) & 63]; }
    static Vec widen5(Vec v) { return scale5[v]; }
    static Vec widen6(Vec v) { return scale6[v]; }
};

struct Scalar32 {
    using Pixel = uint32_t;
    using Vec = uint32_t;
    using Mask = bool;
    static constexpr int K = 1;
    static Vec load(const Pixel *p) { return *p; }
    static void store(Pixel *p, Vec v) { *p = v; }
    static Vec and_(Vec a, uint32_t m) { return a & m; }
    static Vec or_(Vec a, Vec b) { return a | b; }
    // Two 16-bit fields per lane.
    static Vec add16(Vec a, Vec b) { return a + b; }
    static Vec settle(Vec a) { return a; }
    static Vec srl16_8(Vec a) { return (a >> 8) & 0x00ff00ff; }
    static Vec sll16_8(Vec a) { return (a << 8) & 0xff00ff00; }
    static Vec mulhi16(Vec a, int m) {
        return ((a & 0xffff) * unsigned(m)) >> 16 | (((a >> 16) * unsigned(m)) >> 16) << 16;
    }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return a == p && b == p && c == p && d == p;
    }
    static Mask but_not(Mask a, Mask b) { return a && !b; }
    static bool all(Mask m) { return m; }
    static Vec select(Mask m, Vec yes, Vec no) { return m ? yes : no; }
    static Vec set1(Pixel x) { return x; }
    static Vec shift_up(Vec, Vec from) { return from; }
    static Vec shift_down(Vec, Vec from) { return from; }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return c0 >= 0 && c0 < w ? row[c0] : 0;
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        if (c0 >= lo && c0 <= hi)
            row[c0] = v;
    }
    static void transpose(Vec *) {}
    static Mask active(int t, int last, int rows) { return rows > 0 && t >= 1 && t <= last; }
};

#if defined(__SSE2__)

// Lanes of columns c0.. of a row that lie in 0..w-1, the others 0; and the store of the
// lanes whose columns lie in lo..hi. One lane at a time, for the ends of a row.
template <class V> typename V::Vec load_part_lanes(const typename V::Pixel *row, int c0, int w) {
    alignas(16) typename V::Pixel lane[V::K];
    for (int i = 0; i < V::K; i++)
        lane[i] = c0 + i >= 0 && c0 + i < w ? row[c0 + i] : 0;
    return V::load(lane);
}

template <class V>
void store_part_lanes(typename V::Pixel *row, int c0, int lo, int hi, typename V::Vec v) {
    alignas(16) typename V::Pixel lane[V::K];
    V::store(lane, v);
    for (int i = std::max(0, lo - c0); i < V::K && c0 + i <= hi; i++)
        row[c0 + i] = lane[i];
}

struct Sse2Common {
    using Vec = __m128i;
    using Mask = __m128i;
    static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    // Keeps the compiler from folding later terms into a sum computed ahead of them.
    static Vec settle(Vec a) {
        asm("" : "+x"(a));
        return a;
    }
    static Mask but_not(Mask a, Mask b) { return _mm_andnot_si128(b, a); }
    static bool all(Mask m) { return _mm_movemask_epi8(m) == 0xffff; }
    static Vec select(Mask m, Vec yes, Vec no) {
        return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
    }
};

// Eight 16-bit lanes.
struct Sse2x16 : Sse2Common {
    using Pixel = uint16_t;
    static constexpr int K = 8;
    static Vec load(const Pixel *p) { return _mm_loadu_si128((const __m128i *)p); }
    static void store(Pixel *p, Vec v) { _mm_storeu_si128((__m128i *)p, v); }
    static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    template <int N> static Vec sll(Vec a) { return _mm_slli_epi16(a, N); }
    static Vec mulhi(Vec a, int m) { return _mm_mulhi_epu16(a, _mm_set1_epi16(short(m))); }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(a, p), _mm_cmpeq_epi16(b, p)),
                             _mm_and_si128(_mm_cmpeq_epi16(c, p), _mm_cmpeq_epi16(d, p)));
    }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return load_part_lanes<Sse2x16>(row, c0, w);
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        store_part_lanes<Sse2x16>(row, c0, lo, hi, v);
    }
    static Vec set1(Pixel x) { return _mm_set1_epi16(short(x)); }
    static Vec shift_up(Vec v, Vec from) {
        return _mm_or_si128(_mm_slli_si128(v, 2), _mm_srli_si128(from, 14));
    }
    static Vec shift_down(Vec v, Vec from) {
        return _mm_or_si128(_mm_srli_si128(v, 2), _mm_slli_si128(from, 14));
    }
    static Mask active(int t, int last, int rows) {
        const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        __m128i column = _mm_sub_epi16(_mm_set1_epi16(short(t)), lane);
        __m128i in_row = _mm_and_si128(_mm_cmpgt_epi16(column, _mm_setzero_si128()),
                                       _mm_cmpgt_epi16(_mm_set1_epi16(short(last + 1)), column));
        return _mm_and_si128(in_row, _mm_cmpgt_epi16(_mm_set1_epi16(short(rows)), lane));
    }
    static void transpose(Vec *m) {
        __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]), a1 = _mm_unpackhi_epi16(m[0], m[1]);
        __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]), a3 = _mm_unpackhi_epi16(m[2], m[3]);
        __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]), a5 = _mm_unpackhi_epi16(m[4], m[5]);
        __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]), a7 = _mm_unpackhi_epi16(m[6], m[7]);
        __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
        __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
        __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
        __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
        m[0] = _mm_unpacklo_epi64(b0, b4), m[1] = _mm_unpackhi_epi64(b0, b4);
        m[2] = _mm_unpacklo_epi64(b1, b5), m[3] = _mm_unpackhi_epi64(b1, b5);
        m[4] = _mm_unpacklo_epi64(b2, b6), m[5] = _mm_unpackhi_epi64(b2, b6);
        m[6] = _mm_unpacklo_epi64(b3, b7), m[7] = _mm_unpackhi_epi64(b3, b7);
    }
    // The channel at bit S moved to bits 5 and up, then widened by multiplication.
    template <int S> static Vec at_bit5(Vec x, int bits) {
        Vec y = x;
        if constexpr (S < 5)
            y = _mm_slli_epi16(x, 5 - S);
        else if constexpr (S > 5)
            y = _mm_srli_epi16(x, S - 5);
        return _mm_and_si128(y, _mm_set1_epi16(short(((1 << bits) - 1) << 5)));
    }
    template <int S> static Vec widen5_at(Vec x) { return mulhi(at_bit5<S>(x, 5), WIDEN5); }
    template <int S> static Vec widen6_at(Vec x) { return mulhi(at_bit5<S>(x, 6), WIDEN6); }
    static Vec widen5(Vec v) { return mulhi(_mm_slli_epi16(v, 5), WIDEN5); }
    static Vec widen6(Vec v) { return mulhi(_mm_slli_epi16(v, 5), WIDEN6); }
};

// Four 32-bit lanes.
struct Sse2x32 : Sse2Common {
    using Pixel = uint32_t;
    static constexpr int K = 4;
    static Vec load(const Pixel *p) { return _mm_loadu_si128((const __m128i *)p); }
    static void store(Pixel *p, Vec v) { _mm_storeu_si128((__m128i *)p, v); }
    static Vec and_(Vec a, uint32_t m) { return _mm_and_si128(a, _mm_set1_epi32(int(m))); }
    static Vec add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec srl16_8(Vec a) { return _mm_srli_epi16(a, 8); }
    static Vec sll16_8(Vec a) { return _mm_slli_epi16(a, 8); }
    static Vec mulhi16(Vec a, int m) { return _mm_mulhi_epu16(a, _mm_set1_epi16(short(m))); }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(a, p), _mm_cmpeq_epi32(b, p)),
                             _mm_and_si128(_mm_cmpeq_epi32(c, p), _mm_cmpeq_epi32(d, p)));
    }
    static Vec load_part(const Pixel *row, int c0, int w) {
        return load_part_lanes<Sse2x32>(row, c0, w);
    }
    static void store_part(Pixel *row, int c0, int lo, int hi, Vec v) {
        store_part_lanes<Sse2x32>(row, c0, lo, hi, v);
    }
    static Vec set1(Pixel x) { return _mm_set1_epi32(int(x)); }
    static Vec shift_up(Vec v, Vec from) {
        return _mm_or_si128(_mm_slli_si128(v, 4), _mm_srli_si128(from, 12));
    }
    static Vec shift_down(Vec v, Vec from) {
        return _mm_or_si128(_mm_srli_si128(v, 4), _mm_slli_si128(from, 12));
    }
    static Mask active(int t, int last, int rows) {
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        __m128i column = _mm_sub_epi32(_mm_set1_epi32(t), lane);
        __m128i in_row = _mm_and_si128(_mm_cmpgt_epi32(column, _mm_setzero_si128()),
                                       _mm_cmpgt_epi32(_mm_set1_epi32(last + 1), column));
        return _mm_and_si128(in_row, _mm_cmpgt_epi32(_mm_set1_epi32(rows), lane));
    }
    static void transpose(Vec *m) {
        __m128i a0 = _mm_unpacklo_epi32(m[0], m[1]), a1 = _mm_unpackhi_epi32(m[0], m[1]);
        __m128i a2 = _mm_unpacklo_epi32(m[2], m[3]), a3 = _mm_unpackhi_epi32(m[2], m[3]);
        m[0] = _mm_unpacklo_epi64(a0, a2), m[1] = _mm_unpackhi_epi64(a0, a2);
        m[2] = _mm_unpacklo_epi64(a1, a3), m[3] = _mm_unpackhi_epi64(a1, a3);
    }
};

#endif

// ---- The filter on vectors of pixels, for any lane set.

// 15 and 16 bits: the three channels widened to 0..255, one vector each.
template <class V, class F> struct Filter16 {
    using Vec = typename V::Vec;
    struct Wide {
        Vec c0, c1, c2;
    };

    // In this order: the last terms come from the step before, and the sum of the others
    // is settled before they arrive.
    static ALWAYS_INLINE Vec sum(const V &v, const Vec &p, const Vec &q, const Vec &r, const Vec &s,
                                 const Vec &u) {
        return v.add(v.add(v.settle(v.add(v.add(p, q), r)), s), u);
    }

    static ALWAYS_INLINE Wide widen(const V &v, const Vec &x) {
        if constexpr (F::BITS1 == 6)
            return {v.template widen5_at<0>(x), v.template widen6_at<F::SHIFT1>(x),
                    v.template widen5_at<F::SHIFT2>(x)};
        else
            return {v.template widen5_at<0>(x), v.template widen5_at<F::SHIFT1>(x),
                    v.template widen5_at<F::SHIFT2>(x)};
    }

    // The filtered pixels from five widened ones, and their own widened channels.
    static ALWAYS_INLINE Vec mean(const V &v, const Wide &a, const Wide &b, const Wide &c,
                                  const Wide &d, const Wide &e, Wide &wide) {
        Vec v0 = v.mulhi(sum(v, a.c0, b.c0, c.c0, d.c0, e.c0), DIV40);
        Vec v1 = v.mulhi(sum(v, a.c1, b.c1, c.c1, d.c1, e.c1), F::BITS1 == 6 ? DIV20 : DIV40);
        Vec v2 = v.mulhi(sum(v, a.c2, b.c2, c.c2, d.c2, e.c2), DIV40);
        wide.c0 = v.widen5(v0);
        if constexpr (F::BITS1 == 6)
            wide.c1 = v.widen6(v1);
        else
            wide.c1 = v.widen5(v1);
        wide.c2 = v.widen5(v2);
        return v.or_(v.or_(v0, v.template sll<F::SHIFT1>(v1)), v.template sll<F::SHIFT2>(v2));
    }

    static ALWAYS_INLINE Wide select(const V &v, typename V::Mask m, const Wide &yes,
                                     const Wide &no) {
        return {v.select(m, yes.c0, no.c0), v.select(m, yes.c1, no.c1), v.select(m, yes.c2, no.c2)};
    }

    // The upper neighbours, widened, from the new pixels of the step before and the
    // pixels above the first lane: shifting the widened values keeps the widening off
    // the chain from one step to the next.
    static ALWAYS_INLINE Wide up(const V &v, const Wide &wn, const Wide &from, const Vec &) {
        return {v.shift_up(wn.c0, from.c0), v.shift_up(wn.c1, from.c1), v.shift_up(wn.c2, from.c2)};
    }
};

// 32 bits: bytes 0 and 2 as the two 16-bit halves of one vector, byte 1 (and byte 3,
// which is dropped) as those of another.
template <class V> struct Filter32 {
    using Vec = typename V::Vec;
    struct Wide {
        Vec even, odd;
    };

    static ALWAYS_INLINE Vec sum(const V &v, const Vec &p, const Vec &q, const Vec &r, const Vec &s,
                                 const Vec &u) {
        return v.add16(v.add16(v.settle(v.add16(v.add16(p, q), r)), s), u);
    }

    static ALWAYS_INLINE Wide widen(const V &v, const Vec &x) {
        return {v.and_(x, 0x00ff00ff), v.srl16_8(x)};
    }

    static ALWAYS_INLINE Vec mean(const V &v, const Wide &a, const Wide &b, const Wide &c,
                                  const Wide &d, const Wide &e, Wide &wide) {
        wide.even = v.mulhi16(sum(v, a.even, b.even, c.even, d.even, e.even), DIV5);
        wide.odd = v.and_(v.mulhi16(sum(v, a.odd, b.odd, c.odd, d.odd, e.odd), DIV5), 0xff);
        return v.or_(wide.even, v.sll16_8(wide.odd));
    }

    static ALWAYS_INLINE Wide select(const V &v, typename V::Mask m, const Wide &yes,
                                     const Wide &no) {
        return {v.select(m, yes.even, no.even), v.select(m, yes.odd, no.odd)};
    }

    static ALWAYS_INLINE Wide up(const V &v, const Wide &, const Wide &, const Vec &u) {
        return widen(v, u);
    }
};

// The new rows of one band at 15 and 16 bits, copied into back_buffer row by row.
template <class T> struct BandRows {
    int stride = 0, pad = 0;
    std::vector<T> rows;
    T *row(int k) { return &rows[size_t(k) * stride + pad]; }
    void prepare(int w, int lanes) {
        if (stride == w + 4 * lanes && rows.size() == size_t(lanes) * stride)
            return;
        stride = w + 4 * lanes;
        pad = 2 * lanes;
        rows.assign(size_t(lanes) * stride, 0);
    }
};

BandRows<uint16_t> band_rows;

// Steps t0..t0+K-1 of a band from its rows: lane k of step t holds row k at column t-k.
// Columns outside 0..w-1 read as 0.
template <class V>
ALWAYS_INLINE void load_block(const V &v, const typename V::Pixel *const *source, int t0, int w,
                              typename V::Vec *m) {
    constexpr int K = V::K;
    if (t0 >= K - 1 && t0 + K <= w)
#pragma GCC unroll 32
        for (int k = 0; k < K; k++)
            m[k] = v.load(source[k] + t0 - k);
    else
        for (int k = 0; k < K; k++)
            m[k] = v.load_part(source[k], t0 - k, w);
    v.transpose(m);
}

// The reverse, into the first `rows` rows, at columns lo..hi only.
template <class V>
ALWAYS_INLINE void store_block(const V &v, typename V::Pixel *const *target, int t0, int lo, int hi,
                               int rows, typename V::Vec *m) {
    constexpr int K = V::K;
    v.transpose(m);
    if (t0 - (rows - 1) >= lo && t0 + K - 1 <= hi)
#pragma GCC unroll 32
        for (int k = 0; k < rows; k++)
            v.store(target[k] + t0 - k, m[k]);
    else
        for (int k = 0; k < rows; k++)
            v.store_part(target[k], t0 - k, lo, hi, m[k]);
}

// One wavefront of K rows: its skewed blocks (two, the current and the next), its new
// pixels of the current block, and its state between steps.
template <class V, class P> struct Chain {
    using Pixel = typename V::Pixel;
    using Vec = typename V::Vec;
    Vec ring[2][V::K], done[V::K];
    const Pixel *source[V::K];
    Pixel *target[V::K];
    int rows;
    // n: the new pixels of the step before; p: this step's pixels as they were.
    Vec n, p;
    typename P::Wide wn, wp;
};

// One in-place pass. Band after band of M * K rows, run as M wavefronts of K rows each;
// wavefront m lags m * K steps behind the first, so that the upper neighbours of its first
// lane are the last lane of wavefront m-1 one step earlier, and the M chains of dependent
// steps overlap. The steps run in blocks of K: the blocks of each wavefront are loaded and
// transposed into steps one block ahead, and each block of new pixels is transposed back
// and stored once done.
template <class V, class P, int M>
ALWAYS_INLINE void inplace_pass(const V &v, BITMAP *bmp, int w, int h) {
    using Pixel = typename V::Pixel;
    using Vec = typename V::Vec;
    using Wide = typename P::Wide;
    constexpr int K = V::K, BAND = M * K;
    // 15 and 16 bits open each row for writing; 32 bits write through the row pointers.
    constexpr bool OPEN_ROWS = sizeof(Pixel) == 2;
    const int last = w - 3, steps = last + K - 1, blocks = steps / K + M;
    if constexpr (OPEN_ROWS)
        band_rows.prepare(w, BAND);
    Chain<V, P> chain[M];
    for (int r0 = 1; r0 <= h - 3; r0 += BAND) {
        const int band_rows_covered = std::min(BAND, h - 2 - r0);
        for (int m = 0; m < M; m++) {
            Chain<V, P> &c = chain[m];
            c.rows = std::max(0, std::min(K, band_rows_covered - m * K));
            // Rows past the bitmap repeat its last row; they only feed uncovered lanes.
            for (int k = 0; k < K; k++) {
                const int r = std::min(r0 + m * K + k, h - 1);
                c.source[k] = (const Pixel *)bmp->line[r];
                if constexpr (OPEN_ROWS)
                    c.target[k] = (Pixel *)band_rows.row(m * K + k);
                else
                    c.target[k] = (Pixel *)bmp->line[r];
            }
            // Its block b lies in ring[b & 1]; it starts at block -m.
            load_block(v, c.source, -m * K, w, c.ring[m & 1]);
            load_block(v, c.source, (1 - m) * K, w, c.ring[(m + 1) & 1]);
            c.p = c.n = c.ring[m & 1][0];
            c.wp = c.wn = P::widen(v, c.p);
        }
        const Pixel *above = (const Pixel *)bmp->line[r0 - 1];
        const Pixel *below = (const Pixel *)bmp->line[std::min(r0 + BAND, h - 1)];

        for (int q = 0; q < blocks; q++) {
            for (int i = 0; i < K; i++) {
                const int t = q * K + i;
                // The last wavefront first: each takes the new pixels of the one before
                // from the step before, and the next one's pixels from this step.
                Vec r_after =
                    v.set1(below[std::max(0, std::min(t - (M - 1) * K - (K - 1), w - 1))]);
#pragma GCC unroll 4
                for (int m = M - 1; m >= 0; m--) {
                    Chain<V, P> &c = chain[m];
                    const int s = t - m * K;
                    Vec *current = c.ring[(q + m) & 1], *next = c.ring[(q + m + 1) & 1];
                    Vec r = i + 1 < K ? current[i + 1] : next[0];
                    Wide wr = P::widen(v, r);
                    Vec d = v.shift_down(r, r_after);
                    Wide wd = P::widen(v, d);
                    Vec from;
                    Wide wfrom;
                    if (m > 0) {
                        from = chain[m - 1].n;
                        wfrom = chain[m - 1].wn;
                    } else {
                        from = v.set1(above[std::min(s, w - 1)]);
                        wfrom = P::widen(v, from);
                    }
                    Vec u = v.shift_up(c.n, from);
                    Wide wu = P::up(v, c.wn, wfrom, u), wf;
                    Vec f = P::mean(v, c.wp, wr, wd, c.wn, wu, wf);
                    auto uniform = v.same(c.p, d, r, c.n, u);
                    auto filtered = v.but_not(v.active(s, last, c.rows), uniform);
                    c.n = v.select(filtered, f, c.p);
                    c.wn = P::select(v, filtered, wf, c.wp);
                    c.done[i] = c.n;
                    c.p = r;
                    c.wp = wr;
                    r_after = r;
                }
            }
            for (int m = 0; m < M; m++) {
                Chain<V, P> &c = chain[m];
                const int b = q - m;
                if (b >= 0 && b * K <= steps)
                    store_block(v, c.target, b * K, OPEN_ROWS ? 0 : 1, OPEN_ROWS ? w + K : last,
                                c.rows, c.done);
                load_block(v, c.source, (b + 2) * K, w, c.ring[(q + m) & 1]);
            }
        }

        if constexpr (OPEN_ROWS)
            for (int k = 0; k < band_rows_covered; k++) {
                Pixel *line = (Pixel *)bmp_write_line(bmp, r0 + k);
                memcpy(line + 1, band_rows.row(k) + 1, size_t(last) * sizeof(Pixel));
                bmp_unwrite_line(bmp);
            }
    }
}

// The final pass: K pixels of a screen row from column j on, from back_buffer alone.
// Uniform stretches, most of a frame, are copied without the arithmetic.
template <class V, class P>
ALWAYS_INLINE void final_pixels(const V &v, typename V::Pixel *out, const typename V::Pixel *up,
                                const typename V::Pixel *row, const typename V::Pixel *down,
                                int j) {
    using Vec = typename V::Vec;
    Vec p = v.load(row + j), l = v.load(row + j - 1), r = v.load(row + j + 1);
    Vec u = v.load(up + j), d = v.load(down + j);
    auto uniform = v.same(p, u, d, l, r);
    if (v.all(uniform)) {
        v.store(out + j, p);
        return;
    }
    typename P::Wide wf;
    Vec f = P::mean(v, P::widen(v, p), P::widen(v, l), P::widen(v, r), P::widen(v, u),
                    P::widen(v, d), wf);
    v.store(out + j, v.select(uniform, p, f));
}

// Columns 1..last of each covered screen row. A row narrower than a vector is done one
// pixel at a time (S, P1: the one-lane set and its filter); otherwise the last vector
// overlaps the one before, which only writes the same values twice.
template <class V, class P, class S, class P1>
ALWAYS_INLINE void final_pass(const V &v, int w, int h) {
    using Pixel = typename V::Pixel;
    const int last = w - 3;
    for (int i = 1; i <= h - 3; i++) {
        Pixel *out = (Pixel *)bmp_write_line(screen, i);
        const Pixel *up = (const Pixel *)back_buffer->line[i - 1];
        const Pixel *row = (const Pixel *)back_buffer->line[i];
        const Pixel *down = (const Pixel *)back_buffer->line[i + 1];
        if (last < V::K) {
            for (int j = 1; j <= last; j++)
                final_pixels<S, P1>(S(), out, up, row, down, j);
        } else {
            for (int j = 1; j <= last; j += V::K)
                final_pixels<V, P>(v, out, up, row, down, std::min(j, last - V::K + 1));
        }
        bmp_unwrite_line(screen);
    }
}

// ---- AVX-512: 32 lanes of 16 bits or 16 of 32 bits, the widening by table lookups.

#if defined(HAVE_AVX512)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

// The 4x4 transpose of the 128-bit quarters of x[0], x[s], x[2s], x[3s], written to
// y[0], y[s], y[2s], y[3s].
ALWAYS_INLINE void transpose_quarters(const __m512i *x, __m512i *y, int s) {
    __m512i t0 = _mm512_shuffle_i64x2(x[0], x[s], 0x44),
            t1 = _mm512_shuffle_i64x2(x[0], x[s], 0xee);
    __m512i t2 = _mm512_shuffle_i64x2(x[2 * s], x[3 * s], 0x44);
    __m512i t3 = _mm512_shuffle_i64x2(x[2 * s], x[3 * s], 0xee);
    y[0] = _mm512_shuffle_i64x2(t0, t2, 0x88);
    y[s] = _mm512_shuffle_i64x2(t0, t2, 0xdd);
    y[2 * s] = _mm512_shuffle_i64x2(t1, t3, 0x88);
    y[3 * s] = _mm512_shuffle_i64x2(t1, t3, 0xdd);
}

// Non-zero bits where any of a..d differs from p: (a ^ p) | (b ^ p), twice, ORed.
ALWAYS_INLINE __m512i differs(__m512i p, __m512i a, __m512i b, __m512i c, __m512i d) {
    return _mm512_or_si512(_mm512_ternarylogic_epi32(a, b, p, 0x7e),
                           _mm512_ternarylogic_epi32(c, d, p, 0x7e));
}

// The mask of lanes lo..hi-1 of k.
ALWAYS_INLINE uint64_t lane_range(int lo, int hi, int k) {
    lo = std::max(lo, 0);
    hi = std::min(hi, k);
    return lo < hi ? ((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1) : 0;
}

// The lanes of a step whose columns are covered, of the band's covered rows.
ALWAYS_INLINE uint64_t active_lanes(int t, int last, int rows, int k) {
    return lane_range(t - last, std::min(rows, t), k);
}

// Column c0 of a row, for masked loads and stores whose first lanes may lie before it.
template <class T> ALWAYS_INLINE T *offset(T *row, int c0) {
    return (T *)((uintptr_t)row + intptr_t(c0) * intptr_t(sizeof(T)));
}

struct Avx512x16 {
    using Pixel = uint16_t;
    using Vec = __m512i;
    using Mask = __mmask32;
    static constexpr int K = 32;
    __m512i table5, table6_low, table6_high, up_index, down_index;

    Avx512x16() {
        table5 = _mm512_loadu_si512(scale5);
        table6_low = _mm512_loadu_si512(scale6);
        table6_high = _mm512_loadu_si512(scale6 + 32);
        alignas(64) uint16_t up[32], down[32];
        for (int k = 0; k < 32; k++) {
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
    Vec settle(Vec a) const {
        asm("" : "+v"(a));
        return a;
    }
    template <int N> Vec sll(Vec a) const { return _mm512_slli_epi16(a, N); }
    Vec mulhi(Vec a, int m) const { return _mm512_mulhi_epu16(a, _mm512_set1_epi16(short(m))); }
    Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) const {
        __m512i x = differs(p, a, b, c, d);
        return _mm512_testn_epi16_mask(x, x);
    }
    Mask but_not(Mask a, Mask b) const { return a & ~b; }
    bool all(Mask m) const { return m == 0xffffffffu; }
    Vec select(Mask m, Vec yes, Vec no) const { return _mm512_mask_blend_epi16(m, no, yes); }
    Vec set1(Pixel x) const { return _mm512_set1_epi16(short(x)); }
    Vec shift_up(Vec v, Vec from) const { return _mm512_permutex2var_epi16(v, up_index, from); }
    Vec shift_down(Vec v, Vec from) const { return _mm512_permutex2var_epi16(v, down_index, from); }
    Vec load_part(const Pixel *row, int c0, int w) const {
        return _mm512_maskz_loadu_epi16(Mask(lane_range(-c0, w - c0, K)), offset(row, c0));
    }
    void store_part(Pixel *row, int c0, int lo, int hi, Vec v) const {
        _mm512_mask_storeu_epi16(offset(row, c0), Mask(lane_range(lo - c0, hi - c0 + 1, K)), v);
    }
    Mask active(int t, int last, int rows) const { return Mask(active_lanes(t, last, rows, K)); }
    // Eight 8x8 transposes inside the quarters, then the quarters themselves.
    void transpose(Vec *m) const {
        __m512i x[32];
#pragma GCC unroll 8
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
        return _mm512_permutexvar_epi16(S ? _mm512_srli_epi16(x, S) : x, table5);
    }
    template <int S> Vec widen6_at(Vec x) const {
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

template <class F> __attribute__((noinline)) void inplace16_avx512(BITMAP *bmp, int w, int h) {
    inplace_pass<Avx512x16, Filter16<Avx512x16, F>, WAVEFRONTS16>(Avx512x16(), bmp, w, h);
}
__attribute__((noinline)) void inplace32_avx512(BITMAP *bmp, int w, int h) {
    inplace_pass<Avx512x32, Filter32<Avx512x32>, WAVEFRONTS32>(Avx512x32(), bmp, w, h);
}
template <class F> __attribute__((noinline)) void final16_avx512(int w, int h) {
    final_pass<Avx512x16, Filter16<Avx512x16, F>, Scalar16, Filter16<Scalar16, F>>(Avx512x16(), w,
                                                                                   h);
}
__attribute__((noinline)) void final32_avx512(int w, int h) {
    final_pass<Avx512x32, Filter32<Avx512x32>, Scalar32, Filter32<Scalar32>>(Avx512x32(), w, h);
}

#pragma GCC pop_options
#endif

// ---- Choice of the lane set, once, by what the processor offers.

enum class Lanes { SCALAR, SSE2, AVX512 };

Lanes lanes = Lanes::SCALAR;
bool lanes_chosen = false;

void choose_lanes() {
    if (lanes_chosen)
        return;
    for (int v = 0; v < 32; v++)
        scale5[v] = uint16_t(_rgb_scale_5[v]);
    for (int v = 0; v < 64; v++)
        scale6[v] = uint16_t(_rgb_scale_6[v]);
    lanes = Lanes::SCALAR;
#if defined(__SSE2__)
    if (arithmetic_matches_tables())
        lanes = Lanes::SSE2;
#endif
#if defined(HAVE_AVX512)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        lanes = Lanes::AVX512;
#endif
    lanes_chosen = true;
}

template <class F> void inplace16(BITMAP *bmp, int w, int h) {
#if defined(HAVE_AVX512)
    if (lanes == Lanes::AVX512)
        return inplace16_avx512<F>(bmp, w, h);
#endif
#if defined(__SSE2__)
    if (lanes == Lanes::SSE2)
        return inplace_pass<Sse2x16, Filter16<Sse2x16, F>, 1>(Sse2x16(), bmp, w, h);
#endif
    inplace_pass<Scalar16, Filter16<Scalar16, F>, 1>(Scalar16(), bmp, w, h);
}

void inplace32(BITMAP *bmp, int w, int h) {
#if defined(HAVE_AVX512)
    if (lanes == Lanes::AVX512)
        return inplace32_avx512(bmp, w, h);
#endif
#if defined(__SSE2__)
    if (lanes == Lanes::SSE2)
        return inplace_pass<Sse2x32, Filter32<Sse2x32>, 1>(Sse2x32(), bmp, w, h);
#endif
    inplace_pass<Scalar32, Filter32<Scalar32>, 1>(Scalar32(), bmp, w, h);
}

template <class F> void final16(int w, int h) {
#if defined(HAVE_AVX512)
    if (lanes == Lanes::AVX512)
        return final16_avx512<F>(w, h);
#endif
#if defined(__SSE2__)
    if (lanes == Lanes::SSE2)
        return final_pass<Sse2x16, Filter16<Sse2x16, F>, Scalar16, Filter16<Scalar16, F>>(Sse2x16(),
                                                                                          w, h);
#endif
    final_pass<Scalar16, Filter16<Scalar16, F>, Scalar16, Filter16<Scalar16, F>>(Scalar16(), w, h);
}

void final32(int w, int h) {
#if defined(HAVE_AVX512)
    if (lanes == Lanes::AVX512)
        return final32_avx512(w, h);
#endif
#if defined(__SSE2__)
    if (lanes == Lanes::SSE2)
        return final_pass<Sse2x32, Filter32<Sse2x32>, Scalar32, Filter32<Scalar32>>(Sse2x32(), w,
                                                                                    h);
#endif
    final_pass<Scalar32, Filter32<Scalar32>, Scalar32, Filter32<Scalar32>>(Scalar32(), w, h);
}

// The filtered path needs at least one covered pixel.
bool has_covered_area() {
    return SCREEN_W >= 4 && SCREEN_H >= 4;
}

} // namespace

void antialias_pass15() {
    if (!has_covered_area())
        return;
    choose_lanes();
    inplace16<Format15>(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass16() {
    if (!has_covered_area())
        return;
    choose_lanes();
    inplace16<Format16>(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass32() {
    if (!has_covered_area())
        return;
    choose_lanes();
    inplace32(back_buffer, SCREEN_W, SCREEN_H);
}

void present_frame() {
    const int level = antialias_level;
    const int depth = gfx_depth;
    if (level < 1 || level > ANTIALIAS_MAX || (depth != 15 && depth != 16 && depth != 32)) {
        blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
        return;
    }
    if (!has_covered_area())
        return;
    choose_lanes();
    for (int n = 1; n < level; n++) {
        if (depth == 15)
            antialias_pass15();
        else if (depth == 16)
            antialias_pass16();
        else
            antialias_pass32();
    }
    if (depth == 15)
        final16<Format15>(SCREEN_W, SCREEN_H);
    else if (depth == 16)
        final16<Format16>(SCREEN_W, SCREEN_H);
    else
        final32(SCREEN_W, SCREEN_H);
}
