// The benchmark's yardstick: the antialias filter as the tightest plain loop, without
// vectors. Called by present_bench.cpp.
#pragma once

struct BITMAP;

// One in-place pass, and the final pass from `from` into `to`, over w x h pixels at 16 or
// 32 bits, the channels widened by the library's tables.
void plain_loop_inplace16(BITMAP *bmp, int w, int h);
void plain_loop_inplace32(BITMAP *bmp, int w, int h);
void plain_loop_final16(BITMAP *from, BITMAP *to, int w, int h);
void plain_loop_final32(BITMAP *from, BITMAP *to, int w, int h);
