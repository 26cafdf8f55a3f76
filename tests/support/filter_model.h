// The antialias filter written for clarity only, the model that the tests hold the filter
// to, pictures to filter, and their comparison. Plain values, no bitmap library, so that the
// filter's own tests build for any processor.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "game/filter.h"

// A picture as plain pixel values.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t &at(int x, int y) { return px[size_t(y) * w + x]; }
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The library's channel tables: a channel's top bits repeated below it.
FilterTables bit_repeat_tables();

// Tables the vector code cannot compute: entry v is v * 255 / 31 or v * 255 / 63, rounded
// down.
FilterTables floor_tables();

// The new value of the pixel at (x, y) of pic, from that picture's current values.
uint32_t model_pixel(const Picture &pic, int depth, const FilterTables &tables, int x, int y);

// One in-place pass: each pixel after its upper and left neighbours.
void model_inplace_pass(Picture &pic, int depth, const FilterTables &tables);

// The final pass: the covered area of `to` from `from` alone.
void model_final_pass(const Picture &from, Picture &to, int depth, const FilterTables &tables);

// Every bit of a pixel at the depth: bit 15 and byte 3 included.
uint32_t pixel_mask(int depth);

// Every bit random.
Picture random_picture(int w, int h, int depth, unsigned seed);

// Blocks of a few colours: uniform areas with edges between them, so the shortcut and
// the filtered pixels next to each other.
Picture blocky_picture(int w, int h, int depth, unsigned seed);

// One dark pixel on white, every bit set. In place, at 32 bits, its trace runs on to the
// right and downwards (the mean of four 255s and a 254 is 254): columns that hold one
// colour are not left alone while the new pixels beside them differ.
Picture dark_pixel_on_white(int w, int h, int depth, unsigned seed);

// A test failure for each of the first pixels that differ, and one for their count.
void expect_same(const Picture &got, const Picture &want, const std::string &what);
