/*
 * Sets graphics modes and keeps back_buffer at the screen's size. Each mode change calls
 * set_color_depth before set_gfx_mode. A refused start-up or restore mode falls back to 800x600 at
 * decreasing depths; when that fails too, the process ends through fail_without_mode. set_mode and
 * set_fallback_mode write gfx_width, gfx_height and gfx_depth only after the display accepted the
 * mode.
 */
#include "video.h"

#include <allegro.h>
#include <stdlib.h>

#include "config.h"
#include "platform.h"

BITMAP *back_buffer;

static const char *const NO_MODE_MESSAGE =
    "Couldn't set the graphics mode. The game will exit now.";

void fail_without_mode() {
    platform_message(NO_MODE_MESSAGE);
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
            // get_color_depth gives the depth just tried, for example 16 when 32 and 24 were
            // refused.
            gfx_depth = get_color_depth();
            return true;
        }
    }
    return false;
}

void set_configured_mode() {
    set_color_depth(gfx_depth);
    if (set_gfx_mode(platform_mode_driver(gfx_card), gfx_width, gfx_height, 0, 0) == 0)
        return;
    if (!set_fallback_mode())
        fail_without_mode();
}

void restore_screen(int driver, int width, int height, int depth) {
    set_color_depth(depth);
    if (set_gfx_mode(driver, width, height, 0, 0) != 0 && !set_fallback_mode())
        fail_without_mode();
}

// Through the configured driver; the settings record the mode once it is set.
static bool set_mode(int width, int height, int depth) {
    set_color_depth(depth);
    if (set_gfx_mode(platform_mode_driver(gfx_card), width, height, 0, 0) != 0)
        return false;
    gfx_width = width;
    gfx_height = height;
    gfx_depth = depth;
    return true;
}

bool switch_mode(int width, int height, int depth) {
    // The current driver, size and depth are captured before set_mode, so that restore_screen can
    // bring back exactly this mode.
    const int previous_driver = gfx_driver->id;
    const int previous_width = SCREEN_W;
    const int previous_height = SCREEN_H;
    const int previous_depth = bitmap_color_depth(screen);

    if (set_mode(width, height, depth))
        return true;
    // A refused mode leaves no screen at all.
    restore_screen(previous_driver, previous_width, previous_height, previous_depth);
    return false;
}

bool use_mode(int width, int height, int depth) {
    // gfx_depth is compared too, so a matching screen whose settings name another depth is still
    // set anew and recorded.
    const bool screen_in_mode = screen && SCREEN_W == width && SCREEN_H == height &&
                                bitmap_color_depth(screen) == depth && gfx_depth == depth;
    if (screen_in_mode && back_buffer && back_buffer->w == width && back_buffer->h == height &&
        bitmap_color_depth(back_buffer) == depth)
        return true;
    // back_buffer goes before the mode changes, so a refusal leaves neither it nor a screen.
    destroy_back_buffer();
    if (!set_mode(width, height, depth))
        return false;
    create_back_buffer();
    return true;
}

void create_back_buffer() {
    back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!back_buffer)
        fail_without_mode();
    clear_bitmap(back_buffer);
}

void destroy_back_buffer() {
    destroy_bitmap(back_buffer);
    back_buffer = NULL;
}
