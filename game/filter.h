// The antialias filter's implementations, one per instruction set, and what they share.
// All of them give the same pixels, bit for bit; the fastest that runs serves unless the
// tests or the benchmark ask for another.
#pragma once

#include <stdint.h>

struct BITMAP;

// The filter's implementations, slowest first; every one gives the same pixels.
enum FilterPath { FILTER_PORTABLE, FILTER_AVX2, FILTER_AVX512, FILTER_PATHS };

// "portable", "avx2" or "avx512", for test and benchmark output.
const char *filter_path_name(FilterPath path);

// Whether this build and processor run the path.
bool filter_path_runs(FilterPath path);

// From now on the filter takes `path`, or where that does not run the fastest one below it
// that does. Returns the path taken.
FilterPath use_filter_path(FilterPath path);

// The path in use: the fastest that runs, unless use_filter_path chose another first.
FilterPath filter_path();

// One implementation. The in-place pass filters rows 1..h-3, columns 1..w-3 of bmp, each
// pixel after its upper and left neighbours; the final pass writes that area of `to` from
// `from` alone. Both need w and h of at least 4 and bitmaps of at least w x h pixels; at 15
// and 16 bits they write each row through bmp_write_line.
struct FilterPasses {
    // Whether this processor runs it; asked after the library's tables are read.
    bool (*runs)();
    void (*inplace15)(BITMAP *bmp, int w, int h);
    void (*inplace16)(BITMAP *bmp, int w, int h);
    void (*inplace32)(BITMAP *bmp, int w, int h);
    void (*final15)(BITMAP *from, BITMAP *to, int w, int h);
    void (*final16)(BITMAP *from, BITMAP *to, int w, int h);
    void (*final32)(BITMAP *from, BITMAP *to, int w, int h);
};

// Defined whatever the build; an implementation that the compiler or the processor family
// cannot build has only `runs`, which says no.
extern const FilterPasses portable_filter;
extern const FilterPasses avx2_filter;
extern const FilterPasses avx512_filter;

// The implementation of a path, which need not run here.
const FilterPasses &filter_passes(FilterPath path);

// The implementation in use (see filter_path); present_frame calls it every frame.
const FilterPasses &filter_in_use();

// The library's channel tables, _rgb_scale_5 and _rgb_scale_6, as 16-bit values; read once,
// before the first implementation is asked whether it runs.
extern uint16_t filter_scale5[32];
extern uint16_t filter_scale6[64];

// Whether those tables repeat a channel's top bits below it, (v << 3) | (v >> 2) and
// (v << 2) | (v >> 4), as the library's own do: then arithmetic may stand in for them.
extern bool filter_scales_repeat_bits;
