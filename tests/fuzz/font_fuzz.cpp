// Arbitrary bytes as a font: opening, sizing, measuring and both renderers on a small
// clipped bitmap never crash, leak or read outside the glyph cache.
#include <allegro.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "text/ttf.h"

namespace {

BITMAP *target;
int white, black;

// ASCII, accented letters, a currency sign, a CJK character, an emoji and a control
// character: most faces lack some of them.
const char *const TEXT =
    "Ag \xc3\xa9\xc3\x9f\xc3\x85 \xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80~\x01";

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "font_fuzz: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Memory bitmaps need the library but no display.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        fail("the game library did not start");
    set_color_depth(32);
    target = create_bitmap(64, 40);
    if (!target)
        fail("no bitmap");
    set_clip_rect(target, 2, 2, 57, 35);
    white = makecol(255, 255, 255);
    black = makecol(0, 0, 0);
    if (ttf_init() != 0)
        fail("FreeType did not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 24))
        return 0;
    TTF_FONT *f = ttf_load_font_from_memory(data, (int)size);
    if (!f)
        return 0;

    // One height picked by the input, a small and a large one.
    const int heights[] = {size > 0 ? data[size - 1] % 64 + 1 : 1, 13, 40};
    clear_to_color(target, black);
    for (int h : heights) {
        ttf_set_font_height(f, h);
        if (ttf_text_length(f, TEXT) < 0)
            fail("negative text length");
        ttf_textout_ex(target, f, TEXT, -3, 1, white, black);
        ttf_textout_aa_ex(target, f, TEXT, 4, 12, white, -1);
        ttf_textout_aa_ex(target, f, TEXT, 30, 25, white, black);
    }
    ttf_set_spacing(f, 3);
    ttf_text_length(f, TEXT);
    ttf_get_fixed_sizes(f);
    ttf_destroy_font(f);
    return 0;
}
