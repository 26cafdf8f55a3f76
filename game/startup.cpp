#include "startup.h"

#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../text/ttf.h"
#include "config.h"
#include "fonts.h"
#include "frame_clock.h"
#include "match.h"
#include "paths.h"
#include "platform.h"
#include "video.h"

// Without its font the game has no text at all: say which file is wanted and leave.
[[noreturn]] static void fail_without_font(const char *path) {
    destroy_fonts();
    destroy_back_buffer();
    remove_int(update_fps);
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    char text[PATH_SIZE + 64];
    snprintf(text, sizeof text, "Couldn't load the font file %s. The game will exit now.",
             path[0] ? path : FONT_FILE);
    platform_message(text);
    ttf_exit();
    allegro_exit();
    exit(EXIT_STARTUP_FAILED);
}

// allegro_init is a macro, which passes the library's version, so the platform layer gets
// this function to call it.
static int start_library() {
    return allegro_init();
}

void start_up() {
    srand(time(NULL));
    // Without a system driver (no display) no later library call is safe, so the
    // failure is reported once the configuration has had its say.
    bool library_ready = platform_start_library(start_library) == 0;
    ttf_init();
    load_config();
    if (!library_ready)
        fail_without_mode();
    platform_catch_close_button();
    install_keyboard();
    platform_hold_keys_through_repeat();
    install_mouse();
    install_timer();

    set_configured_mode();
    install_int_ex(update_fps, BPS_TO_TIMER(1));

    create_back_buffer();

    char path[PATH_SIZE];
    font_file_path(path);
    if (!load_fonts(path))
        fail_without_font(path);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    perf_frequency = double(frequency.QuadPart);

    start_match();
}

void shut_down() {
    destroy_back_buffer();
    remove_int(update_fps);
    destroy_fonts();
    ttf_exit();
    allegro_exit();
    exit(0);
}
