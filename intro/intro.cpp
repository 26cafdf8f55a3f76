#include "intro.h"

#include <allegro.h>

#include "cube.h"
#include "demo.h"
#include "game/config.h"
#include "game/countdown.h"
#include "game/fonts.h"
#include "game/frame.h"
#include "game/frame_clock.h"
#include "game/paths.h"
#include "game/platform.h"
#include "game/video.h"
#include "text/ttf.h"
#include "worm.h"

namespace {

constexpr double WORM_END = 7;
constexpr double WIPE_START = 8;
constexpr double WIPE_END = 17.5;
constexpr double GO_START = 16;
constexpr double DEMO_START = 17.5;
constexpr double DEMO_PERIOD = 0.85;

const char *const LINE_TEXT = "This stuff is under your dignity!";

const int SET_UP_REST_MS = 1000;
const int REST_STEP_MS = 10;

// rest(ms) in short steps, so that a quit request does not wait for its end.
void rest_unless_quit(int ms) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const int64_t end = now.QuadPart + frequency.QuadPart * ms / 1000;
    while (!quit_requested()) {
        QueryPerformanceCounter(&now);
        if (now.QuadPart >= end)
            return;
        // Whole milliseconds, rounded up, so that the last step does not spin.
        const int64_t left =
            ((end - now.QuadPart) * 1000 + frequency.QuadPart - 1) / frequency.QuadPart;
        rest(unsigned(left < REST_STEP_MS ? left : REST_STEP_MS));
    }
}

// The countdown texts over the centre line and the words that the triangle uncovers
// under it; lift is the text's distance above the centre line, its font's line height.
struct WipeStep {
    const char *text;
    const char *word;
    int font;
    int lift;
};

WipeStep wipe_step(int k) {
    static const char *const WORDS[COUNTDOWN_STEPS] = {"THIS", "IS", "THE", "BEST!", NULL};
    const int w = gfx_width;
    // Each text its font's line height above the line; "GO!!!", in a font twice as high,
    // centred on it.
    const int lifts[COUNTDOWN_STEPS] = {w / 50, w / 25, (2 * w) / 25, (4 * w) / 25, (4 * w) / 25};
    const int i = k >= 0 && k < COUNTDOWN_STEPS - 1 ? k : COUNTDOWN_STEPS - 1;
    return {COUNTDOWN_TEXTS[i].text, WORDS[i], COUNTDOWN_TEXTS[i].font, lifts[i]};
}

void draw_wipe(double t) {
    const int white = makecol(255, 255, 255);
    clear_to_color(back_buffer, white);
    const int k = (int)(t - WIPE_START) / 2;
    const WipeStep step = wipe_step(k);
    const int cx = SCREEN_W / 2;
    const int cy = SCREEN_H / 2;

    if (t >= GO_START) {
        // "GO!!!" flashes in quarter seconds.
        if ((16.25 < t && t < 16.5) || (16.75 < t && t < 17) || t > 17.25)
            ttf_textout_centre_ex(back_buffer, fonts[step.font], step.text, cx, cy - step.lift, 0,
                                  -1);
        return;
    }

    // A black triangle grows from the bottom-right corner across the step's two seconds.
    const double f = (9 + 2 * k) - t;
    triangle(back_buffer, (int)(SCREEN_W * f), SCREEN_H, SCREEN_W, SCREEN_H, SCREEN_W,
             (int)(SCREEN_H * f), 0);
    ttf_textout_centre_ex(back_buffer, fonts[step.font], step.text, cx, cy - step.lift, 0, -1);
    // White on white: the word shows only where the triangle lies under it.
    ttf_textout_centre_ex(back_buffer, fonts[step.font], step.word, cx, cy, white, -1);
}

void draw_line_text(double t) {
    int g;
    if (2 < t && t < 3)
        g = (int)((t - 2) * 255);
    else if (3 < t && t < WORM_END)
        g = 255;
    else
        return;
    ttf_textprintf_centre_ex(back_buffer, fonts[FONT_LABEL], gfx_width / 2,
                             gfx_height - 2 * ttf_get_font_height(fonts[FONT_LABEL]),
                             makecol(g, g, g), -1, LINE_TEXT);
}

} // namespace

void intro_overlay(BITMAP *bmp, int alpha, int colour) {
    // At 8 bits per pixel the blender would need a colour map, which the game never
    // builds: there the fades are left out.
    if (bitmap_color_depth(bmp) == 8)
        return;
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, alpha);
    rectfill(bmp, 0, 0, bmp->w, bmp->h, colour);
    drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
}

bool intro_exit_requested() {
    return quit_requested() || (key[KEY_ESC] && !first_run);
}

DemoRestarts demo_restart_times() {
    DemoRestarts r = {};
    for (float z = (float)DEMO_START; z < CUBE_PHASE_START && r.count < MAX_DEMO_RESTARTS;
         z = (float)(z + DEMO_PERIOD))
        r.times[r.count++] = z;
    return r;
}

void draw_intro_frame(double t, const IntroFonts &intro_fonts) {
    static const DemoRestarts restarts = demo_restart_times();
    const double ft = get_frame_time();

    // The first frame only places the worm; it is drawn from the next frame on.
    if (t == 0)
        init_intro_worm();
    else if (t < WORM_END)
        step_intro_worm((float)ft);

    if (t < 1) {
        intro_overlay(back_buffer, 255 - (int)(255 * t), 0);
    } else {
        draw_line_text(t);
        if (5 < t && t < WORM_END)
            intro_overlay(back_buffer, (int)((t - 5) * 127.5), 0);
        else if (WIPE_START < t && t < WIPE_END)
            draw_wipe(t);
    }

    // Every restart time that the clock passed since the last frame began.
    for (int i = 0; i < restarts.count; i++) {
        const double z = restarts.times[i];
        if (t - ft < z && z < t)
            start_demo(SCREEN_W, SCREEN_H);
    }
    if (DEMO_START < t && t < CUBE_PHASE_START)
        step_demo(back_buffer, (float)(ft * 120));

    cube_phase(t, intro_fonts);
}

void intro_frame(double &intro_time, const IntroFonts &intro_fonts) {
    frame_begin();
    draw_intro_frame(intro_time, intro_fonts);

    end_frame(SCREENSHOT_THEN_PRESENT, use_vsync);
    intro_time += get_frame_time();
}

bool open_intro_fonts(const char *path, IntroFonts &fonts) {
    fonts.face = ttf_load_font(path);
    fonts.credits = ttf_load_font(path);
    if (!fonts.face || !fonts.credits) {
        close_intro_fonts(fonts);
        return false;
    }
    ttf_set_font_height(fonts.face, 80);
    ttf_set_font_height(fonts.credits, 16);
    return true;
}

void close_intro_fonts(IntroFonts &fonts) {
    ttf_destroy_font(fonts.face);
    ttf_destroy_font(fonts.credits);
    fonts = {};
}

void play_intro() {
    double intro_time = 0;
    set_frame_time(0.25);

    for (BITMAP *&face : cube_textures) {
        face = create_bitmap(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);
        if (face)
            clear_bitmap(face);
    }
    rest_unless_quit(SET_UP_REST_MS);
    set_projection_viewport(0, 0, SCREEN_W, SCREEN_H);
    reset_cube_clock();

    char path[PATH_SIZE];
    font_file_path(path);
    // Kept for the whole run, like the face bitmaps.
    static IntroFonts intro_fonts;
    bool ready = open_intro_fonts(path, intro_fonts);
    for (BITMAP *face : cube_textures)
        ready = ready && face;
    if (!ready) {
        // Without its faces or fonts the sequence cannot be shown; the menus follow.
        for (BITMAP *&face : cube_textures) {
            destroy_bitmap(face);
            face = NULL;
        }
        close_intro_fonts(intro_fonts);
        return;
    }

    if (intro_exit_requested())
        return;
    do {
        intro_frame(intro_time, intro_fonts);
    } while (!intro_exit_requested());
}
