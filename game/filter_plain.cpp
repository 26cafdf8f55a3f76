#include "game/filter_plain.h"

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

struct WidenByBits {
    template <int BITS> unsigned widen(unsigned v) const {
        return BITS == 8 ? v : (v << (8 - BITS)) | (v >> (2 * BITS - 8));
    }
};

struct WidenByTables {
    const FilterTables &tables;
    template <int BITS> unsigned widen(unsigned v) const {
        return BITS == 8 ? v : BITS == 6 ? tables.scale6[v] : tables.scale5[v];
    }
};

template <class F, int C, class W>
unsigned channel_mean(const W &w, unsigned p, unsigned u, unsigned d, unsigned l, unsigned r) {
    constexpr int S = F::SHIFT[C], B = F::BITS[C];
    constexpr unsigned M = (1u << B) - 1;
    const unsigned sum = w.template widen<B>((p >> S) & M) + w.template widen<B>((u >> S) & M) +
                         w.template widen<B>((d >> S) & M) + w.template widen<B>((l >> S) & M) +
                         w.template widen<B>((r >> S) & M);
    return (sum / 5) >> (8 - B) << S;
}

template <class F, class W>
typename F::Pixel mean(const W &w, unsigned p, unsigned u, unsigned d, unsigned l, unsigned r) {
    return typename F::Pixel(channel_mean<F, 0>(w, p, u, d, l, r) |
                             channel_mean<F, 1>(w, p, u, d, l, r) |
                             channel_mean<F, 2>(w, p, u, d, l, r));
}

template <class P> P *open_row(const FilterImage &image, int i) {
    return image.open_row ? (P *)image.open_row(image.owner, i) : (P *)image.rows[i];
}

template <class P> void close_row(const FilterImage &image) {
    if (image.open_row)
        image.close_row(image.owner);
}

// Row after row; the pixel and its new left neighbour carried along the row. At 32 bits
// the rows are written through their pointers.
template <class F, class W> void inplace(const W &w, const FilterImage &image) {
    using Pixel = typename F::Pixel;
    const bool open = sizeof(Pixel) == 2 && image.open_row;
    const int last = image.w - 3;
    for (int i = 1; i <= image.h - 3; i++) {
        const Pixel *up = (const Pixel *)image.rows[i - 1];
        const Pixel *row = (const Pixel *)image.rows[i];
        const Pixel *down = (const Pixel *)image.rows[i + 1];
        Pixel *out = open ? open_row<Pixel>(image, i) : (Pixel *)image.rows[i];
        Pixel left = row[0], p = row[1];
        for (int j = 1; j <= last; j++) {
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            if (u != p || d != p || left != p || r != p)
                p = mean<F>(w, p, u, d, left, r);
            out[j] = p;
            left = p;
            p = r;
        }
        if (open)
            close_row<Pixel>(image);
    }
}

template <class F, class W> void final(const W &w, const FilterImage &from, const FilterImage &to) {
    using Pixel = typename F::Pixel;
    const int last = from.w - 3;
    for (int i = 1; i <= from.h - 3; i++) {
        const Pixel *up = (const Pixel *)from.rows[i - 1];
        const Pixel *row = (const Pixel *)from.rows[i];
        const Pixel *down = (const Pixel *)from.rows[i + 1];
        Pixel *out = open_row<Pixel>(to, i);
        Pixel left = row[0], p = row[1];
        for (int j = 1; j <= last; j++) {
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            out[j] = u != p || d != p || left != p || r != p ? mean<F>(w, p, u, d, left, r) : p;
            left = p;
            p = r;
        }
        close_row<Pixel>(to);
    }
}

template <class W> void inplace_at(int depth, const W &w, const FilterImage &image) {
    if (depth == 15)
        inplace<Format15>(w, image);
    else if (depth == 16)
        inplace<Format16>(w, image);
    else
        inplace<Format32>(w, image);
}

template <class W>
void final_at(int depth, const W &w, const FilterImage &from, const FilterImage &to) {
    if (depth == 15)
        final<Format15>(w, from, to);
    else if (depth == 16)
        final<Format16>(w, from, to);
    else
        final<Format32>(w, from, to);
}

} // namespace

void plain_inplace(int depth, const FilterTables *tables, const FilterImage &image) {
    if (tables)
        inplace_at(depth, WidenByTables{*tables}, image);
    else
        inplace_at(depth, WidenByBits(), image);
}

void plain_final(int depth, const FilterTables *tables, const FilterImage &from,
                 const FilterImage &to) {
    if (tables)
        final_at(depth, WidenByTables{*tables}, from, to);
    else
        final_at(depth, WidenByBits(), from, to);
}
