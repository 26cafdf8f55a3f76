#include "match.h"

#include <allegro.h>
#include <new>
#include <stdlib.h>

#include "../text/ttf.h"
#include "config.h"
#include "game.h"
#include "timing.h"
#include "vorlek.h"

int food_x;
int food_y;
float food_age;
float bar_scale = 1.0f;

static const float COUNTDOWN_SECONDS = 6.0f;
static float countdown_time;

void draw_food_aged(BITMAP *bmp, double age_step) {
    const int white = makecol(255, 255, 255);
    if (food_age >= 100) {
        circlefill(bmp, food_x, food_y, 3, white);
        return;
    }
    // A ring that grows, turns green and fades out while the dot in its middle swells.
    // The blender serves only true-colour bitmaps; a palette picture gets a plain ring.
    int a = int(food_age * 2.55);
    const bool translucent = bitmap_color_depth(bmp) > 8;
    if (translucent) {
        drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
        set_trans_blender(0, 0, 0, 255 - a);
    }
    circle(bmp, food_x, food_y, int(food_age), makecol(255 - a, 255, 255 - a));
    if (translucent)
        drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    circlefill(bmp, food_x, food_y, food_age > 25 ? 3 : int(food_age * 0.12), white);
    food_age = float(food_age + age_step);
}

void draw_food(BITMAP *bmp) {
    draw_food_aged(bmp, get_frame_time() * 100);
}

void adjust_bar_scale(float longest, int width) {
    const int shorter_above = (5 * width) >> 3;
    const int longer_below = width >> 1;
    const double m = longest;

    double k = bar_scale;
    if (m / int(k) > shorter_above)
        bar_scale = float(k + (m / k - shorter_above) * 0.0001);

    k = bar_scale;
    if (k > 1.0 && m / int(k) < longer_below) {
        float lowered = float(k - (longer_below - m / k) * 0.00001);
        bar_scale = lowered >= 1.0f ? lowered : 1.0f;
    }
}

void draw_status_area() {
    rectfill(back_buffer, 0, SCREEN_H - STATUS_ROW_HEIGHT * num_players - 5, SCREEN_W, SCREEN_H,
             makecol(128, 128, 128));
    for (int i = 0; i < num_players; i++) {
        if (!players[i].dead)
            players[i].draw_status(back_buffer);
    }
}

void start_match() {
    // Built in place: a record holds half a megabyte of points.
    for (int i = 0; i < MAX_PLAYERS; i++)
        new (&players[i]) Vorlek(i);

    const VorlekField field = match_field();
    food_x = random_below(field.width);
    food_y = random_below(field.height);
    food_age = 0;

    ttf_set_font_height(fonts[3], gfx_width / 50);
    ttf_set_font_height(fonts[4], gfx_width / 25);
    ttf_set_font_height(fonts[5], gfx_width * 64 / 800);
    ttf_set_font_height(fonts[6], gfx_width * 128 / 800);
    ttf_set_font_height(fonts[7], gfx_width * 256 / 800);
}

CountdownText countdown_text(float t) {
    const int w = gfx_width;
    const int middle = SCREEN_H / 2;
    switch (int(t)) {
    case 0:
        return {"Get ready...", 3, int((1 - double(t)) * 255), middle - w / 100};
    case 2:
        return {"3...", 4, int((3 - double(t)) * 255), middle - w / 50};
    case 3:
        return {"2...", 5, int((4 - double(t)) * 255), middle - w / 25};
    case 4:
        return {"1...", 6, int((5 - double(t)) * 255), middle - (2 * w) / 25};
    case 5:
        // "GO!!!" blinks in fifths of a second.
        if (int(double(t) * 5) % 2 == 1)
            return {"GO!!!", 7, 255, middle - (4 * w) / 25};
        return {NULL, 7, 255, 0};
    default:
        return {NULL, 0, 0, 0};
    }
}

static void countdown_frame() {
    frame_begin();

    const double t = countdown_time;
    if (num_players > 0) {
        // One grey that fades from white to black over the six seconds.
        const int red_blue = int((6 - t) * 255 / 6);
        const int green = int((6 - t) * 42.5);
        const int label = makecol(red_blue, green, red_blue);
        for (int i = 0; i < num_players; i++) {
            players[i].draw(back_buffer);
            ttf_textprintf_centre_ex(back_buffer, fonts[0], int(players[i].x[0]),
                                     int(players[i].y[0]) - 10, label, -1, "Player %d", i + 1);
        }
    }
    CountdownText text = countdown_text(countdown_time);
    if (text.text) {
        ttf_textout_centre_ex(back_buffer, fonts[text.font], text.text, SCREEN_W / 2, text.top,
                              makecol(text.grey, text.grey, text.grey), -1);
    }
    draw_status_area();
    draw_fps_text("FPS: %.2f");

    // The countdown saves the frame as drawn and never waits for the retrace.
    end_frame(SCREENSHOT_THEN_PRESENT, false);
    countdown_time = float(countdown_time + get_frame_time());
}

void update_match(double dt) {
    for (int i = 0; i < num_players; i++) {
        if (!players[i].dead)
            players[i].update(dt);
    }
    float longest_length = 0;
    for (int i = 0; i < num_players; i++) {
        if (!players[i].dead && players[i].length > longest_length)
            longest_length = players[i].length;
    }
    adjust_bar_scale(longest_length, SCREEN_W);
}

void draw_match() {
    for (int i = 0; i < num_players; i++) {
        if (!players[i].dead)
            players[i].draw(back_buffer);
    }
    draw_food(back_buffer);
    draw_status_area();
}

static void match_frame() {
    frame_begin();
    update_match(get_frame_time() * 120);
    draw_match();
    draw_fps_text("FPS: %.2f");

    // Saved after presenting: at filter levels 2 to 4 the picture holds the in-place passes.
    end_frame(PRESENT_THEN_SCREENSHOT, use_vsync);
}

void play_match() {
    countdown_time = 0;
    start_match();
    do {
        countdown_frame();
    } while (countdown_time < COUNTDOWN_SECONDS);

    while (!key[KEY_ESC])
        match_frame();
}
