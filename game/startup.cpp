#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../text/ttf.h"
#include "config.h"
#include "game.h"
#include "match.h"
#include "paths.h"
#include "platform.h"
#include "present.h"
#include "timing.h"

BITMAP *back_buffer;
TTF_FONT *fonts[NUM_FONTS];

static const char *const FONT_FILE = "rezuzavi.ttf";
static const char *const NO_MODE_MESSAGE =
    "Couldn't set the graphics mode. The game will exit now.";

void fail_without_mode() {
    allegro_message("%s", NO_MODE_MESSAGE);
    exit(EXIT_STARTUP_FAILED);
}

bool set_fallback_mode() {
    static const int FALLBACK_DEPTHS[] = {32, 24, 16, 15};
    for (int depth : FALLBACK_DEPTHS) {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT, 800, 600, 0, 0) == 0) {
            // gfx_card keeps the configured driver.
            gfx_width = 800;
            gfx_height = 600;
            gfx_depth = get_color_depth();
            return true;
        }
    }
    return false;
}

// The configured mode, else the fallbacks.
static void set_mode() {
    set_color_depth(gfx_depth);
    if (set_gfx_mode(platform_mode_driver(gfx_card), gfx_width, gfx_height, 0, 0) == 0)
        return;
    if (!set_fallback_mode())
        fail_without_mode();
}

// Without its font the game has no text at all: say which file is wanted and leave.
[[noreturn]] static void fail_without_font(const char *path) {
    for (TTF_FONT *&f : fonts) {
        ttf_destroy_font(f);
        f = NULL;
    }
    destroy_bitmap(back_buffer);
    back_buffer = NULL;
    remove_int(update_fps);
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("Couldn't load the font file %s. The game will exit now.", path);
    ttf_exit();
    allegro_exit();
    exit(EXIT_STARTUP_FAILED);
}

// A face that opens but whose outlines are cut off (a truncated file) would leave every
// text blank; it serves only if a word of the game's leaves ink.
static bool draws_text(TTF_FONT *f) {
    static const char *const PROBE = "Multiplayer";
    clear_bitmap(back_buffer);
    ttf_textout_ex(back_buffer, f, PROBE, 0, 0, makecol(255, 255, 255), -1);
    const int w = MIN(ttf_text_length(f, PROBE), back_buffer->w);
    const int h = MIN(ttf_get_font_height(f), back_buffer->h);
    bool ink = false;
    for (int y = 0; y < h && !ink; y++)
        for (int x = 0; x < w && !ink; x++)
            ink = getpixel(back_buffer, x, y) != 0;
    clear_bitmap(back_buffer);
    return ink;
}

static void load_fonts() {
    char path[PATH_SIZE];
    exe_file_path(path, FONT_FILE);
    bool usable = true;
    for (TTF_FONT *&f : fonts) {
        f = ttf_load_font(path);
        usable = usable && f;
    }
    if (usable) {
        static const int HEIGHTS[] = {16, 14, 32};
        for (int i = 0; i < 3; i++)
            usable = ttf_set_font_height(fonts[i], HEIGHTS[i]) == 0 && usable;
    }
    usable = usable && draws_text(fonts[0]);
    if (!usable)
        fail_without_font(path);
}

// A loaded X server has been seen to refuse a new client for a moment, so a display that
// is named gets a few tries before the game gives up on it.
static bool start_library() {
    const int tries = getenv("DISPLAY") ? 5 : 1;
    for (int i = 0; i < tries; i++) {
        if (allegro_init() == 0)
            return true;
        if (i + 1 < tries)
            platform_sleep_ms(200);
    }
    return false;
}

void start_up() {
    srand(time(NULL));
    // Without a system driver (no display) no later library call is safe, so the
    // failure is reported once the configuration has had its say.
    bool library_ready = start_library();
    ttf_init();
    load_config();
    if (!library_ready)
        fail_without_mode();
    install_keyboard();
    install_mouse();
    install_timer();

    set_mode();
    // The antialias filter's code for this processor, or the one KELVORN_SIMD names.
    choose_filter_path();
    install_int_ex(update_fps, BPS_TO_TIMER(1));

    back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!back_buffer)
        fail_without_mode();
    clear_bitmap(back_buffer);

    load_fonts();

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    perf_frequency = double(frequency.QuadPart);

    start_match();
}

void shut_down() {
    destroy_bitmap(back_buffer);
    back_buffer = NULL;
    remove_int(update_fps);
    for (TTF_FONT *&f : fonts) {
        ttf_destroy_font(f);
        f = NULL;
    }
    ttf_exit();
    allegro_exit();
    exit(0);
}
