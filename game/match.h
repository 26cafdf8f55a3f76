// The match: set-up, countdown, the match loop, and the food and status-bar scale that
// the match shares with the intro's demos.
#pragma once

struct BITMAP;

extern int food_x;
extern int food_y;
extern float food_age;  // hundredths of a second since the food was placed; stops at 100
extern float bar_scale; // divides status-bar lengths; never below 1.0, never reset

// The food at (food_x, food_y) with its ring animation; advances food_age by frame time.
void draw_food(BITMAP *bmp);

// Draws the food as draw_food does, ageing it by age_step hundredths of a second.
void draw_food_aged(BITMAP *bmp, double age_step);

// One adjustment of bar_scale toward holding the longest bar at 1/2 to 5/8 of width.
void adjust_bar_scale(float longest, int width);

// The grey band at the bottom of back_buffer with the rows of the living vorleks.
void draw_status_area();

// One match frame's work without its timing and presentation: every living vorlek steps
// by dt (1/120 s units) and the bar scale adjusts; then the vorleks, the food and the
// status area are drawn into back_buffer.
void update_match(double dt);
void draw_match();

// Rebuilds all eight vorleks, places the food and sizes fonts 3 to 7 from gfx_width.
void start_match();

// One match: start_match, the six-second countdown, then the match loop until Escape.
void play_match();

// The countdown's text for time t (seconds): which text, font, grey level and top y.
// text is NULL when nothing is shown at t.
struct CountdownText {
    const char *text;
    int font;
    int grey;
    int top;
};
CountdownText countdown_text(float t);
