/*
 * Brings back_buffer to the screen, either by a plain blit or through the antialias filter. The
 * filter opens and closes bitmap rows through the library's write-line calls, and takes its
 * channel tables from the library's 5- and 6-bit scale arrays. present_frame runs level minus one
 * in-place passes over back_buffer, then a final pass from back_buffer into screen.
 */
#include "game/present.h"

#include <allegro.h>

#include "game/config.h"
#include "game/filter.h"
#include "game/video.h"

namespace {

// The filtered path needs at least one covered pixel.
bool has_covered_area() {
    // A side below 4 pixels skips the filter; present_frame then returns without writing the
    // screen for that frame.
    return SCREEN_W >= 4 && SCREEN_H >= 4;
}

void *open_bitmap_row(void *bmp, int row) {
    return (void *)bmp_write_line((BITMAP *)bmp, row);
}

void close_bitmap_row(void *bmp) {
    bmp_unwrite_line((BITMAP *)bmp);
}

void antialias_pass(int depth) {
    if (has_covered_area())
        filter_inplace(depth, library_filter_tables(),
                       filter_image_of(back_buffer, SCREEN_W, SCREEN_H));
}

} // namespace

FilterImage filter_image_of(BITMAP *bmp, int w, int h) {
    return {bmp->line, w, h, open_bitmap_row, close_bitmap_row, bmp};
}

FilterTables library_filter_tables() {
    FilterTables tables;
    for (int v = 0; v < 32; v++)
        tables.scale5[v] = uint16_t(_rgb_scale_5[v]);
    for (int v = 0; v < 64; v++)
        tables.scale6[v] = uint16_t(_rgb_scale_6[v]);
    return tables;
}

void antialias_pass15() {
    antialias_pass(15);
}

void antialias_pass16() {
    antialias_pass(16);
}

void antialias_pass32() {
    antialias_pass(32);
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
    // At level 3 this makes two in-place passes, and filter_final is the third.
    for (int n = 1; n < level; n++)
        antialias_pass(depth);
    filter_final(depth, library_filter_tables(), filter_image_of(back_buffer, SCREEN_W, SCREEN_H),
                 filter_image_of(screen, SCREEN_W, SCREEN_H));
}
