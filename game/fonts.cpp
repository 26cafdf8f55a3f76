#include "fonts.h"

#include <allegro.h>

#include "../text/ttf.h"
#include "paths.h"

TTF_FONT *fonts[NUM_FONTS];

const char *const FONT_FILE = "rezuzavi.ttf";

void font_file_path(char *path) {
    exe_file_path(path, FONT_FILE);
}

int text_ink_rows(TTF_FONT *font, const char *text) {
    const int h = ttf_get_font_height(font);
    const int w = ttf_text_length(font, text);
    if (h <= 0 || w <= 0)
        return 0;
    // Room for glyphs that reach beyond the line or the advance.
    BITMAP *scratch = create_bitmap(w + 2 * h, 2 * h);
    if (!scratch)
        return 0;
    clear_bitmap(scratch);
    ttf_textout_ex(scratch, font, text, h, 0, makecol(255, 255, 255), -1);
    int rows = 0;
    for (int y = scratch->h - 1; y >= 0 && rows == 0; y--) {
        for (int x = 0; x < scratch->w; x++) {
            if (getpixel(scratch, x, y) != 0) {
                rows = y + 1;
                break;
            }
        }
    }
    destroy_bitmap(scratch);
    return rows;
}

bool load_fonts(const char *path) {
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
    // A face that opens but whose outlines are cut off (a truncated file) would leave every
    // text blank; it serves only if a word of the game's leaves ink.
    return usable && text_ink_rows(fonts[FONT_LABEL], "Multiplayer") > 0;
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
