// Measuring and drawing strings from a font's glyph cache: the 1-bit and the antialiased
// renderer, and the aligned, default-background and printf-style members around them.
#include "text/ttf_private.h"

#include <allegro.h>

#include <cstdarg>

// The background every member without an _ex suffix passes on. A negative value means no fill, and
// in the antialiased renderer it also means blending over the pixels already there. It starts at
// 0, so those members fill behind the text with colour 0 until it is changed.
int ttf_default_bg = 0;

namespace {

// Formatted text longer than this is cut by uvszprintf to fit the buffer.
constexpr int FORMAT_BUFFER_SIZE = 512;

// A glyph index with no cache entry is drawn as nothing and takes no room.
const TTF_GLYPH *entry_of_char(TTF_FONT *f, int c) {
    // ttf_glyph_entry fills the cache entry the first time a glyph is used, so measuring or
    // drawing a string renders any glyphs it has not met before.
    return ttf_glyph_entry(f, ttf_glyph_index(f, c));
}

bool rejected(BITMAP *bmp, TTF_FONT *f, int x, int y) {
    // A string is skipped only when its whole line box lies above the clip top, below the clip
    // bottom, or starts right of the clip's right edge. With height 16 and ct 0, y = -16 still
    // draws (0 < 0 is false), while y = -17 is rejected. The left edge is not tested, since later
    // glyphs can move into view.
    return y + f->height < bmp->ct || bmp->cb < y || bmp->cr < x;
}

void fill_background(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int bg) {
    int w = ttf_text_length(f, s);
    // The box spans the measured advances only, so ink that overhangs the last advance is not
    // covered.
    rectfill(bmp, x, y, x + w - 1, y + f->height - 1, bg);
}

void build_ramp(int *ramp, int color, int bg) {
    int rf = getr(color), gf = getg(color), bf = getb(color);
    int rb = getr(bg), gb = getg(bg), bb = getb(bg);
    // The +1 lets the top of the ramp reach a brighter text colour exactly.
    int sr = rf != rb ? rf - rb + 1 : 0;
    int sg = gf != gb ? gf - gb + 1 : 0;
    int sb = bf != bb ? bf - bb + 1 : 0;
    // Each channel starts at bg*256, so ramp[0] is the background exactly and equal channels never
    // move. With background red 0 and text red 255, the step is 256 and ramp[255] gives
    // (255*256)>>8 = 255.
    for (int i = 0; i < 256; i++)
        ramp[i] =
            makecol((rb * 256 + i * sr) >> 8, (gb * 256 + i * sg) >> 8, (bb * 256 + i * sb) >> 8);
}

void advance_pen(TTF_FONT *f, const TTF_GLYPH *e, int &px, int &py) {
    // A zero advance adds no spacing either, so spacing only separates glyphs that move the pen.
    if (e->advance_x != 0)
        px += e->advance_x + f->spacing;
    if (e->advance_y != 0)
        py += e->advance_y + f->spacing;
}

} // namespace

int ttf_text_length(TTF_FONT *f, const char *s) {
    int width = 0;
    // ugetxc reads the next character in the current Allegro text encoding and returns 0 at the
    // terminator. Only horizontal advances count: three glyphs advancing 7 each with spacing 1
    // measure 24.
    for (int c = ugetxc(&s); c != 0; c = ugetxc(&s)) {
        const TTF_GLYPH *e = entry_of_char(f, c);
        if (e && e->advance_x != 0)
            width += e->advance_x + f->spacing;
    }
    return width;
}

int ttf_set_default_bg(int bg) {
    // The old value is returned so a caller can restore it afterwards.
    int old = ttf_default_bg;
    ttf_default_bg = bg;
    return old;
}

void ttf_textout_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color, int bg) {
    if (rejected(bmp, f, x, y))
        return;
    // The fill comes first so the glyphs are drawn on top of it.
    if (bg >= 0)
        fill_background(bmp, f, s, x, y, bg);

    acquire_bitmap(bmp);
    int px = x, py = y;
    // The loop ends as soon as the pen starts right of the clip's right edge. acquire_bitmap above
    // and release_bitmap below bracket every putpixel.
    for (int c = ugetxc(&s); c != 0 && bmp->cr >= px; c = ugetxc(&s)) {
        const TTF_GLYPH *e = entry_of_char(f, c);
        if (!e)
            continue;
        // An entry without a 1-bit bitmap draws nothing but still moves the pen.
        if (e->has_mono && e->mono_pixels) {
            const unsigned char *src = e->mono_pixels;
            int left = px + e->mono_left;
            // py is the top of the line, and f->ascent brings it down to the baseline. mono_top
            // counts rows above the baseline, so with ascent 12 and mono_top 9 the first row lands
            // 3 pixels below y.
            int top = py + f->ascent - e->mono_top;
            // Only ink pixels are written, so without a fill the existing pixels show through.
            // putpixel clips each pixel to the bitmap's clip rectangle.
            for (int r = 0; r < e->mono_rows; r++)
                for (int k = 0; k < e->mono_width; k++, src++)
                    if (*src)
                        putpixel(bmp, left + k, top + r, color);
        }
        advance_pen(f, e, px, py);
    }
    release_bitmap(bmp);
}

void ttf_textout_aa_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color, int bg) {
    if (rejected(bmp, f, x, y))
        return;
    // The ramp is filled only when bg >= 0, which is also the only case that reads it.
    int ramp[256];
    if (bg >= 0) {
        fill_background(bmp, f, s, x, y, bg);
        build_ramp(ramp, color, bg);
    }

    acquire_bitmap(bmp);
    int px = x, py = y;
    for (int c = ugetxc(&s); c != 0 && bmp->cr >= px; c = ugetxc(&s)) {
        const TTF_GLYPH *e = entry_of_char(f, c);
        if (!e)
            continue;
        if (e->has_gray && e->gray_pixels) {
            const unsigned char *src = e->gray_pixels;
            int left = px + e->gray_left;
            int top = py + f->ascent - e->gray_top;
            for (int r = 0; r < e->gray_rows; r++) {
                for (int k = 0; k < e->gray_width; k++, src++) {
                    int v = *src;
                    if (v == 0)
                        continue;
                    // With a background, coverage v picks a precomputed opaque colour, so no
                    // blending state is touched.
                    if (bg >= 0) {
                        putpixel(bmp, left + k, top + r, ramp[v]);
                        continue;
                    }
                    // Without a background, full coverage is drawn solid, and partial coverage is
                    // blended at alpha v. Drawing mode is global Allegro state, so it is set again
                    // for every pixel.
                    if (v == 255) {
                        solid_mode();
                    } else {
                        drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
                        set_trans_blender(0, 0, 0, v);
                    }
                    putpixel(bmp, left + k, top + r, color);
                }
            }
        }
        advance_pen(f, e, px, py);
    }
    release_bitmap(bmp);
    // Only the blending path changes the drawing mode, so only that path resets it. Without this,
    // later Allegro drawing would stay translucent.
    if (bg < 0)
        solid_mode();
}

void ttf_textout(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    // Here and in every other non-_ex member, ttf_default_bg is read at call time, so a later
    // ttf_set_default_bg affects all of them.
    ttf_textout_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

void ttf_textout_centre_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                           int bg) {
    // The half width uses integer division: a length of 25 shifts the text left by 12, so it spans
    // x-12 to x+12.
    ttf_textout_ex(bmp, f, s, x - ttf_text_length(f, s) / 2, y, color, bg);
}

void ttf_textout_centre(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    ttf_textout_centre_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

void ttf_textout_right_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                          int bg) {
    // The text spans x-w to x-1, so it ends just left of x.
    ttf_textout_ex(bmp, f, s, x - ttf_text_length(f, s), y, color, bg);
}

void ttf_textout_right(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    ttf_textout_right_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

void ttf_textout_aa(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    ttf_textout_aa_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

void ttf_textout_aa_centre_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                              int bg) {
    ttf_textout_aa_ex(bmp, f, s, x - ttf_text_length(f, s) / 2, y, color, bg);
}

void ttf_textout_aa_centre(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    ttf_textout_aa_centre_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

void ttf_textout_aa_right_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                             int bg) {
    ttf_textout_aa_ex(bmp, f, s, x - ttf_text_length(f, s), y, color, bg);
}

void ttf_textout_aa_right(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color) {
    ttf_textout_aa_right_ex(bmp, f, s, x, y, color, ttf_default_bg);
}

// Each printf-style member formats into its own buffer, then draws it as the textout
// member of the same name would.
#define TTF_FORMAT(fmt)                                                                            \
    char buf[FORMAT_BUFFER_SIZE];                                                                  \
    va_list args;                                                                                  \
    va_start(args, fmt);                                                                           \
    uvszprintf(buf, sizeof(buf), fmt, args);                                                       \
    va_end(args)

void ttf_textprintf(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...) {
    // TTF_FORMAT declares buf and args in the caller's scope. It can therefore run only once per
    // function, and fmt must be the last named parameter for va_start.
    TTF_FORMAT(fmt);
    ttf_textout_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg, const char *fmt,
                       ...) {
    TTF_FORMAT(fmt);
    ttf_textout_ex(bmp, f, buf, x, y, color, bg);
}

void ttf_textprintf_centre(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt,
                           ...) {
    TTF_FORMAT(fmt);
    ttf_textout_centre_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_centre_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                              const char *fmt, ...) {
    TTF_FORMAT(fmt);
    ttf_textout_centre_ex(bmp, f, buf, x, y, color, bg);
}

void ttf_textprintf_right(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...) {
    TTF_FORMAT(fmt);
    ttf_textout_right_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_right_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                             const char *fmt, ...) {
    TTF_FORMAT(fmt);
    ttf_textout_right_ex(bmp, f, buf, x, y, color, bg);
}

void ttf_textprintf_aa(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...) {
    TTF_FORMAT(fmt);
    // With the initial default background of 0, this blends toward colour 0 through the ramp
    // rather than over the pixels already on the bitmap.
    ttf_textout_aa_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_aa_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                          const char *fmt, ...) {
    TTF_FORMAT(fmt);
    ttf_textout_aa_ex(bmp, f, buf, x, y, color, bg);
}

void ttf_textprintf_aa_centre(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt,
                              ...) {
    TTF_FORMAT(fmt);
    ttf_textout_aa_centre_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_aa_centre_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                                 const char *fmt, ...) {
    TTF_FORMAT(fmt);
    ttf_textout_aa_centre_ex(bmp, f, buf, x, y, color, bg);
}

void ttf_textprintf_aa_right(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt,
                             ...) {
    TTF_FORMAT(fmt);
    ttf_textout_aa_right_ex(bmp, f, buf, x, y, color, ttf_default_bg);
}

void ttf_textprintf_aa_right_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                                const char *fmt, ...) {
    TTF_FORMAT(fmt);
    // buf lives on this function's stack and is only read during the call, so nothing refers to it
    // once drawing returns.
    ttf_textout_aa_right_ex(bmp, f, buf, x, y, color, bg);
}
