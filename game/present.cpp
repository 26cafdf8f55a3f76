#include "game/present.h"

#include <allegro.h>
#include <stdlib.h>
#include <string.h>

#include "game/config.h"
#include "game/filter.h"
#include "game/game.h"

uint16_t filter_scale5[32];
uint16_t filter_scale6[64];
bool filter_scales_repeat_bits;

namespace {

const FilterPasses *const PATHS[FILTER_PATHS] = {&portable_filter, &avx2_filter, &avx512_filter};
const char *const PATH_NAMES[FILTER_PATHS] = {"portable", "avx2", "avx512"};

bool path_chosen = false;
FilterPath current_path = FILTER_PORTABLE;

// Once, before any implementation is asked whether it runs.
void read_filter_scales() {
    static bool read = false;
    if (read)
        return;
    filter_scales_repeat_bits = true;
    for (int v = 0; v < 32; v++) {
        filter_scale5[v] = uint16_t(_rgb_scale_5[v]);
        filter_scales_repeat_bits =
            filter_scales_repeat_bits && _rgb_scale_5[v] == (v << 3 | v >> 2);
    }
    for (int v = 0; v < 64; v++) {
        filter_scale6[v] = uint16_t(_rgb_scale_6[v]);
        filter_scales_repeat_bits =
            filter_scales_repeat_bits && _rgb_scale_6[v] == (v << 2 | v >> 4);
    }
    read = true;
}

const FilterPasses &passes() {
    if (!path_chosen)
        choose_filter_path();
    return *PATHS[current_path];
}

// The filtered path needs at least one covered pixel.
bool has_covered_area() {
    return SCREEN_W >= 4 && SCREEN_H >= 4;
}

} // namespace

const FilterPasses &filter_passes(FilterPath path) {
    return *PATHS[path];
}

const char *filter_path_name(FilterPath path) {
    return PATH_NAMES[path];
}

bool filter_path_runs(FilterPath path) {
    read_filter_scales();
    return PATHS[path]->runs();
}

FilterPath use_filter_path(FilterPath path) {
    // The portable path runs everywhere.
    while (!filter_path_runs(path))
        path = FilterPath(path - 1);
    current_path = path;
    path_chosen = true;
    return path;
}

FilterPath filter_path() {
    passes();
    return current_path;
}

void choose_filter_path() {
    FilterPath wanted = FilterPath(FILTER_PATHS - 1);
    if (const char *name = getenv("KELVORN_SIMD"))
        for (int p = 0; p < FILTER_PATHS; p++)
            if (strcmp(name, PATH_NAMES[p]) == 0)
                wanted = FilterPath(p);
    use_filter_path(wanted);
}

void antialias_pass15() {
    if (has_covered_area())
        passes().inplace15(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass16() {
    if (has_covered_area())
        passes().inplace16(back_buffer, SCREEN_W, SCREEN_H);
}

void antialias_pass32() {
    if (has_covered_area())
        passes().inplace32(back_buffer, SCREEN_W, SCREEN_H);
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
    const FilterPasses &p = passes();
    if (depth == 15)
        p.final15(back_buffer, screen, SCREEN_W, SCREEN_H);
    else if (depth == 16)
        p.final16(back_buffer, screen, SCREEN_W, SCREEN_H);
    else
        p.final32(back_buffer, screen, SCREEN_W, SCREEN_H);
}
