#include <allegro.h>

#include "cube.h"
#include "demo.h"
#include "game/config.h"
#include "game/frame_clock.h"
#include "game/video.h"
#include "intro.h"
#include "text/ttf.h"

namespace {

constexpr float CREDITS_SHOWN = 1152; // the credits page has fully faded in

struct CreditsLine {
    int y;
    int r, g, b;
    const char *text;
};

// Red to blue in steps of 51.
const CreditsLine CREDITS[] = {
    {184, 255, 0, 0, "Kelvorn was made by the Kelvorn developers"},
    {216, 204, 0, 51, "Thanks to everybody who likes it!"},
    {248, 153, 0, 102, "Also have a look at my other games"},
    {264, 102, 0, 153, "which you can get from"},
    {280, 51, 0, 204, "the place where you found Kelvorn"},
    {312, 0, 0, 255, "Press Escape to continue."},
};

void face_text(BITMAP *face, TTF_FONT *font, const char *text, int colour) {
    const int h = ttf_get_font_height(font);
    ttf_textprintf_centre_ex(face, font, CUBE_TEXTURE_SIZE / 2, CUBE_TEXTURE_SIZE / 2 - h / 2,
                             colour, -1, "%s", text);
}

void fill_all_faces(int colour) {
    for (BITMAP *face : cube_textures)
        clear_to_color(face, colour);
}

} // namespace

void draw_cube_faces(const IntroFonts &fonts) {
    const float t = cube_clock;
    const float dt = (float)(get_frame_time() * 120);
    const int white = makecol(255, 255, 255);

    // Each of the first rows covers the half turn in which its face looks toward the
    // viewer; the demo state is one, so only one face shows it at a time.
    if (0 < t && t < 64)
        step_demo(cube_textures[0], dt);
    if (0 < t && t < 128)
        face_text(cube_textures[3], fonts.face, "This", white);
    if (64 < t && t < 192)
        step_demo(cube_textures[1], dt);
    if (128 < t && t < 256)
        face_text(cube_textures[2], fonts.face, "is", white);
    if (192 < t && t < 320)
        step_demo(cube_textures[0], dt);
    if (256 < t && t < 384)
        face_text(cube_textures[3], fonts.face, "Kelvorn!", white);
    if (384 < t && t < 512) {
        const int v = 2 * (int)(t - 384);
        fill_all_faces(makecol(v, v, v));
    }
    if (512 < t && t < 960) {
        fill_all_faces(white);
        // The title darkens from white to black in the first 32 units.
        const int v = 255 - 8 * (int)(t - 512);
        const int title = t < 544 ? makecol(v, v, v) : 0;
        for (BITMAP *face : cube_textures)
            face_text(face, fonts.face, "Kelvorn", title);
    }

    BITMAP *last = cube_textures[4];
    if (960 < t && t < 1024) {
        clear_to_color(last, white);
        face_text(last, fonts.face, "Kelvorn", 0);
        intro_overlay(last, 4 * (int)(t - 960), white);
    }
    if (1024 < t && t < 1088)
        clear_to_color(last, white);
    if (t > 1088) {
        clear_to_color(last, white);
        for (const CreditsLine &line : CREDITS) {
            ttf_textprintf_centre_ex(last, fonts.credits, CUBE_TEXTURE_SIZE / 2, line.y,
                                     makecol(line.r, line.g, line.b), -1, "%s", line.text);
        }
        if (t < CREDITS_SHOWN)
            intro_overlay(last, 4 * (int)(CREDITS_SHOWN - t), white);
        else
            first_run = false; // from here on Escape leaves even a first run
    }
}

void cube_phase(double t, const IntroFonts &fonts) {
    const double ft = get_frame_time();
    if (t > CUBE_PHASE_START && t - ft < CUBE_PHASE_START)
        start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);

    // A fresh demo whenever the clock has just passed the moment a face takes it over.
    const double clock = cube_clock;
    const double last_advance = CUBE_CLOCK_RATE * ft;
    if ((clock > 0 && clock - last_advance < 0) || (clock > 64 && clock - last_advance < 64) ||
        (clock > 192 && clock - last_advance < 192))
        start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);

    if (t <= CUBE_PHASE_START)
        return;
    draw_cube_faces(fonts);
    clear_to_color(back_buffer, makecol(64, 64, 64));
    advance_cube_clock((float)ft);
    transform_cube();
    draw_cube(back_buffer);
    for (BITMAP *face : cube_textures)
        clear_bitmap(face);
}
