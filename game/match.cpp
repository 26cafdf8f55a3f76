#include "match.h"

#include <allegro.h>
#include <new>

#include "../text/ttf.h"
#include "config.h"
#include "countdown.h"
#include "field.h"
#include "fonts.h"
#include "frame.h"
#include "frame_clock.h"
#include "platform.h"
#include "play.h"
#include "video.h"
#include "vorlek.h"

static const float COUNTDOWN_SECONDS = 6.0f;
float countdown_time;

void draw_status_area() {
    draw_play_status(back_buffer, SCREEN_W, SCREEN_H, num_players);
}

void start_match() {
    // Built in place: a record holds half a megabyte of points.
    for (int i = 0; i < MAX_PLAYERS; i++)
        new (&players[i]) Vorlek(i);

    const VorlekField field = match_field();
    place_food(field.width, field.height);

    size_countdown_fonts(gfx_width);
}

CountdownText countdown_text(float t) {
    const int w = gfx_width;
    const int middle = SCREEN_H / 2;
    // Text k, lift pixels above the middle, fading from white to black until second end.
    auto fading = [&](int k, int end, int lift) -> CountdownText {
        const CountdownStep &step = COUNTDOWN_TEXTS[k];
        return {step.text, step.font, int((end - double(t)) * 255), middle - lift};
    };
    const CountdownStep &go = COUNTDOWN_TEXTS[COUNTDOWN_STEPS - 1];
    switch (int(t)) {
    case 0:
        return fading(0, 1, w / 100);
    case 2:
        return fading(1, 3, w / 50);
    case 3:
        return fading(2, 4, w / 25);
    case 4:
        return fading(3, 5, (2 * w) / 25);
    case 5:
        // "GO!!!" blinks in fifths of a second.
        if (int(double(t) * 5) % 2 == 1)
            return {go.text, go.font, 255, middle - (4 * w) / 25};
        return {NULL, go.font, 255, 0};
    default:
        return {NULL, 0, 0, 0};
    }
}

void countdown_frame() {
    frame_begin();

    const double t = countdown_time;
    if (num_players > 0) {
        // One grey that fades from white to black over the six seconds.
        const int red_blue = int((6 - t) * 255 / 6);
        const int green = int((6 - t) * 42.5);
        const int label = makecol(red_blue, green, red_blue);
        for (int i = 0; i < num_players; i++) {
            players[i].draw(back_buffer);
            ttf_textprintf_centre_ex(back_buffer, fonts[FONT_LABEL], int(players[i].x[0]),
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
    step_play(dt, match_field(), SCREEN_W);
}

void draw_match() {
    draw_play(back_buffer, SCREEN_W, SCREEN_H, num_players, get_frame_time() * FOOD_AGE_PER_SECOND);
}

void match_frame() {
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
    } while (countdown_time < COUNTDOWN_SECONDS && !quit_requested());

    while (!key[KEY_ESC] && !quit_requested())
        match_frame();
}
