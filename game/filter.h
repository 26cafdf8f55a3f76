// The antialias filter on pictures given by their rows, apart from any bitmap library: one
// implementation on Highway's vectors, compiled for each instruction set that Highway
// targets, the best that the processor runs taken at run time. Every target gives the
// same pixels, bit for bit.
//
// The filter replaces each pixel of the covered area (rows 1..h-3, columns 1..w-3) by the
// mean of itself and its four direct neighbours, unless all four equal it. The channels are
// widened to 0..255 by the tables given.
#pragma once

#include <stdint.h>

#include <vector>

#include "game/filter_image.h"

// One in-place pass at `depth` 15, 16 or 32 bits: each pixel after its upper and left
// neighbours. At 15 and 16 bits each row is written through open_row, at 32 bits through
// `rows`. Called by present_frame's in-place passes, the tests and the benchmark.
void filter_inplace(int depth, const FilterTables &tables, const FilterImage &image);

// The final pass: the covered area of `to` from `from` alone; `to` is written through its
// open_row. Both pictures have the same size.
void filter_final(int depth, const FilterTables &tables, const FilterImage &from,
                  const FilterImage &to);

// Highway's targets (HWY_AVX2, HWY_NEON, ...) compiled into the filter that this processor
// runs, best first: on x86 down to HWY_SCALAR, the plain loop.
std::vector<int64_t> filter_targets();

// Highway's name of a target: "AVX2", "SSE4", "NEON", "SCALAR", ...
const char *filter_target_name(int64_t target);

// For the tests and the benchmark: from now on the filter runs on `target`, or where this
// processor does not run it, on the best one it does. Returns the target taken.
int64_t use_filter_target(int64_t target);

// The target in use: the best of filter_targets(), unless use_filter_target chose another.
int64_t filter_target();
