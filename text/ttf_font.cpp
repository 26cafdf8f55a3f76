// Font objects: one FreeType library for the program, faces opened from files or from
// private copies of memory blocks, line heights, and the per-height glyph cache.
#include "text/ttf_private.h"

#include FT_GLYPH_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

FT_Library ttf_library = NULL;
int ttf_initialized = 0;

namespace {

// No glyph of a sound font is wider or higher than this many times its pixel size.
constexpr long MAX_GLYPH_EMS = 16;

// 26.6 to whole pixels; the shift is arithmetic, so negative values round down.
int to_pixels(FT_Pos v) {
    return (int)(v >> 6);
}

void empty_cache(TTF_FONT *f) {
    int n = ttf_num_glyphs(f);
    for (int i = 0; i < n; i++) {
        TTF_GLYPH *e = &f->glyphs[i];
        if (!e->cached)
            continue;
        e->cached = 0;
        if (e->mono_pixels) {
            free(e->mono_pixels);
            e->mono_pixels = NULL;
        }
        if (e->gray_pixels) {
            free(e->gray_pixels);
            e->gray_pixels = NULL;
        }
    }
}

// The start of the top row; a bitmap that flows upward keeps its top row last in memory.
const unsigned char *top_row(const FT_Bitmap &b) {
    const unsigned char *row = b.buffer;
    if (b.pitch < 0 && b.rows > 0)
        row -= (long)b.pitch * (long)(b.rows - 1);
    return row;
}

// A copy of g rendered in the given mode; NULL when it cannot be made. A glyph that is a
// bitmap already (an embedded strike) is taken as it is.
FT_Glyph rendered_copy(FT_Glyph g, FT_Render_Mode mode) {
    FT_Glyph copy = NULL;
    if (FT_Glyph_Copy(g, &copy) != 0 || !copy)
        return NULL;
    if (copy->format != FT_GLYPH_FORMAT_BITMAP)
        FT_Glyph_To_Bitmap(&copy, mode, NULL, 1);
    return copy;
}

// The bitmap of a rendered copy when it has the wanted pixel mode, else NULL.
FT_BitmapGlyph bitmap_of(FT_Glyph copy, unsigned char pixel_mode) {
    if (!copy || copy->format != FT_GLYPH_FORMAT_BITMAP)
        return NULL;
    FT_BitmapGlyph bg = (FT_BitmapGlyph)copy;
    return bg->bitmap.pixel_mode == pixel_mode ? bg : NULL;
}

// The two bitmaps of a cache entry: how FreeType renders each, and where the entry keeps
// it.
struct GlyphBitmap {
    FT_Render_Mode render_mode;
    unsigned char pixel_mode;
    int TTF_GLYPH::*has;
    int TTF_GLYPH::*width;
    int TTF_GLYPH::*rows;
    int TTF_GLYPH::*left;
    int TTF_GLYPH::*top;
    unsigned char *TTF_GLYPH::*pixels;
};

const GlyphBitmap MONO = {
    FT_RENDER_MODE_MONO,   FT_PIXEL_MODE_MONO,    &TTF_GLYPH::has_mono, &TTF_GLYPH::mono_width,
    &TTF_GLYPH::mono_rows, &TTF_GLYPH::mono_left, &TTF_GLYPH::mono_top, &TTF_GLYPH::mono_pixels,
};
const GlyphBitmap GRAY = {
    FT_RENDER_MODE_NORMAL, FT_PIXEL_MODE_GRAY,    &TTF_GLYPH::has_gray, &TTF_GLYPH::gray_width,
    &TTF_GLYPH::gray_rows, &TTF_GLYPH::gray_left, &TTF_GLYPH::gray_top, &TTF_GLYPH::gray_pixels,
};

// Fills one of e's bitmaps from g at one byte per pixel: 1-bit rows unpacked (non-zero is
// ink), grey rows copied.
void make_bitmap(TTF_GLYPH *e, FT_Glyph g, const GlyphBitmap &kind) {
    FT_Glyph copy = rendered_copy(g, kind.render_mode);
    FT_BitmapGlyph bg = bitmap_of(copy, kind.pixel_mode);
    if (bg) {
        const FT_Bitmap &b = bg->bitmap;
        int width = (int)b.width;
        int rows = (int)b.rows;
        size_t size = (size_t)width * (size_t)rows;
        unsigned char *pixels = size > 0 ? (unsigned char *)malloc(size) : NULL;
        // Without room for its pixels the bitmap is left out rather than half made.
        if (size == 0 || pixels) {
            e->*kind.has = 1;
            e->*kind.width = width;
            e->*kind.rows = rows;
            e->*kind.left = bg->left;
            e->*kind.top = bg->top;
            e->*kind.pixels = pixels;
            const bool mono = kind.pixel_mode == FT_PIXEL_MODE_MONO;
            // Spread fewer grey levels over the byte's range; a bitmap claiming no levels
            // at all is taken as it is.
            unsigned k = !mono && b.num_grays ? (256u / b.num_grays) & 0xFF : 0;
            const unsigned char *src = top_row(b);
            for (int r = 0; r < rows && pixels; r++, src += b.pitch) {
                unsigned char *dst = pixels + (size_t)r * width;
                if (mono) {
                    for (int p = 0; p < width; p++)
                        dst[p] = src[p / 8] & (1 << (7 - p % 8));
                } else {
                    memcpy(dst, src, (size_t)width);
                    if (k > 1)
                        for (int p = 0; p < width; p++)
                            dst[p] = (unsigned char)(dst[p] * k);
                }
            }
        }
    }
    if (copy)
        FT_Done_Glyph(copy);
}

// The line of the size now set on the face: ascender plus descender, in whole pixels.
long line_height(FT_Face face) {
    const FT_Size_Metrics &m = face->size->metrics;
    return labs((long)to_pixels(m.ascender)) + labs((long)to_pixels(m.descender));
}

TTF_FONT *finish_opening(TTF_FONT *f) {
    FT_Face face = f->face;
    f->num_fixed_sizes = (face->face_flags & FT_FACE_FLAG_SCALABLE) ? -1 : face->num_fixed_sizes;

    if (face->num_glyphs > 0) {
        f->glyphs = (TTF_GLYPH *)calloc((size_t)face->num_glyphs, sizeof(TTF_GLYPH));
        if (!f->glyphs) {
            FT_Done_Face(face);
            free(f->data);
            free(f);
            return NULL;
        }
        for (long i = 0; i < face->num_glyphs; i++) {
            f->glyphs[i].cached = 0;
            f->glyphs[i].mono_pixels = NULL;
            f->glyphs[i].gray_pixels = NULL;
        }
    }

    int count = f->num_fixed_sizes < 0 ? 1 : f->num_fixed_sizes + 1;
    f->fixed_sizes = (int *)malloc((size_t)count * sizeof(int));
    ttf_get_fixed_sizes(f);

    if (f->num_fixed_sizes < 0)
        ttf_set_font_height(f, 8);
    else if (f->fixed_sizes)
        ttf_set_font_height(f, f->fixed_sizes[0]);

    f->spacing = 0;
    return f;
}

} // namespace

int ttf_init() {
    if (ttf_initialized)
        return 0;
    ttf_library = NULL;
    int error = FT_Init_FreeType(&ttf_library);
    if (error == 0)
        ttf_initialized = 1;
    return error;
}

void ttf_exit() {
    if (!ttf_initialized)
        return;
    ttf_initialized = 0;
    FT_Done_FreeType(ttf_library);
    ttf_library = NULL;
}

TTF_FONT *ttf_load_font(const char *filename) {
    TTF_FONT *f = (TTF_FONT *)calloc(1, sizeof(TTF_FONT));
    if (!f)
        return NULL;
    if (FT_New_Face(ttf_library, filename, 0, &f->face) != 0) {
        free(f);
        return NULL;
    }
    return finish_opening(f);
}

TTF_FONT *ttf_load_font_from_memory(const void *data, int size) {
    // No block, or no bytes in it, can hold a face.
    if (!data || size <= 0)
        return NULL;
    TTF_FONT *f = (TTF_FONT *)calloc(1, sizeof(TTF_FONT));
    unsigned char *copy = (unsigned char *)malloc((size_t)size);
    if (!f || !copy) {
        free(f);
        free(copy);
        return NULL;
    }
    memcpy(copy, data, (size_t)size);
    f->data = copy;
    f->data_size = size;
    if (FT_New_Memory_Face(ttf_library, f->data, f->data_size, 0, &f->face) != 0) {
        free(f->data);
        free(f);
        return NULL;
    }
    return finish_opening(f);
}

void ttf_destroy_font(TTF_FONT *f) {
    if (!f)
        return;
    if (f->glyphs) {
        empty_cache(f);
        free(f->glyphs);
        f->glyphs = NULL;
    }
    FT_Done_Face(f->face);
    if (f->fixed_sizes)
        free(f->fixed_sizes);
    // The face reads from the copy until it is closed.
    if (f->data)
        free(f->data);
    free(f);
}

int ttf_num_glyphs(const TTF_FONT *f) {
    return f->glyphs && f->face->num_glyphs > 0 ? (int)f->face->num_glyphs : 0;
}

int ttf_set_font_height(TTF_FONT *f, int h) {
    if (h == f->height)
        return 0;
    if (h <= 0)
        return -1;

    FT_Face face = f->face;
    // A face whose line stays shorter than h at every size would climb forever. FreeType
    // sets no pixel size above 0xFFFF, so climbing past it cannot lengthen the line.
    const long long limit = std::min(4LL * h + 64, std::max((long long)h, 0xFFFFLL));
    int n = h;
    int d = 0;
    bool found = false;
    for (;;) {
        if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)n) != 0)
            break;
        long c = line_height(face);
        if (c == h) {
            found = true;
            break;
        }
        if (d == 0) {
            d = c < h ? 1 : -1;
        } else if (d == 1 && c > h) {
            n--;
            FT_Set_Pixel_Sizes(face, 0, (FT_UInt)n);
            found = true;
            break;
        } else if (d == -1 && c < h) {
            found = true;
            break;
        }
        long long next = (long long)n + d;
        if (next <= 0 || next > limit)
            break;
        n = (int)next;
    }

    if (!found) {
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)f->pixel_size);
        return -1;
    }
    empty_cache(f);
    f->pixel_size = n;
    f->height = h;
    f->ascent = to_pixels(face->size->metrics.ascender);
    return 0;
}

int ttf_get_font_height(TTF_FONT *f) {
    return f->height;
}

int ttf_text_height(TTF_FONT *f) {
    return f->height;
}

void ttf_set_spacing(TTF_FONT *f, int spacing) {
    if (spacing < 0)
        f->spacing = 0;
    else if (spacing > 4096)
        f->spacing = 4096;
    else
        f->spacing = spacing;
}

int ttf_get_spacing(TTF_FONT *f) {
    return f->spacing;
}

int ttf_is_scalable(TTF_FONT *f) {
    return f->num_fixed_sizes < 0 ? -1 : 0;
}

int ttf_is_fixed_size(TTF_FONT *f) {
    return f->num_fixed_sizes >= 0 ? -1 : 0;
}

int ttf_get_num_fixed_sizes(TTF_FONT *f) {
    return f->num_fixed_sizes;
}

int *ttf_get_fixed_sizes(TTF_FONT *f) {
    if (!f->fixed_sizes)
        return NULL;
    if (f->num_fixed_sizes < 0) {
        f->fixed_sizes[0] = -1;
        return f->fixed_sizes;
    }
    for (int i = 0; i < f->num_fixed_sizes; i++)
        f->fixed_sizes[i] = f->face->available_sizes[i].height;
    f->fixed_sizes[f->num_fixed_sizes] = -1;
    return f->fixed_sizes;
}

int ttf_glyph_index(TTF_FONT *f, int c) {
    if (f->face->charmap)
        return (int)FT_Get_Char_Index(f->face, (FT_ULong)c);
    return c;
}

void ttf_cache_glyph(TTF_FONT *f, int glyph) {
    if (glyph < 0 || glyph >= ttf_num_glyphs(f))
        return;
    TTF_GLYPH *e = &f->glyphs[glyph];
    if (e->cached)
        return;

    FT_Face face = f->face;
    e->cached = 1;
    e->has_mono = 0;
    e->has_gray = 0;
    e->advance_x = 0;
    e->advance_y = 0;

    FT_Glyph g = NULL;
    if (FT_Load_Glyph(face, (FT_UInt)glyph, 0) != 0 || FT_Get_Glyph(face->glyph, &g) != 0 || !g)
        return; // a glyph FreeType cannot give stays blank and takes no room

    // A broken or hostile file can give a glyph a box of thousands of pixels, which would
    // take seconds and hundreds of megabytes to render and draw. Such a glyph stays blank
    // and keeps its advance.
    FT_BBox box;
    FT_Glyph_Get_CBox(g, FT_GLYPH_BBOX_PIXELS, &box);
    const long limit = MAX_GLYPH_EMS * (long)std::max(f->pixel_size, f->height) + 64;
    if (box.xMax - box.xMin <= limit && box.yMax - box.yMin <= limit) {
        make_bitmap(e, g, MONO);
        make_bitmap(e, g, GRAY);
    }
    e->advance_x = to_pixels(face->glyph->advance.x);
    e->advance_y = to_pixels(face->glyph->advance.y);
    FT_Done_Glyph(g);
}

const TTF_GLYPH *ttf_glyph_entry(TTF_FONT *f, int glyph) {
    if (glyph < 0 || glyph >= ttf_num_glyphs(f))
        return NULL;
    ttf_cache_glyph(f, glyph);
    return &f->glyphs[glyph];
}
