// The text layer's own records and state, shared by its two halves (fonts and drawing)
// and by the tests that look inside them. Nothing else includes this.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/ttf.h"

// One glyph at the font's current height, as a 1-bit and as an 8-bit grey bitmap.
struct TTF_GLYPH {
    char cached;
    int mono_width;
    int mono_rows;
    int gray_width;
    int gray_rows;
    int mono_left;
    int mono_top;
    int gray_left;
    int gray_top;
    int advance_x;
    int advance_y;
    int has_mono;
    int has_gray;
    unsigned char *mono_pixels; // one byte per pixel, non-zero = ink; NULL when empty
    unsigned char *gray_pixels; // coverage 0..255; NULL when empty
};

struct TTF_FONT {
    FT_Face face;
    int height;
    int pixel_size;
    int ascent;
    unsigned char *data; // private copy of a font opened from memory
    int data_size;
    int spacing;
    int num_fixed_sizes; // -1 for a scalable face
    TTF_GLYPH *glyphs;   // one entry per glyph index of the face
    int *fixed_sizes;    // strike heights, then -1
};

extern FT_Library ttf_library;
extern int ttf_initialized;
extern int ttf_default_bg;

// The number of entries in the font's glyph cache.
int ttf_num_glyphs(const TTF_FONT *f);

// Fills the cache entry of one glyph index unless it is filled already; an index with no
// entry is ignored.
void ttf_cache_glyph(TTF_FONT *f, int glyph);

// The glyph index of a character code: through the face's selected character map, or the
// code itself when the face has none.
int ttf_glyph_index(TTF_FONT *f, int c);

// The cache entry of a glyph index, filled first; NULL for an index with no entry.
const TTF_GLYPH *ttf_glyph_entry(TTF_FONT *f, int glyph);
