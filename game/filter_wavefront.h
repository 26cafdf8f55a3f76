// The antialias filter as a skewed wavefront on vectors, for any set of lane operations;
// filter_avx2.cpp and filter_avx512.cpp give the lanes. Included by those files only.
//
// The filter replaces each pixel of the covered area (rows 1..H-3, columns 1..W-3) by the
// mean of itself and its four direct neighbours, unless all four equal it.
//
// The in-place pass sees the new values of the upper and left neighbours, so within a row
// each pixel waits for the one before it. Pixel (i, j) depends only on (i-1, j) and
// (i, j-1), though, so the pixels on a diagonal are independent: a band of K rows is
// processed as a skewed wavefront, row r0+k at column t-k in step t, one row per vector
// lane. The band is transposed into that skewed order, run, and transposed back. Blocks of
// steps that read nothing but one colour, most of a match frame, are left as they are.
// The final pass works on whole vectors along each row.
//
// Every lane set computes the same integers: the channels are widened by the library's
// tables (or by arithmetic checked against them), and the divisions are exact.
//
// A lane set V offers Pixel, Vec, Mask and K (the number of lanes), and load, store,
// load_part and store_part (only the lanes whose columns lie in the row), set1, or_, xor_,
// none, settle, same, but_not, all, select, shift_up, shift_down, active and transpose; at
// 15 and 16 bits add, sll, mulhi, widen5, widen6, widen5_at and widen6_at; at 32 bits and_,
// add16, srl16_8, sll16_8 and mulhi16.
#pragma once

#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The vector code is inlined into functions compiled for wider instruction sets; the
// note that such vectors would be passed differently across a call does not apply, here
// or in the rest of the file that includes this, whose lane sets pass them too.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Five widened channel values sum to at most 5 * 255. These multipliers give
// (sum / 5) >> 3, (sum / 5) >> 2 and sum / 5 as (sum * M) >> 16, exact up to that sum.
constexpr int DIV40 = 1639;
constexpr int DIV20 = 3277;
constexpr int DIV5 = 13108;

struct Format15 {
    static constexpr int SHIFT1 = 5, BITS1 = 5, SHIFT2 = 10;
};
struct Format16 {
    static constexpr int SHIFT1 = 5, BITS1 = 6, SHIFT2 = 11;
};

// ---- The filter on vectors of pixels.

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

    static ALWAYS_INLINE Wide select(const V &v, const typename V::Mask &m, const Wide &yes,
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

    static ALWAYS_INLINE Wide select(const V &v, const typename V::Mask &m, const Wide &yes,
                                     const Wide &no) {
        return {v.select(m, yes.even, no.even), v.select(m, yes.odd, no.odd)};
    }

    static ALWAYS_INLINE Wide up(const V &v, const Wide &, const Wide &, const Vec &u) {
        return widen(v, u);
    }
};

// The new rows of one band at 15 and 16 bits, copied into the bitmap row by row.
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

// The reverse, into the first `rows` rows, at columns lo..hi only; a block of one colour
// needs no transposing.
template <class V>
ALWAYS_INLINE void store_block(const V &v, typename V::Pixel *const *target, int t0, int lo, int hi,
                               int rows, typename V::Vec *m, bool transpose) {
    constexpr int K = V::K;
    if (transpose)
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

// The columns of a band that hold one colour in every row the band reads, the row above
// and the row below included: `value` holds the pixel of the row above, `differ` the bits
// in which any other row differs from it. Past the last column everything differs.
template <class T> struct BandColumns {
    std::vector<T> value, differ;
    void prepare(int w, int lanes) {
        if (value.size() == size_t(w + lanes))
            return;
        value.assign(size_t(w + lanes), 0);
        differ.assign(size_t(w + lanes), T(~T(0)));
    }
};

// Row after row, so that each row is read in order.
template <class V>
ALWAYS_INLINE void find_uniform_columns(const V &v, const typename V::Pixel *const *rows, int n,
                                        int w, BandColumns<typename V::Pixel> &columns) {
    using Pixel = typename V::Pixel;
    const int vectors = w / V::K * V::K;
    memcpy(columns.value.data(), rows[0], size_t(w) * sizeof(Pixel));
    for (int c = 0; c < vectors; c += V::K)
        v.store(&columns.differ[c], v.xor_(v.load(rows[0] + c), v.load(rows[1] + c)));
    for (int c = vectors; c < w; c++)
        columns.differ[c] = rows[0][c] ^ rows[1][c];
    for (int r = 2; r < n; r++) {
        for (int c = 0; c < vectors; c += V::K)
            v.store(&columns.differ[c],
                    v.or_(v.load(&columns.differ[c]),
                          v.xor_(v.load(&columns.value[c]), v.load(rows[r] + c))));
        for (int c = vectors; c < w; c++)
            columns.differ[c] |= rows[0][c] ^ rows[r][c];
    }
}

// Whether columns a..a+lanes*K-1 all hold the colour x of column a.
template <class V>
ALWAYS_INLINE bool columns_uniform(const V &v, const BandColumns<typename V::Pixel> &columns, int a,
                                   int lanes, typename V::Pixel &x) {
    using Vec = typename V::Vec;
    x = columns.value[a];
    const Vec colour = v.set1(x);
    Vec differ = v.or_(v.load(&columns.differ[a]), v.xor_(v.load(&columns.value[a]), colour));
    for (int n = 1; n < lanes; n++) {
        const int c = a + n * V::K;
        differ = v.or_(
            differ, v.or_(v.load(&columns.differ[c]), v.xor_(v.load(&columns.value[c]), colour)));
    }
    return v.none(differ);
}

// The K steps of block q of every wavefront. INTERIOR: every lane of every step lies in
// the covered area.
template <bool INTERIOR, class V, class P, int M>
ALWAYS_INLINE void run_block(const V &v, Chain<V, P> (&chain)[M], int q,
                             const typename V::Pixel *above, const typename V::Pixel *below,
                             int w) {
    using Vec = typename V::Vec;
    using Wide = typename P::Wide;
    constexpr int K = V::K;
    for (int i = 0; i < K; i++) {
        const int t = q * K + i;
        // The last wavefront first: each takes the new pixels of the one before
        // from the step before, and the next one's pixels from this step.
        Vec r_after = v.set1(below[std::max(0, std::min(t - (M - 1) * K - (K - 1), w - 1))]);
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
            auto filtered =
                v.but_not(INTERIOR ? v.active(K, K, K) : v.active(s, w - 3, c.rows), uniform);
            c.n = v.select(filtered, f, c.p);
            c.wn = P::select(v, filtered, wf, c.wp);
            c.done[i] = c.n;
            c.p = r;
            c.wp = wr;
            r_after = r;
        }
    }
}

// One in-place pass. Band after band of M * K rows, run as M wavefronts of K rows each;
// wavefront m lags m * K steps behind the first, so that the upper neighbours of its first
// lane are the last lane of wavefront m-1 one step earlier, and the M chains of dependent
// steps overlap. The steps run in blocks of K: the blocks of each wavefront are loaded and
// transposed into steps one block ahead, and each block of new pixels is transposed back
// and stored once done.
//
// Block q of every wavefront reads the band's rows, the row above and the row below at
// columns (q - M) * K + 1 .. (q + 1) * K only, and the new pixels of the step before it. When
// all of those are one colour, every pixel of the block keeps it: the block is skipped.
template <class V, class P, int M>
ALWAYS_INLINE void inplace_pass(const V &v, BITMAP *bmp, int w, int h) {
    using Pixel = typename V::Pixel;
    using Vec = typename V::Vec;
    using Wide = typename P::Wide;
    constexpr int K = V::K, BAND = M * K;
    // 15 and 16 bits open each row for writing; 32 bits write through the row pointers.
    constexpr bool OPEN_ROWS = sizeof(Pixel) == 2;
    const int last = w - 3, steps = last + K - 1, blocks = steps / K + M;
    static BandRows<uint16_t> band_rows;
    if constexpr (OPEN_ROWS)
        band_rows.prepare(w, BAND);
    static BandColumns<Pixel> columns;
    columns.prepare(w, K);
    Chain<V, P> chain[M];
    for (int r0 = 1; r0 <= h - 3; r0 += BAND) {
        const int band_rows_covered = std::min(BAND, h - 2 - r0);
        // Rows past the bitmap repeat its last row; they only feed uncovered lanes.
        const Pixel *read[BAND + 2];
        for (int k = 0; k < BAND + 2; k++)
            read[k] = (const Pixel *)bmp->line[std::min(r0 - 1 + k, h - 1)];
        find_uniform_columns(v, read, BAND + 2, w, columns);
        for (int m = 0; m < M; m++) {
            Chain<V, P> &c = chain[m];
            c.rows = std::max(0, std::min(K, band_rows_covered - m * K));
            for (int k = 0; k < K; k++) {
                c.source[k] = read[1 + m * K + k];
                if constexpr (OPEN_ROWS)
                    c.target[k] = (Pixel *)band_rows.row(m * K + k);
                else
                    c.target[k] = (Pixel *)c.source[k];
            }
            // Its block b lies in ring[b & 1]; it starts at block -m.
            load_block(v, c.source, -m * K, w, c.ring[m & 1]);
            load_block(v, c.source, (1 - m) * K, w, c.ring[(m + 1) & 1]);
            c.p = c.n = c.ring[m & 1][0];
            c.wp = c.wn = P::widen(v, c.p);
        }
        const Pixel *above = read[0];
        const Pixel *below = read[BAND + 1];

        for (int q = 0; q < blocks; q++) {
            const int a = (q - M) * K + 1;
            Pixel x;
            bool skip = a >= 0 && (q + 1) * K < w && columns_uniform(v, columns, a, M + 1, x);
            for (int m = 0; m < M && skip; m++)
                skip = v.all(v.same(chain[m].n, v.set1(x), v.set1(x), v.set1(x), v.set1(x)));
            if (skip) {
                const Vec colour = v.set1(x);
                const Wide wide = P::widen(v, colour);
                for (int m = 0; m < M; m++) {
                    Chain<V, P> &c = chain[m];
                    c.n = c.p = colour;
                    c.wn = c.wp = wide;
                    for (int i = 0; i < K; i++)
                        c.done[i] = colour;
                }
            }
            // Inside the covered area every lane of every step is filtered unless uniform.
            const bool interior = q >= M && (q + 1) * K - 1 <= last && chain[M - 1].rows == K;
            if (!skip && interior)
                run_block<true>(v, chain, q, above, below, w);
            else if (!skip)
                run_block<false>(v, chain, q, above, below, w);
            for (int m = 0; m < M; m++) {
                Chain<V, P> &c = chain[m];
                const int b = q - m;
                // A skipped block is one colour, in skewed order as in rows; the bitmap
                // holds it already, the band's new rows do not.
                if (b >= 0 && b * K <= steps && (OPEN_ROWS || !skip))
                    store_block(v, c.target, b * K, OPEN_ROWS ? 0 : 1, OPEN_ROWS ? w + K : last,
                                c.rows, c.done, !skip);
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

// The final pass: K pixels of a row from column j on, from `from` alone. Uniform
// stretches, most of a frame, are copied without the arithmetic.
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

// Columns 1..last of each covered row of `to`, for rows at least K pixels wide: the last
// vector overlaps the one before, which only writes the same values twice.
template <class V, class P>
ALWAYS_INLINE void final_pass(const V &v, BITMAP *from, BITMAP *to, int w, int h) {
    using Pixel = typename V::Pixel;
    const int last = w - 3;
    for (int i = 1; i <= h - 3; i++) {
        Pixel *out = (Pixel *)bmp_write_line(to, i);
        const Pixel *up = (const Pixel *)from->line[i - 1];
        const Pixel *row = (const Pixel *)from->line[i];
        const Pixel *down = (const Pixel *)from->line[i + 1];
        for (int j = 1; j <= last; j += V::K)
            final_pixels<V, P>(v, out, up, row, down, std::min(j, last - V::K + 1));
        bmp_unwrite_line(to);
    }
}

} // namespace
