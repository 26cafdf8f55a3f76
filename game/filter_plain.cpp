#include "game/filter_plain.h"

#include <string.h>

namespace {

// A pixel format: three channels at SHIFT, BITS wide.
template <class P, int S1, int B1, int S2, int B02> struct Format {
    using Pixel = P;
    static constexpr int SHIFT[3] = {0, S1, S2};
    static constexpr int BITS[3] = {B02, B1, B02};
};
using Format15 = Format<uint16_t, 5, 5, 10, 5>;
using Format16 = Format<uint16_t, 5, 6, 11, 5>;
using Format32 = Format<uint32_t, 8, 8, 16, 8>;

// Five channel values widened to 0..255 sum to at most this.
constexpr int MAX_SUM = 5 * 255;

template <int BITS> unsigned widen(const FilterTables &tables, unsigned v) {
    return BITS == 8 ? v : BITS == 6 ? tables.scale6[v] : tables.scale5[v];
}

// Channel C of pixel x, widened.
template <class F, int C> unsigned wide(const FilterTables &tables, unsigned x) {
    return widen<F::BITS[C]>(tables, (x >> F::SHIFT[C]) & ((1u << F::BITS[C]) - 1));
}

// For each channel and each sum of five widened values: the mean as a channel value in the
// low 16 bits, and that value widened again above them. In place, one look-up gives both
// on the chain from one pixel to the next.
template <class F> struct MeanTable { uint32_t of[3][MAX_SUM + 1]; };

template <class F, int C> void fill_means(MeanTable<F> &t, const FilterTables &tables) {
    for (int sum = 0; sum <= MAX_SUM; sum++) {
        const unsigned v = unsigned(sum / 5) >> (8 - F::BITS[C]);
        t.of[C][sum] = v | widen<F::BITS[C]>(tables, v) << 16;
    }
}

// The table for these channel tables, filled again only when they change.
template <class F> const MeanTable<F> &mean_table(const FilterTables &tables) {
    static MeanTable<F> table;
    static FilterTables filled_for;
    static bool filled = false;
    if (!filled || memcmp(&filled_for, &tables, sizeof tables) != 0) {
        fill_means<F, 0>(table, tables);
        fill_means<F, 1>(table, tables);
        fill_means<F, 2>(table, tables);
        filled_for = tables;
        filled = true;
    }
    return table;
}

// The new pixel from the sums of widened channels and the widened channels it gets back.
template <class F>
typename F::Pixel pixel_of(const MeanTable<F> &t, unsigned s0, unsigned s1, unsigned s2,
                           unsigned &a0, unsigned &a1, unsigned &a2) {
    const uint32_t e0 = t.of[0][s0], e1 = t.of[1][s1], e2 = t.of[2][s2];
    a0 = e0 >> 16;
    a1 = e1 >> 16;
    a2 = e2 >> 16;
    return typename F::Pixel((e0 & 0xffff) << F::SHIFT[0] | (e1 & 0xffff) << F::SHIFT[1] |
                             (e2 & 0xffff) << F::SHIFT[2]);
}

template <class P> P *open_row(const FilterImage &image, int i) {
    return image.open_row ? (P *)image.open_row(image.owner, i) : (P *)image.rows[i];
}

template <class P> void close_row(const FilterImage &image) {
    if (image.open_row)
        image.close_row(image.owner);
}

// Row after row; the pixel, its new left neighbour and that one's widened channels carried
// along the row. Everything but the left neighbour is summed off the chain. At 32 bits the
// rows are written through their pointers.
template <class F> void inplace(const FilterTables &tables, const FilterImage &image) {
    using Pixel = typename F::Pixel;
    const MeanTable<F> &means = mean_table<F>(tables);
    const bool open = sizeof(Pixel) == 2 && image.open_row;
    const int last = image.w - 3;
    for (int i = 1; i <= image.h - 3; i++) {
        const Pixel *up = (const Pixel *)image.rows[i - 1];
        const Pixel *row = (const Pixel *)image.rows[i];
        const Pixel *down = (const Pixel *)image.rows[i + 1];
        Pixel *out = open ? open_row<Pixel>(image, i) : (Pixel *)image.rows[i];
        Pixel left = row[0], p = row[1];
        unsigned a0 = wide<F, 0>(tables, left), a1 = wide<F, 1>(tables, left),
                 a2 = wide<F, 2>(tables, left);
        for (int j = 1; j <= last; j++) {
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            if (u != p || d != p || left != p || r != p) {
                const unsigned s0 = wide<F, 0>(tables, p) + wide<F, 0>(tables, u) +
                                    wide<F, 0>(tables, d) + wide<F, 0>(tables, r);
                const unsigned s1 = wide<F, 1>(tables, p) + wide<F, 1>(tables, u) +
                                    wide<F, 1>(tables, d) + wide<F, 1>(tables, r);
                const unsigned s2 = wide<F, 2>(tables, p) + wide<F, 2>(tables, u) +
                                    wide<F, 2>(tables, d) + wide<F, 2>(tables, r);
                p = pixel_of<F>(means, s0 + a0, s1 + a1, s2 + a2, a0, a1, a2);
            }
            // Unfiltered, the pixel equals its left neighbour, whose channels a0..a2 hold.
            out[j] = p;
            left = p;
            p = r;
        }
        if (open)
            close_row<Pixel>(image);
    }
}

template <class F>
void final(const FilterTables &tables, const FilterImage &from, const FilterImage &to) {
    using Pixel = typename F::Pixel;
    const MeanTable<F> &means = mean_table<F>(tables);
    const int last = from.w - 3;
    for (int i = 1; i <= from.h - 3; i++) {
        const Pixel *up = (const Pixel *)from.rows[i - 1];
        const Pixel *row = (const Pixel *)from.rows[i];
        const Pixel *down = (const Pixel *)from.rows[i + 1];
        Pixel *out = open_row<Pixel>(to, i);
        Pixel left = row[0], p = row[1];
        for (int j = 1; j <= last; j++) {
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            if (u != p || d != p || left != p || r != p) {
                unsigned a0, a1, a2;
                out[j] = pixel_of<F>(
                    means,
                    wide<F, 0>(tables, p) + wide<F, 0>(tables, u) + wide<F, 0>(tables, d) +
                        wide<F, 0>(tables, left) + wide<F, 0>(tables, r),
                    wide<F, 1>(tables, p) + wide<F, 1>(tables, u) + wide<F, 1>(tables, d) +
                        wide<F, 1>(tables, left) + wide<F, 1>(tables, r),
                    wide<F, 2>(tables, p) + wide<F, 2>(tables, u) + wide<F, 2>(tables, d) +
                        wide<F, 2>(tables, left) + wide<F, 2>(tables, r),
                    a0, a1, a2);
            } else {
                out[j] = p;
            }
            left = p;
            p = r;
        }
        close_row<Pixel>(to);
    }
}

} // namespace

void plain_inplace(int depth, const FilterTables &tables, const FilterImage &image) {
    if (depth == 15)
        inplace<Format15>(tables, image);
    else if (depth == 16)
        inplace<Format16>(tables, image);
    else
        inplace<Format32>(tables, image);
}

void plain_final(int depth, const FilterTables &tables, const FilterImage &from,
                 const FilterImage &to) {
    if (depth == 15)
        final<Format15>(tables, from, to);
    else if (depth == 16)
        final<Format16>(tables, from, to);
    else
        final<Format32>(tables, from, to);
}
