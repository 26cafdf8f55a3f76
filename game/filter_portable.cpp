// The antialias filter in plain C++ for every processor: the readable reference beside the
// vector implementations, written so that the compiler vectorises all but the chain of the
// in-place pass.
//
// The filter replaces each pixel of the covered area (rows 1..H-3, columns 1..W-3) by the
// mean of itself and its four direct neighbours, unless all four equal it. Rows are taken
// in chunks of CHUNK pixels. A chunk whose pixels and neighbours all equal each other is
// left as it is (the final pass copies it); that is most of a frame. In the other chunks
// everything but the left neighbour is summed ahead, for the whole chunk at once; in place,
// the left neighbour is the pixel just written, so that last term and the division run
// pixel after pixel.
#include <allegro.h>
#include <string.h>

#include <algorithm>

#include "game/filter.h"

namespace {

// Pixels per chunk, as measured best: at 15 and 16 bits one 16-byte vector.
constexpr int CHUNK = 8;

// Five channel values widened to 0..255 sum to at most this.
constexpr int MAX_SUM = 5 * 255;

// A pixel format: channel 0 at bit 0 and channel 2 at bit S2, B02 bits wide each, and
// channel 1 at bit S1, B1 bits wide. EXTRA holds the bits that are no channel: an
// unfiltered pixel keeps them, a filtered one has them 0.
template <class P, int B02, int S1, int B1, int S2, P X> struct Format {
    using Pixel = P;
    static constexpr int SHIFT[3] = {0, S1, S2};
    static constexpr int BITS[3] = {B02, B1, B02};
    static constexpr Pixel EXTRA = X;
    // Where the mean table keeps a channel's widened value: above the pixel at 15 and 16
    // bits; at 32 bits it is the channel itself.
    static constexpr int WIDE_AT[3] = {sizeof(P) == 2 ? 16 : 0, sizeof(P) == 2 ? 16 : S1,
                                       sizeof(P) == 2 ? 16 : S2};
};
using Format15 = Format<uint16_t, 5, 5, 5, 10, 0x8000>;
using Format16 = Format<uint16_t, 5, 5, 6, 11, 0>;
using Format32 = Format<uint32_t, 8, 8, 8, 16, 0xff000000u>;

// Channel values widened as the library's tables do it, by repeating the top bits below
// them: arithmetic that the compiler vectorises. Five equal values then give the channel
// back, so a pixel whose neighbours all equal it comes out of the mean unchanged but for
// its EXTRA bits.
struct WidenByArithmetic {
    static constexpr bool MEAN_OF_EQUALS_IS_EXACT = true;
    template <int BITS> static unsigned widen(unsigned v) {
        if constexpr (BITS == 8)
            return v;
        else
            return (v << (8 - BITS)) | (v >> (2 * BITS - 8));
    }
};

// Channel values widened by the tables themselves, for a library whose tables are not the
// bit repetition.
struct WidenByTables {
    static constexpr bool MEAN_OF_EQUALS_IS_EXACT = false;
    template <int BITS> static unsigned widen(unsigned v) {
        if constexpr (BITS == 8)
            return v;
        else if constexpr (BITS == 6)
            return filter_scale6[v];
        else
            return filter_scale5[v];
    }
};

// Channel C of pixel x, widened. Kept to the pixel's width, which the vectors then have;
// inline, as a call left in a loop keeps the loop from being vectorised.
template <class F, class W, int C> inline typename F::Pixel wide(typename F::Pixel x) {
    return typename F::Pixel(
        W::template widen<F::BITS[C]>((x >> F::SHIFT[C]) & ((1u << F::BITS[C]) - 1)));
}

// For each channel and each sum of five widened values: the mean as the channel of the
// new pixel, in place, and the mean widened again, at WIDE_AT. In place, both come from
// one look-up on the chain from one pixel to the next.
template <class F> struct MeanTable { uint32_t of[3][MAX_SUM + 1]; };

template <class F, int C> void fill_mean_table(MeanTable<F> &t) {
    for (int sum = 0; sum <= MAX_SUM; sum++) {
        const unsigned v = unsigned(sum / 5) >> (8 - F::BITS[C]);
        t.of[C][sum] = v << F::SHIFT[C] | WidenByTables::widen<F::BITS[C]>(v) << F::WIDE_AT[C];
    }
}

template <class F> const MeanTable<F> &mean_table() {
    static const MeanTable<F> table = [] {
        MeanTable<F> t;
        fill_mean_table<F, 0>(t);
        fill_mean_table<F, 1>(t);
        fill_mean_table<F, 2>(t);
        return t;
    }();
    return table;
}

// One chunk: columns j..j+n-1 of a row and their neighbours above, below and to the right.
// A chunk shorter than CHUNK, at the end of a row, repeats its last column.
template <class F> struct Chunk {
    using Pixel = typename F::Pixel;
    Pixel p[CHUNK], u[CHUNK], d[CHUNK], r[CHUNK];
    int n;

    void load(const Pixel *up, const Pixel *row, const Pixel *down, int j, int last) {
        n = std::min(CHUNK, last - j + 1);
        if (n == CHUNK) {
            memcpy(p, row + j, sizeof p);
            memcpy(u, up + j, sizeof u);
            memcpy(d, down + j, sizeof d);
            memcpy(r, row + j + 1, sizeof r);
            return;
        }
        for (int k = 0; k < CHUNK; k++) {
            const int c = std::min(j + k, last);
            p[k] = row[c];
            u[k] = up[c];
            d[k] = down[c];
            r[k] = row[c + 1];
        }
    }

    // Whether every pixel equals its neighbours, `left` being the one before the first:
    // the pixels are then left as they are. Each pixel's left neighbour is the right one of
    // the pixel before it.
    bool uniform(Pixel left) const {
        Pixel differ = Pixel(left ^ p[0]);
        for (int k = 0; k < CHUNK; k++)
            differ |= Pixel((u[k] ^ p[k]) | (d[k] ^ p[k]) | (r[k] ^ p[k]));
        return differ == 0;
    }
};

template <class F> typename F::Pixel *open_row(BITMAP *bmp, int i) {
    return (typename F::Pixel *)bmp_write_line(bmp, i);
}

// ---- The in-place pass.

template <class F, class W> void inplace_pass(BITMAP *bmp, int w, int h) {
    using Pixel = typename F::Pixel;
    // 15 and 16 bits open each row for writing; 32 bits write through the row pointers.
    constexpr bool OPEN_ROWS = sizeof(Pixel) == 2;
    const MeanTable<F> &mean = mean_table<F>();
    const int last = w - 3;
    for (int i = 1; i <= h - 3; i++) {
        const Pixel *up = (const Pixel *)bmp->line[i - 1];
        const Pixel *row = (const Pixel *)bmp->line[i];
        const Pixel *down = (const Pixel *)bmp->line[i + 1];
        Pixel *out = OPEN_ROWS ? open_row<F>(bmp, i) : (Pixel *)bmp->line[i];
        // The new left neighbour, carried along the row.
        Pixel left = row[0];
        for (int j = 1; j <= last; j += CHUNK) {
            Chunk<F> c;
            c.load(up, row, down, j, last);
            if (c.uniform(left)) {
                left = c.p[CHUNK - 1];
                continue;
            }
            // Each channel's sum over the pixel and its neighbours but the left one; where
            // those all equal the pixel, the bits it keeps if its left neighbour does too.
            Pixel s0[CHUNK], s1[CHUNK], s2[CHUNK], same[CHUNK];
            for (int k = 0; k < CHUNK; k++) {
                s0[k] = Pixel(wide<F, W, 0>(c.p[k]) + wide<F, W, 0>(c.u[k]) +
                              wide<F, W, 0>(c.d[k]) + wide<F, W, 0>(c.r[k]));
                s1[k] = Pixel(wide<F, W, 1>(c.p[k]) + wide<F, W, 1>(c.u[k]) +
                              wide<F, W, 1>(c.d[k]) + wide<F, W, 1>(c.r[k]));
                s2[k] = Pixel(wide<F, W, 2>(c.p[k]) + wide<F, W, 2>(c.u[k]) +
                              wide<F, W, 2>(c.d[k]) + wide<F, W, 2>(c.r[k]));
                same[k] = c.u[k] == c.p[k] && c.d[k] == c.p[k] && c.r[k] == c.p[k] ? Pixel(~0u)
                                                                                   : Pixel(0);
            }
            unsigned a0 = wide<F, W, 0>(left), a1 = wide<F, W, 1>(left), a2 = wide<F, W, 2>(left);
            for (int k = 0; k < c.n; k++) {
                const uint32_t e0 = mean.of[0][s0[k] + a0], e1 = mean.of[1][s1[k] + a1],
                               e2 = mean.of[2][s2[k] + a2];
                Pixel f = Pixel(e0 | e1 | e2);
                a0 = e0 >> F::WIDE_AT[0];
                a1 = e1 >> F::WIDE_AT[1];
                a2 = e2 >> F::WIDE_AT[2];
                if constexpr (W::MEAN_OF_EQUALS_IS_EXACT) {
                    // Off the chain: only the bits that are no channel depend on it.
                    if constexpr (F::EXTRA != 0)
                        f |= left == c.p[k] ? Pixel(c.p[k] & same[k] & F::EXTRA) : Pixel(0);
                } else if (same[k] && left == c.p[k]) {
                    f = c.p[k];
                    a0 = wide<F, W, 0>(f);
                    a1 = wide<F, W, 1>(f);
                    a2 = wide<F, W, 2>(f);
                }
                out[j + k] = f;
                left = f;
            }
        }
        if (OPEN_ROWS)
            bmp_unwrite_line(bmp);
    }
}

// ---- The final pass: every pixel from `from` alone, so whole chunks at once.

template <class F, class W, int C>
inline typename F::Pixel channel_mean(typename F::Pixel p, typename F::Pixel u, typename F::Pixel d,
                                      typename F::Pixel l, typename F::Pixel r) {
    using Pixel = typename F::Pixel;
    const Pixel sum = Pixel(wide<F, W, C>(p) + wide<F, W, C>(u) + wide<F, W, C>(d) +
                            wide<F, W, C>(l) + wide<F, W, C>(r));
    return Pixel(Pixel(Pixel(sum / 5) >> (8 - F::BITS[C])) << F::SHIFT[C]);
}

// The n pixels of a chunk into a row; whole chunks by a copy of known size.
template <class P> void store_chunk(P *out, const P *pixels, int n) {
    if (n == CHUNK)
        memcpy(out, pixels, CHUNK * sizeof(P));
    else
        memcpy(out, pixels, size_t(n) * sizeof(P));
}

template <class F, class W> void final_pass(BITMAP *from, BITMAP *to, int w, int h) {
    using Pixel = typename F::Pixel;
    const int last = w - 3;
    for (int i = 1; i <= h - 3; i++) {
        const Pixel *up = (const Pixel *)from->line[i - 1];
        const Pixel *row = (const Pixel *)from->line[i];
        const Pixel *down = (const Pixel *)from->line[i + 1];
        Pixel *out = open_row<F>(to, i);
        for (int j = 1; j <= last; j += CHUNK) {
            Chunk<F> c;
            c.load(up, row, down, j, last);
            if (c.uniform(row[j - 1])) {
                store_chunk(out + j, c.p, c.n);
                continue;
            }
            Pixel l[CHUNK], result[CHUNK];
            if (c.n == CHUNK)
                memcpy(l, row + j - 1, sizeof l);
            else
                for (int k = 0; k < CHUNK; k++)
                    l[k] = row[std::min(j + k, last) - 1];
            for (int k = 0; k < CHUNK; k++) {
                const Pixel p = c.p[k], u = c.u[k], d = c.d[k], r = c.r[k];
                const Pixel f = Pixel(channel_mean<F, W, 0>(p, u, d, l[k], r) |
                                      channel_mean<F, W, 1>(p, u, d, l[k], r) |
                                      channel_mean<F, W, 2>(p, u, d, l[k], r));
                result[k] = u == p && d == p && l[k] == p && r == p ? p : f;
            }
            store_chunk(out + j, result, c.n);
        }
        bmp_unwrite_line(to);
    }
}

// ---- Entry points: arithmetic where the tables allow it.

template <class F> void inplace(BITMAP *bmp, int w, int h) {
    if (filter_scales_repeat_bits)
        inplace_pass<F, WidenByArithmetic>(bmp, w, h);
    else
        inplace_pass<F, WidenByTables>(bmp, w, h);
}

template <class F> void final(BITMAP *from, BITMAP *to, int w, int h) {
    if (filter_scales_repeat_bits)
        final_pass<F, WidenByArithmetic>(from, to, w, h);
    else
        final_pass<F, WidenByTables>(from, to, w, h);
}

bool always() {
    return true;
}

} // namespace

const FilterPasses portable_filter = {
    always,          inplace<Format15>, inplace<Format16>, inplace<Format32>,
    final<Format15>, final<Format16>,   final<Format32>,
};
