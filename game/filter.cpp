#include "game/filter.h"

#include <allegro.h>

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

// The fastest path that runs, unless one was asked for.
const FilterPasses &filter_in_use() {
    if (!path_chosen)
        use_filter_path(FilterPath(FILTER_PATHS - 1));
    return *PATHS[current_path];
}

FilterPath filter_path() {
    filter_in_use();
    return current_path;
}
