// The antialias filter as a plain loop, pixel after pixel, the channels widened by the
// tables: what runs where Highway has no vector target, and at 15 and 16 bits wherever the
// tables are not the usual repetition of a channel's top bits, which the vector code
// computes instead of looking them up. Called by the passes of filter.cpp only.
#pragma once

#include "game/filter_image.h"

void plain_inplace(int depth, const FilterTables &tables, const FilterImage &image);
void plain_final(int depth, const FilterTables &tables, const FilterImage &from,
                 const FilterImage &to);
