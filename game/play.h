// A frame of play on a field, shared by the match loop and the intro's demos: both play
// on the shared players, food and bar_scale, each on its own field and picture.
#pragma once

struct BITMAP;
struct VorlekField;

// Steps each living slot below field.slots by dt (1/120 s units) on field, in slot
// order, then adjusts bar_scale for the longest living length and bar_width. Returns that
// length.
float step_play(double dt, const VorlekField &field, int bar_width);

// Draws onto bmp the living slots below slots, then the food aged by food_age_step, then
// the status area of a width x height picture.
void draw_play(BITMAP *bmp, int width, int height, int slots, double food_age_step);

// The status area of a width x height picture with one row per slot below slots: the grey
// band from the field's bottom edge to the picture's, and each living slot's row.
void draw_play_status(BITMAP *bmp, int width, int height, int slots);
