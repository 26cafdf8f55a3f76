// Frame presentation: back_buffer reaches the screen through the antialias filter, or by
// a plain copy when the filter is off or the colour depth has no filter.
#pragma once

// Called once per frame by every frame loop. At levels 2 to 4 it smooths back_buffer in
// place before the final pass writes the screen.
void present_frame();

// One in-place pass of the filter over back_buffer at 15, 16 or 32 bits per pixel.
void antialias_pass15();
void antialias_pass16();
void antialias_pass32();

// The filter's implementations, slowest first; every one gives the same pixels.
enum FilterPath { FILTER_PORTABLE, FILTER_AVX2, FILTER_AVX512, FILTER_PATHS };

// "portable", "avx2" or "avx512", as the environment variable KELVORN_SIMD names them.
const char *filter_path_name(FilterPath path);

// Whether this build and processor run the path.
bool filter_path_runs(FilterPath path);

// From now on the filter takes `path`, or where that does not run the fastest one below it
// that does. Returns the path taken.
FilterPath use_filter_path(FilterPath path);

// The path in use: chosen by choose_filter_path unless use_filter_path chose it first.
FilterPath filter_path();

// Start-up: the path that KELVORN_SIMD names, else (unset, or a name of no path) the
// fastest that runs.
void choose_filter_path();
