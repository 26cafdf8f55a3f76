#include "game/present.h"

#include <allegro.h>

#include "game/config.h"
#include "game/filter.h"
#include "game/video.h"

namespace {

// The filtered path needs at least one covered pixel.
bool has_covered_area() {
    return SCREEN_W >= 4 && SCREEN_H >= 4;
}

} // namespace

void antialias_pass15() {
    if (has_covered_area())
        filter_in_use().inplace15(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass16() {
    if (has_covered_area())
        filter_in_use().inplace16(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass32() {
    if (has_covered_area())
        filter_in_use().inplace32(back_buffer, SCREEN_W, SCREEN_H);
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
    for (int n = 1; n < level; n++) {
        if (depth == 15)
            antialias_pass15();
        else if (depth == 16)
            antialias_pass16();
        else
            antialias_pass32();
    }
    const FilterPasses &p = filter_in_use();
    if (depth == 15)
        p.final15(back_buffer, screen, SCREEN_W, SCREEN_H);
    else if (depth == 16)
        p.final16(back_buffer, screen, SCREEN_W, SCREEN_H);
    else
        p.final32(back_buffer, screen, SCREEN_W, SCREEN_H);
}
