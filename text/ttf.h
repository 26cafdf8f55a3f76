// The TrueType text layer: fonts opened through FreeType, measured and drawn onto any
// bitmap of the game library. This is the layer's whole public interface; the records
// are its own and callers only hold pointers to them.
//
// Booleans follow the game library's: true is -1, false 0. Texts are 0-terminated in the
// library's current text encoding. Every function needs a valid font but
// ttf_destroy_font, which ignores NULL. Main thread only.
#pragma once

struct BITMAP;
typedef struct TTF_FONT TTF_FONT;

// Starts the layer once; returns FreeType's error code (0 on success, also when it was
// started already). Fonts can be opened only after it has succeeded.
int ttf_init();

// Ends the layer, and with it every face still open: destroy fonts before calling it.
void ttf_exit();

// Opens face 0 of a font file, or of a block of memory that the layer copies (the caller
// may free its block afterwards). NULL when the face cannot be opened.
TTF_FONT *ttf_load_font(const char *filename);
TTF_FONT *ttf_load_font_from_memory(const void *data, int size);
void ttf_destroy_font(TTF_FONT *f);

// Sets the line height in pixels: 0 on success, -1 when no pixel size serves (the font
// then stays as it was). A request for the current height changes nothing.
int ttf_set_font_height(TTF_FONT *f, int height);
int ttf_get_font_height(TTF_FONT *f);
int ttf_text_height(TTF_FONT *f);

// Extra pixels after every glyph that advances the pen, clamped to 0..4096.
void ttf_set_spacing(TTF_FONT *f, int spacing);
int ttf_get_spacing(TTF_FONT *f);

int ttf_is_scalable(TTF_FONT *f);
int ttf_is_fixed_size(TTF_FONT *f);
// -1 for a scalable face, else the number of bitmap strikes.
int ttf_get_num_fixed_sizes(TTF_FONT *f);
// The strike heights followed by -1 (only -1 for a scalable face); owned by the font.
int *ttf_get_fixed_sizes(TTF_FONT *f);

// Width of s in pixels.
int ttf_text_length(TTF_FONT *f, const char *s);

// Background of the members without a bg argument (0 at start; negative for none).
// Returns the value it replaces.
int ttf_set_default_bg(int bg);

// Drawing: y is the top of the line; x its left edge, its centre (_centre) or its right
// end (_right). _aa draws antialiased, else 1-bit. bg is a packed colour, negative for no
// background; without _ex the default background is used.
#define TTF_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))

void ttf_textout_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color, int bg);
void ttf_textout(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);
void ttf_textout_centre_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                           int bg);
void ttf_textout_centre(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);
void ttf_textout_right_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color, int bg);
void ttf_textout_right(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);

void ttf_textout_aa_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color, int bg);
void ttf_textout_aa(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);
void ttf_textout_aa_centre_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                              int bg);
void ttf_textout_aa_centre(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);
void ttf_textout_aa_right_ex(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color,
                             int bg);
void ttf_textout_aa_right(BITMAP *bmp, TTF_FONT *f, const char *s, int x, int y, int color);

void ttf_textprintf(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...)
    TTF_PRINTF(6);
void ttf_textprintf_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg, const char *fmt,
                       ...) TTF_PRINTF(7);
void ttf_textprintf_centre(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...)
    TTF_PRINTF(6);
void ttf_textprintf_centre_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                              const char *fmt, ...) TTF_PRINTF(7);
void ttf_textprintf_right(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...)
    TTF_PRINTF(6);
void ttf_textprintf_right_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                             const char *fmt, ...) TTF_PRINTF(7);

void ttf_textprintf_aa(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt, ...)
    TTF_PRINTF(6);
void ttf_textprintf_aa_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                          const char *fmt, ...) TTF_PRINTF(7);
void ttf_textprintf_aa_centre(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt,
                              ...) TTF_PRINTF(6);
void ttf_textprintf_aa_centre_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                                 const char *fmt, ...) TTF_PRINTF(7);
void ttf_textprintf_aa_right(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, const char *fmt,
                             ...) TTF_PRINTF(6);
void ttf_textprintf_aa_right_ex(BITMAP *bmp, TTF_FONT *f, int x, int y, int color, int bg,
                                const char *fmt, ...) TTF_PRINTF(7);

#undef TTF_PRINTF
