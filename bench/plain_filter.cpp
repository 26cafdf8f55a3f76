// Built with -O2 and without the compiler's vectoriser (bench/CMakeLists.txt): one loop
// over the rows, the pixel and its left neighbour carried along the row in registers, a
// pixel equal to its four neighbours left as it is.
#include "plain_filter.h"

#include <allegro.h>
#include <stdint.h>

namespace {

// 16-bit pixels have three fields of 5, 6 and 5 bits, starting at bits 0, 5 and 11. Channel C of
// the templates below is field C.
struct Plain16 {
    using Pixel = uint16_t;
    static constexpr int SHIFT[3] = {0, 5, 11}, BITS[3] = {5, 6, 5};
};
struct Plain32 {
    using Pixel = uint32_t;
    static constexpr int SHIFT[3] = {0, 8, 16}, BITS[3] = {8, 8, 8};
};

// Scales a B-bit channel up to 8 bits through the library's tables for 5 and 6 bits; an 8-bit
// channel is already full width.
template <int BITS> unsigned widen(unsigned v) {
    if constexpr (BITS == 5)
        return _rgb_scale_5[v];
    else if constexpr (BITS == 6)
        return _rgb_scale_6[v];
    else
        return v;
}

// Averages channel C of the pixel and its four neighbours at 8 bits, then drops back to B bits and
// to its place. A 5-bit channel at 31 beside four at 0: 255 / 5 = 51, and 51 >> 3 = 6.
template <class F, int C>
unsigned mean(unsigned p, unsigned u, unsigned d, unsigned l, unsigned r) {
    constexpr int S = F::SHIFT[C], B = F::BITS[C];
    constexpr unsigned M = (1u << B) - 1;
    const unsigned sum = widen<B>((p >> S) & M) + widen<B>((u >> S) & M) + widen<B>((d >> S) & M) +
                         widen<B>((l >> S) & M) + widen<B>((r >> S) & M);
    return (sum / 5) >> (8 - B) << S;
}

template <class F>
typename F::Pixel filtered(unsigned p, unsigned u, unsigned d, unsigned l, unsigned r) {
    // Joins the three channel means; any bits of the pixel outside the three fields come out 0.
    return typename F::Pixel(mean<F, 0>(p, u, d, l, r) | mean<F, 1>(p, u, d, l, r) |
                             mean<F, 2>(p, u, d, l, r));
}

// In place the new pixel becomes the next one's left neighbour.
template <class F> void inplace(BITMAP *bmp, int w, int h) {
    using Pixel = typename F::Pixel;
    // Only rows 1 to h-3 and columns 1 to w-3 are filtered, so each pixel has neighbours on all
    // four sides. The first and the last two rows and columns stay as they were.
    for (int i = 1; i <= h - 3; i++) {
        Pixel *row = (Pixel *)bmp->line[i];
        const Pixel *up = (const Pixel *)bmp->line[i - 1], *down = (const Pixel *)bmp->line[i + 1];
        Pixel left = row[0], p = row[1];
        for (int j = 1; j <= w - 3; j++) {
            // up[j] is row i-1 as this pass already rewrote it, while down[j] and r are still
            // unfiltered.
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            // A pixel equal to all four neighbours skips the arithmetic, as on the black
            // background.
            if (u != p || d != p || left != p || r != p)
                p = filtered<F>(p, u, d, left, r);
            row[j] = p;
            left = p;
            p = r;
        }
    }
}

// Reads only `from`, so every neighbour is unfiltered. It writes only the inner pixels of `to`,
// whose border keeps whatever it held.
template <class F> void final(BITMAP *from, BITMAP *to, int w, int h) {
    using Pixel = typename F::Pixel;
    for (int i = 1; i <= h - 3; i++) {
        const Pixel *row = (const Pixel *)from->line[i];
        const Pixel *up = (const Pixel *)from->line[i - 1];
        const Pixel *down = (const Pixel *)from->line[i + 1];
        Pixel *out = (Pixel *)to->line[i];
        Pixel left = row[0], p = row[1];
        for (int j = 1; j <= w - 3; j++) {
            const Pixel r = row[j + 1], u = up[j], d = down[j];
            out[j] = u != p || d != p || left != p || r != p ? filtered<F>(p, u, d, left, r) : p;
            left = p;
            p = r;
        }
    }
}

} // namespace

void plain_loop_inplace16(BITMAP *bmp, int w, int h) {
    inplace<Plain16>(bmp, w, h);
}
void plain_loop_inplace32(BITMAP *bmp, int w, int h) {
    inplace<Plain32>(bmp, w, h);
}
void plain_loop_final16(BITMAP *from, BITMAP *to, int w, int h) {
    final<Plain16>(from, to, w, h);
}
void plain_loop_final32(BITMAP *from, BITMAP *to, int w, int h) {
    final<Plain32>(from, to, w, h);
}
