// The antialias filter as a plain loop, pixel after pixel: what runs where Highway has no
// vector target, and at 15 and 16 bits wherever the library's channel tables are not the
// usual repetition of a channel's top bits, which the vector code computes instead of
// looking up. Called by the passes of filter.cpp only.
#pragma once

#include "game/filter.h"

// With `tables` null the channels are widened by repeating their top bits, (v << 3) |
// (v >> 2) for 5 bits and (v << 2) | (v >> 4) for 6; otherwise by the tables.
void plain_inplace(int depth, const FilterTables *tables, const FilterImage &image);
void plain_final(int depth, const FilterTables *tables, const FilterImage &from,
                 const FilterImage &to);
