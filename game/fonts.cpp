#include "fonts.h"

#include <allegro.h>

#include "../text/ttf.h"
#include "paths.h"

TTF_FONT *fonts[NUM_FONTS];

const char *const FONT_FILE = "rezuzavi.ttf";

void font_file_path(char *path) {
    exe_file_path(path, FONT_FILE);
}

// A face that opens but whose outlines are cut off (a truncated file) would leave every
// text blank; it serves only if a word of the game's leaves ink.
static bool draws_text(TTF_FONT *f, BITMAP *scratch) {
    static const char *const PROBE = "Multiplayer";
    clear_bitmap(scratch);
    ttf_textout_ex(scratch, f, PROBE, 0, 0, makecol(255, 255, 255), -1);
    const int w = MIN(ttf_text_length(f, PROBE), scratch->w);
    const int h = MIN(ttf_get_font_height(f), scratch->h);
    bool ink = false;
    for (int y = 0; y < h && !ink; y++)
        for (int x = 0; x < w && !ink; x++)
            ink = getpixel(scratch, x, y) != 0;
    clear_bitmap(scratch);
    return ink;
}

bool load_fonts(const char *path, BITMAP *scratch) {
    bool usable = true;
    for (TTF_FONT *&f : fonts) {
        f = ttf_load_font(path);
        usable = usable && f;
    }
    if (usable) {
        usable = ttf_set_font_height(fonts[FONT_LABEL], 16) == 0 && usable;
        usable = ttf_set_font_height(fonts[FONT_HELP], 14) == 0 && usable;
        usable = ttf_set_font_height(fonts[FONT_TITLE], 32) == 0 && usable;
    }
    return usable && draws_text(fonts[FONT_LABEL], scratch);
}

void size_countdown_fonts(int width) {
    ttf_set_font_height(fonts[FONT_GET_READY], width / 50);
    ttf_set_font_height(fonts[FONT_THREE], width / 25);
    ttf_set_font_height(fonts[FONT_TWO], width * 64 / 800);
    ttf_set_font_height(fonts[FONT_ONE], width * 128 / 800);
    ttf_set_font_height(fonts[FONT_GO], width * 256 / 800);
}

void destroy_fonts() {
    for (TTF_FONT *&f : fonts) {
        ttf_destroy_font(f);
        f = NULL;
    }
}
