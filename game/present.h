// Frame presentation: back_buffer reaches the screen through the antialias filter, or by
// a plain copy when the filter is off or the colour depth has no filter.
#pragma once

#include "game/filter.h"

struct BITMAP;

// Called once per frame by every frame loop. At levels 2 to 4 it smooths back_buffer in
// place before the final pass writes the screen.
void present_frame();

// One in-place pass of the filter over back_buffer at 15, 16 or 32 bits per pixel.
void antialias_pass15();
void antialias_pass16();
void antialias_pass32();

// The first w x h pixels of a bitmap for the filter, its rows opened for writing through
// the library. Used by the passes here and by the benchmark.
FilterImage filter_image_of(BITMAP *bmp, int w, int h);

// Whatever the library holds in its channel tables now, for the filter.
FilterTables library_filter_tables();
