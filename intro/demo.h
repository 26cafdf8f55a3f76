// The attract demo: a short match of 3 to 6 computer-steered vorleks on a field of a
// bitmap's size, played on the shared players, food and bar_scale.
#pragma once

#include "game/vorlek.h"

struct BITMAP;

constexpr int DEMO_BODY_POINTS = 160; // points laid out by start_demo

extern int demo_num_players;
extern float demo_longest_length;

// The field of a demo drawn on a width x height bitmap: above its own status strip.
VorlekField demo_field(int width, int height);

// Sets all eight vorleks and the food up for a new demo on a width x height bitmap.
void start_demo(int width, int height);

// One frame on bmp, whose size is the one given to start_demo: the rules for each living
// demo vorlek, the bar scale, then the vorleks, the food and the status strip.
void step_demo(BITMAP *bmp, float dt);
