/*
 * Runs one frame of play on the shared players array. step_play moves each living slot below
 * field.slots, then rescales the bars from the longest living length. draw_play draws the living
 * slots, then the aged food, then the status band.
 */
#include "play.h"

#include <allegro.h>

#include "field.h"
#include "vorlek.h"

float step_play(double dt, const VorlekField &field, int bar_width) {
    for (int i = 0; i < field.slots; i++) {
        if (!players[i].dead)
            players[i].step(dt, field);
    }
    // Starts at 0, so with no living slot the bars are scaled for length 0 and 0 is returned.
    float longest = 0;
    for (int i = 0; i < field.slots; i++) {
        if (!players[i].dead && players[i].length > longest)
            longest = players[i].length;
    }
    adjust_bar_scale(longest, bar_width);
    return longest;
}

void draw_play(BITMAP *bmp, int width, int height, int slots, double food_age_step) {
    // Tested afresh: a vorlek that died in this frame's step is no longer drawn.
    for (int i = 0; i < slots; i++) {
        if (!players[i].dead)
            players[i].draw(bmp);
    }
    draw_food_aged(bmp, food_age_step);
    draw_play_status(bmp, width, height, slots);
}

void draw_play_status(BITMAP *bmp, int width, int height, int slots) {
    rectfill(bmp, 0, field_height(height, slots), width, height, makecol(128, 128, 128));
    for (int i = 0; i < slots; i++) {
        if (!players[i].dead)
            players[i].draw_status_row(bmp, status_row(height, slots, players[i].index));
    }
}
