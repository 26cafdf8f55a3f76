// The antialias filter on Highway: this file is compiled once for each of Highway's targets
// (foreach_target.h includes it again for each), and the best target that the processor
// runs serves, unless the tests or the benchmark ask for another.
//
// The in-place pass sees the new values of the upper and left neighbours, so within a row
// each pixel waits for the one before it. Pixel (i, j) depends only on (i-1, j) and
// (i, j-1), though, so the pixels on a diagonal are independent: a band of K rows is
// processed as a skewed wavefront, row r0+k at column t-k in step t, one row per vector
// lane. The band is transposed into that skewed order, run, and transposed back. Blocks of
// steps that read nothing but one colour, most of a match frame, are left as they are.
// The final pass works on whole vectors along each row.
//
// Every target computes the same integers: at 15 and 16 bits the channels are widened by
// arithmetic that equals the usual tables (other tables go to the plain loop), and the
// divisions are exact.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "game/filter.cpp"
// SVE's vectors have no size known to the compiler, so they cannot be kept in the arrays
// and records that the wavefront keeps its blocks and chains in; ARM runs NEON.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#include "hwy/foreach_target.h" // IWYU pragma: keep

// The build may compile this file as several objects, side by side, as each target takes
// long to compile: some with only the targets FILTER_ONLY_TARGETS, and the one with the
// dispatch with every target but FILTER_TARGETS_ELSEWHERE. Each object declares the passes
// of the targets that it leaves to the others.
#ifndef GAME_FILTER_HERE
#define GAME_FILTER_HERE
#if defined(FILTER_ONLY_TARGETS)
#define FILTER_TARGETS_HERE (FILTER_ONLY_TARGETS)
#elif defined(FILTER_TARGETS_ELSEWHERE)
#define FILTER_TARGETS_HERE (HWY_TARGETS & ~(FILTER_TARGETS_ELSEWHERE))
#else
#define FILTER_TARGETS_HERE HWY_TARGETS
#endif
#endif

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "game/filter.h"
#include "game/filter_plain.h"
#include "hwy/highway.h"

// The vectors are passed between functions inlined into one another; the note that their
// passing changed between compiler versions does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// The passes of one target; defined once, as the dispatch needs one type for all.
#ifndef GAME_FILTER_PASSES
#define GAME_FILTER_PASSES
namespace filter_simd {
struct Passes {
    int64_t target;
    void (*inplace)(int depth, const FilterTables &tables, const FilterImage &image);
    void (*final)(int depth, const FilterTables &tables, const FilterImage &from,
                  const FilterImage &to);
};
} // namespace filter_simd
#endif

HWY_BEFORE_NAMESPACE();
namespace filter_simd {
namespace HWY_NAMESPACE {

#if !(HWY_TARGET & FILTER_TARGETS_HERE)

Passes passes_here(); // in another object

#elif HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128

// No vectors: the plain loop.
void inplace_pass(int depth, const FilterTables &tables, const FilterImage &image) {
    plain_inplace(depth, tables, image);
}

void final_pass(int depth, const FilterTables &tables, const FilterImage &from,
                const FilterImage &to) {
    plain_final(depth, tables, from, to);
}

#else

namespace hn = hwy::HWY_NAMESPACE;

// Five widened channel values sum to at most 5 * 255. These multipliers give
// (sum / 5) >> 3, (sum / 5) >> 2 and sum / 5 as (sum * M) >> 16, exact up to that sum.
constexpr int DIV40 = 1639;
constexpr int DIV20 = 3277;
constexpr int DIV5 = 13108;

// A channel placed at bits 5 and up, widened by repeating its top bits, (v << 3) | (v >> 2)
// or (v << 2) | (v >> 4): (x * these) >> 16.
constexpr int WIDEN5 = 16896;
constexpr int WIDEN6 = 8320;

struct Format15 {
    static constexpr int SHIFT1 = 5, BITS1 = 5, SHIFT2 = 10;
};
struct Format16 {
    static constexpr int SHIFT1 = 5, BITS1 = 6, SHIFT2 = 11;
};

// ---- The lanes: K pixels of type T in one vector of B 128-bit blocks of L lanes.

template <class T> struct Lanes {
    using Pixel = T;
    using D = hn::ScalableTag<T>;
    using Vec = hn::Vec<D>;
    using Mask = hn::Mask<D>;
    static constexpr int K = int(hn::MaxLanes(D()));
    static constexpr int L = 16 / int(sizeof(T));
    static constexpr int B = K / L;
    using D16 = hn::Repartition<uint16_t, D>;
    using D64 = hn::Repartition<uint64_t, D>;
    using DI = hn::RebindToSigned<D>;
    using Signed = hn::TFromD<DI>;

    static Vec load(const T *p) { return hn::LoadU(D(), p); }
    static void store(T *p, Vec v) { hn::StoreU(v, D(), p); }
    static Vec set1(T x) { return hn::Set(D(), x); }
    static Vec or_(Vec a, Vec b) { return hn::Or(a, b); }
    static Vec xor_(Vec a, Vec b) { return hn::Xor(a, b); }
    static bool none(Vec a) { return hn::AllTrue(D(), hn::Eq(a, hn::Zero(D()))); }
    // Keeps the compiler from folding later terms into a sum computed ahead of them.
    static Vec settle(Vec a) {
#if HWY_ARCH_X86
        asm("" : "+v"(a.raw));
#elif HWY_ARCH_ARM
        asm("" : "+w"(a.raw));
#endif
        return a;
    }
    static Mask but_not(Mask a, Mask b) {
        return hn::AndNot(b, a);
    }
    static bool all(Mask m) {
        return hn::AllTrue(D(), m);
    }
    static Vec select(Mask m, Vec yes, Vec no) {
        return hn::IfThenElse(m, yes, no);
    }
    static Mask same(Vec p, Vec a, Vec b, Vec c, Vec d) {
        return hn::And(hn::And(hn::Eq(a, p), hn::Eq(b, p)), hn::And(hn::Eq(c, p), hn::Eq(d, p)));
    }

    // Lanes of columns c0.. of a row that lie in 0..w-1, the others 0; and the store of the
    // lanes whose columns lie in lo..hi. For the ends of a row: masked where the processor
    // masks the lanes (AVX-512, and AVX2 for 32-bit lanes); Highway's masked loads and
    // stores elsewhere touch the whole vector, so there they go one lane at a time.
    static constexpr bool MASKED = HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL ||
                                   (HWY_TARGET == HWY_AVX2 && sizeof(T) == 4);
    static Vec load_part(const T *row, int c0, int w) {
        if constexpr (MASKED)
            return hn::MaskedLoad(lanes(-c0, w - c0), D(), at(row, c0));
        HWY_ALIGN T lane[K];
        for (int i = 0; i < K; i++)
            lane[i] = c0 + i >= 0 && c0 + i < w ? row[c0 + i] : 0;
        return hn::Load(D(), lane);
    }
    static void store_part(T *row, int c0, int lo, int hi, Vec v) {
        if constexpr (MASKED)
            return hn::BlendedStore(v, lanes(lo - c0, hi + 1 - c0), D(), at(row, c0));
        HWY_ALIGN T lane[K];
        hn::Store(v, D(), lane);
        for (int i = std::max(0, lo - c0); i < K && c0 + i <= hi; i++)
            row[c0 + i] = lane[i];
    }
    // Lanes lo..hi-1.
    static Mask lanes(int lo, int hi) {
        const D d;
        return hn::AndNot(hn::FirstN(d, size_t(std::max(0, lo))),
                          hn::FirstN(d, size_t(std::max(0, hi))));
    }
    // Column c0 of a row, which may lie before it: only the lanes from the row's start on
    // are read or written.
    static const T *at(const T *row, int c0) {
        return (const T *)(uintptr_t(row) + uintptr_t(intptr_t(c0) * intptr_t(sizeof(T))));
    }
    static T *at(T *row, int c0) {
        return (T *)(uintptr_t(row) + uintptr_t(intptr_t(c0) * intptr_t(sizeof(T))));
    }

    // The blocks one place up (block b from block b-1, block 0 from the last) or down.
    static Vec blocks_up(Vec v) {
        static_assert(B == 4, "for four blocks");
        alignas(64) static constexpr uint64_t UP[8] = {6, 7, 0, 1, 2, 3, 4, 5};
        const D64 d64;
        return hn::BitCast(D(),
                           hn::TableLookupLanes(hn::BitCast(d64, v), hn::SetTableIndices(d64, UP)));
    }
    static Vec blocks_down(Vec v) {
        static_assert(B == 4, "for four blocks");
        alignas(64) static constexpr uint64_t DOWN[8] = {2, 3, 4, 5, 6, 7, 0, 1};
        const D64 d64;
        return hn::BitCast(
            D(), hn::TableLookupLanes(hn::BitCast(d64, v), hn::SetTableIndices(d64, DOWN)));
    }

    // Lane k from lane k-1, lane 0 from the last lane of `from`. Within each block a
    // byte shift of the vector joined to one whose block b holds block b-1.
    static Vec shift_up(Vec v, Vec from) {
        const D d;
        constexpr int BYTES = 16 - int(sizeof(T));
        if constexpr (B == 1)
            return hn::CombineShiftRightBytes<BYTES>(d, v, from);
        else if constexpr (B == 2)
            return hn::CombineShiftRightBytes<BYTES>(d, v, hn::ConcatLowerUpper(d, v, from));
        else
            return hn::CombineShiftRightBytes<BYTES>(
                d, v, hn::IfThenElse(hn::FirstN(d, L), blocks_up(from), blocks_up(v)));
    }
    // Lane k from lane k+1, the last lane from lane 0 of `from`.
    static Vec shift_down(Vec v, Vec from) {
        const D d;
        constexpr int BYTES = int(sizeof(T));
        if constexpr (B == 1)
            return hn::CombineShiftRightBytes<BYTES>(d, from, v);
        else if constexpr (B == 2)
            return hn::CombineShiftRightBytes<BYTES>(d, hn::ConcatLowerUpper(d, from, v), v);
        else
            return hn::CombineShiftRightBytes<BYTES>(
                d, hn::IfThenElse(hn::FirstN(d, 3 * L), blocks_down(v), blocks_down(from)), v);
    }

    // The lanes k whose column t - k lies in 1..last, of the first `rows` lanes.
    static Mask active(int t, int last, int rows) {
        const DI di;
        const auto lane = hn::Iota(di, 0);
        const auto column = hn::Sub(hn::Set(di, Signed(t)), lane);
        const auto in_row =
            hn::And(hn::Gt(column, hn::Zero(di)), hn::Lt(column, hn::Set(di, Signed(last + 1))));
        return hn::RebindMask(D(), hn::And(in_row, hn::Lt(lane, hn::Set(di, Signed(rows)))));
    }

    // Vector k lane i to vector i lane k. Within each block, L vectors at a time: each
    // step interleaves the first half of them with the second, and L lanes take log2(L)
    // steps. Then the blocks: halves of the vector, then neighbouring blocks.
    static HWY_INLINE void transpose(Vec *m) {
        const D d;
#pragma GCC unroll 4
        for (int g = 0; g < B; g++) {
            Vec *x = m + g * L;
#pragma GCC unroll 4
            for (int step = 1; step < L; step *= 2) {
                Vec t[L];
#pragma GCC unroll 8
                for (int i = 0; i < L / 2; i++) {
                    t[2 * i] = hn::InterleaveLower(d, x[i], x[i + L / 2]);
                    t[2 * i + 1] = hn::InterleaveUpper(d, x[i], x[i + L / 2]);
                }
#pragma GCC unroll 8
                for (int i = 0; i < L; i++)
                    x[i] = t[i];
            }
        }
        if constexpr (B >= 2)
#pragma GCC unroll 8
            for (int i = 0; i < L; i++)
#pragma GCC unroll 2
                for (int r = 0; r < B / 2; r++) {
                    Vec &a = m[r * L + i], &b = m[(r + B / 2) * L + i];
                    const Vec lower = hn::ConcatLowerLower(d, b, a);
                    b = hn::ConcatUpperUpper(d, b, a);
                    a = lower;
                }
        if constexpr (B == 4)
#pragma GCC unroll 8
            for (int i = 0; i < L; i++)
#pragma GCC unroll 2
                for (int r = 0; r < B; r += 2) {
                    Vec &a = m[r * L + i], &b = m[(r + 1) * L + i];
                    const Vec even = hn::OddEvenBlocks(hn::SwapAdjacentBlocks(b), a);
                    b = hn::OddEvenBlocks(b, hn::SwapAdjacentBlocks(a));
                    a = even;
                }
    }

    // ---- 15 and 16 bits.
    static Vec add(Vec a, Vec b) {
        return hn::Add(a, b);
    }
    template <int N> static Vec sll(Vec a) {
        return hn::ShiftLeft<N>(a);
    }
    static Vec mulhi(Vec a, int m) {
        return hn::MulHigh(a, hn::Set(D(), T(m)));
    }
    // The channel at bit S moved to bits 5 and up, then widened by multiplication.
    template <int S> static Vec at_bit5(Vec x, int bits) {
        Vec y = x;
        if constexpr (S < 5)
            y = hn::ShiftLeft<5 - S>(x);
        else if constexpr (S > 5)
            y = hn::ShiftRight<S - 5>(x);
        return hn::And(y, hn::Set(D(), T(((1 << bits) - 1) << 5)));
    }
    template <int S> static Vec widen5_at(Vec x) {
        return mulhi(at_bit5<S>(x, 5), WIDEN5);
    }
    template <int S> static Vec widen6_at(Vec x) {
        return mulhi(at_bit5<S>(x, 6), WIDEN6);
    }
    static Vec widen5(Vec v) {
        return mulhi(hn::ShiftLeft<5>(v), WIDEN5);
    }
    static Vec widen6(Vec v) {
        return mulhi(hn::ShiftLeft<5>(v), WIDEN6);
    }

    // ---- 32 bits, on the 16-bit halves of the lanes.
    static Vec and_(Vec a, uint32_t m) {
        return hn::And(a, hn::Set(D(), T(m)));
    }
    static Vec add16(Vec a, Vec b) {
        const D16 d16;
        return hn::BitCast(D(), hn::Add(hn::BitCast(d16, a), hn::BitCast(d16, b)));
    }
    static Vec srl16_8(Vec a) {
        return hn::BitCast(D(), hn::ShiftRight<8>(hn::BitCast(D16(), a)));
    }
    static Vec sll16_8(Vec a) {
        return hn::BitCast(D(), hn::ShiftLeft<8>(hn::BitCast(D16(), a)));
    }
    static Vec mulhi16(Vec a, int m) {
        const D16 d16;
        return hn::BitCast(D(), hn::MulHigh(hn::BitCast(d16, a), hn::Set(d16, uint16_t(m))));
    }
};

// A row opened for writing, or written through its pointer.
template <class P> HWY_INLINE P *open_row(const FilterImage &image, int i) {
    return image.open_row ? (P *)image.open_row(image.owner, i) : (P *)image.rows[i];
}

HWY_INLINE void close_row(const FilterImage &image) {
    if (image.open_row)
        image.close_row(image.owner);
}

// ---- The filter on vectors of pixels.

// 15 and 16 bits: the three channels widened to 0..255, one vector each.
template <class V, class F> struct Filter16 {
    using Vec = typename V::Vec;
    // Its constructors written out, so that they are compiled for the target too.
    struct Wide {
        HWY_INLINE Wide() {}
        HWY_INLINE Wide(Vec a, Vec b, Vec c) : c0(a), c1(b), c2(c) {}
        Vec c0, c1, c2;
    };

    // In this order: the last terms come from the step before, and the sum of the others
    // is settled before they arrive.
    static HWY_INLINE Vec sum(const V &v, const Vec &p, const Vec &q, const Vec &r, const Vec &s,
                              const Vec &u) {
        return v.add(v.add(v.settle(v.add(v.add(p, q), r)), s), u);
    }

    static HWY_INLINE Wide widen(const V &v, const Vec &x) {
        if constexpr (F::BITS1 == 6)
            return {v.template widen5_at<0>(x), v.template widen6_at<F::SHIFT1>(x),
                    v.template widen5_at<F::SHIFT2>(x)};
        else
            return {v.template widen5_at<0>(x), v.template widen5_at<F::SHIFT1>(x),
                    v.template widen5_at<F::SHIFT2>(x)};
    }

    // The filtered pixels from five widened ones, and their own widened channels.
    static HWY_INLINE Vec mean(const V &v, const Wide &a, const Wide &b, const Wide &c,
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

    static HWY_INLINE Wide select(const V &v, const typename V::Mask &m, const Wide &yes,
                                  const Wide &no) {
        return {v.select(m, yes.c0, no.c0), v.select(m, yes.c1, no.c1), v.select(m, yes.c2, no.c2)};
    }

    // The upper neighbours, widened, from the new pixels of the step before and the
    // pixels above the first lane: shifting the widened values keeps the widening off
    // the chain from one step to the next.
    static HWY_INLINE Wide up(const V &v, const Wide &wn, const Wide &from, const Vec &) {
        return {v.shift_up(wn.c0, from.c0), v.shift_up(wn.c1, from.c1), v.shift_up(wn.c2, from.c2)};
    }
};

// 32 bits: bytes 0 and 2 as the two 16-bit halves of one vector, byte 1 (and byte 3,
// which is dropped) as those of another.
template <class V> struct Filter32 {
    using Vec = typename V::Vec;
    struct Wide {
        HWY_INLINE Wide() {}
        HWY_INLINE Wide(Vec a, Vec b) : even(a), odd(b) {}
        Vec even, odd;
    };

    static HWY_INLINE Vec sum(const V &v, const Vec &p, const Vec &q, const Vec &r, const Vec &s,
                              const Vec &u) {
        return v.add16(v.add16(v.settle(v.add16(v.add16(p, q), r)), s), u);
    }

    static HWY_INLINE Wide widen(const V &v, const Vec &x) {
        return {v.and_(x, 0x00ff00ff), v.srl16_8(x)};
    }

    static HWY_INLINE Vec mean(const V &v, const Wide &a, const Wide &b, const Wide &c,
                               const Wide &d, const Wide &e, Wide &wide) {
        wide.even = v.mulhi16(sum(v, a.even, b.even, c.even, d.even, e.even), DIV5);
        wide.odd = v.and_(v.mulhi16(sum(v, a.odd, b.odd, c.odd, d.odd, e.odd), DIV5), 0xff);
        return v.or_(wide.even, v.sll16_8(wide.odd));
    }

    static HWY_INLINE Wide select(const V &v, const typename V::Mask &m, const Wide &yes,
                                  const Wide &no) {
        return {v.select(m, yes.even, no.even), v.select(m, yes.odd, no.odd)};
    }

    static HWY_INLINE Wide up(const V &v, const Wide &, const Wide &, const Vec &u) {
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
HWY_INLINE void load_block(const V &v, const typename V::Pixel *const *source, int t0, int w,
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
HWY_INLINE void store_block(const V &v, typename V::Pixel *const *target, int t0, int lo, int hi,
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
    HWY_INLINE Chain() {}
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

// A vector of columns at a time, down all the rows, its differences kept in a register.
template <class V>
HWY_INLINE void find_uniform_columns(const V &v, const typename V::Pixel *const *rows, int n, int w,
                                     BandColumns<typename V::Pixel> &columns) {
    using Vec = typename V::Vec;
    const int vectors = w / V::K * V::K;
    for (int c = 0; c < vectors; c += V::K) {
        const Vec value = v.load(rows[0] + c);
        Vec differ = v.xor_(value, v.load(rows[1] + c));
        for (int r = 2; r < n; r++)
            differ = v.or_(differ, v.xor_(value, v.load(rows[r] + c)));
        v.store(&columns.value[c], value);
        v.store(&columns.differ[c], differ);
    }
    for (int c = vectors; c < w; c++) {
        columns.value[c] = rows[0][c];
        columns.differ[c] = rows[0][c] ^ rows[1][c];
        for (int r = 2; r < n; r++)
            columns.differ[c] |= rows[0][c] ^ rows[r][c];
    }
}

// Whether columns a..a+lanes*K-1 all hold the colour x of column a.
template <class V>
HWY_INLINE bool columns_uniform(const V &v, const BandColumns<typename V::Pixel> &columns, int a,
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
HWY_INLINE void run_block(const V &v, Chain<V, P> (&chain)[M], int q,
                          const typename V::Pixel *above, const typename V::Pixel *below, int w) {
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
HWY_INLINE void inplace_pass(const V &v, const FilterImage &image) {
    using Pixel = typename V::Pixel;
    using Vec = typename V::Vec;
    using Wide = typename P::Wide;
    constexpr int K = V::K, BAND = M * K;
    const int w = image.w, h = image.h;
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
            read[k] = (const Pixel *)image.rows[std::min(r0 - 1 + k, h - 1)];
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
                Pixel *line = open_row<Pixel>(image, r0 + k);
                memcpy(line + 1, band_rows.row(k) + 1, size_t(last) * sizeof(Pixel));
                close_row(image);
            }
    }
}

// The final pass: K pixels of a row from column j on, from `from` alone. Uniform
// stretches, most of a frame, are copied without the arithmetic.
template <class V, class P>
HWY_INLINE void final_pixels(const V &v, typename V::Pixel *out, const typename V::Pixel *up,
                             const typename V::Pixel *row, const typename V::Pixel *down, int j) {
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
HWY_INLINE void final_pass(const V &v, const FilterImage &from, const FilterImage &to) {
    using Pixel = typename V::Pixel;
    const int last = from.w - 3;
    for (int i = 1; i <= from.h - 3; i++) {
        Pixel *out = open_row<Pixel>(to, i);
        const Pixel *up = (const Pixel *)from.rows[i - 1];
        const Pixel *row = (const Pixel *)from.rows[i];
        const Pixel *down = (const Pixel *)from.rows[i + 1];
        for (int j = 1; j <= last; j += V::K)
            final_pixels<V, P>(v, out, up, row, down, std::min(j, last - V::K + 1));
        close_row(to);
    }
}

using Lanes16 = Lanes<uint16_t>;
using Lanes32 = Lanes<uint32_t>;

// Wavefronts run side by side, as measured best.
constexpr int WAVEFRONTS16 = Lanes16::K >= 16 ? 1 : 2;
constexpr int WAVEFRONTS32 = 2;

template <class F> HWY_NOINLINE void inplace16(const FilterImage &image) {
    inplace_pass<Lanes16, Filter16<Lanes16, F>, WAVEFRONTS16>(Lanes16(), image);
}
HWY_NOINLINE void inplace32(const FilterImage &image) {
    inplace_pass<Lanes32, Filter32<Lanes32>, WAVEFRONTS32>(Lanes32(), image);
}
template <class F> HWY_NOINLINE void final16(const FilterImage &from, const FilterImage &to) {
    final_pass<Lanes16, Filter16<Lanes16, F>>(Lanes16(), from, to);
}
HWY_NOINLINE void final32(const FilterImage &from, const FilterImage &to) {
    final_pass<Lanes32, Filter32<Lanes32>>(Lanes32(), from, to);
}

void inplace_pass(int depth, const FilterTables &, const FilterImage &image) {
    if (depth == 15)
        inplace16<Format15>(image);
    else if (depth == 16)
        inplace16<Format16>(image);
    else
        inplace32(image);
}

// Rows narrower than a vector go to the plain loop.
void final_pass(int depth, const FilterTables &tables, const FilterImage &from,
                const FilterImage &to) {
    if (from.w - 3 < (depth == 32 ? Lanes32::K : Lanes16::K))
        plain_final(depth, tables, from, to);
    else if (depth == 15)
        final16<Format15>(from, to);
    else if (depth == 16)
        final16<Format16>(from, to);
    else
        final32(from, to);
}

#endif

#if HWY_TARGET & FILTER_TARGETS_HERE
// This target's passes, for the choice of a target.
Passes passes_here() {
    return {HWY_TARGET, inplace_pass, final_pass};
}
#endif

} // namespace HWY_NAMESPACE
} // namespace filter_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE && !defined(FILTER_ONLY_TARGETS)

namespace filter_simd {

HWY_EXPORT(passes_here);

namespace {

// The passes of a target compiled in and run by this processor: Highway's dispatch, told
// that the processor runs that target alone.
Passes passes_of(int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    const Passes passes = HWY_DYNAMIC_DISPATCH(passes_here)();
    hwy::SetSupportedTargetsForTest(0);
    return passes;
}

bool chosen = false;
Passes current;

const Passes &in_use() {
    if (!chosen)
        use_filter_target(filter_targets().front());
    return current;
}

// Whether the tables are the usual repetition of a channel's top bits, which the vector
// code computes.
bool tables_repeat_bits(const FilterTables &tables) {
    for (int v = 0; v < 32; v++)
        if (tables.scale5[v] != (v << 3 | v >> 2))
            return false;
    for (int v = 0; v < 64; v++)
        if (tables.scale6[v] != (v << 2 | v >> 4))
            return false;
    return true;
}

} // namespace
} // namespace filter_simd

std::vector<int64_t> filter_targets() {
    std::vector<int64_t> targets;
    for (int64_t left = hwy::SupportedTargets() & HWY_TARGETS; left != 0; left &= left - 1)
        targets.push_back(left & -left);
    return targets;
}

const char *filter_target_name(int64_t target) {
    return hwy::TargetName(target);
}

int64_t use_filter_target(int64_t target) {
    const std::vector<int64_t> runs = filter_targets();
    if (std::find(runs.begin(), runs.end(), target) == runs.end())
        target = runs.front();
    filter_simd::current = filter_simd::passes_of(target);
    filter_simd::chosen = true;
    return filter_simd::current.target;
}

int64_t filter_target() {
    return filter_simd::in_use().target;
}

void filter_inplace(int depth, const FilterTables &tables, const FilterImage &image) {
    if (depth != 32 && !filter_simd::tables_repeat_bits(tables))
        plain_inplace(depth, tables, image);
    else
        filter_simd::in_use().inplace(depth, tables, image);
}

void filter_final(int depth, const FilterTables &tables, const FilterImage &from,
                  const FilterImage &to) {
    if (depth != 32 && !filter_simd::tables_repeat_bits(tables))
        plain_final(depth, tables, from, to);
    else
        filter_simd::in_use().final(depth, tables, from, to);
}

#endif
