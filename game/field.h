// The playing field that the match and the intro's demos share: its geometry above the
// status rows, the one food item, and the scale of the status bars.
#pragma once

struct BITMAP;

constexpr int STATUS_ROW_HEIGHT = 15; // pixels per status row at the bottom of a picture
constexpr int STATUS_MARGIN = 5;      // grey pixels between the field and the first row

// The height of the field on a picture height pixels high whose bottom holds one status
// row per slot; the status area starts at this y. The match's picture is the screen with
// num_players rows, a demo's its own bitmap with demo_num_players rows.
constexpr int field_height(int height, int slots) {
    return height - STATUS_ROW_HEIGHT * slots - STATUS_MARGIN;
}

// The top of slot i's status row on that picture; slot 0's row is the highest.
constexpr int status_row(int height, int slots, int i) {
    return height - (slots - i) * STATUS_ROW_HEIGHT;
}

// rand() % n, drawing one value whatever n is; 0 for a field with no room (a screen too
// low for its status area), where the remainder would divide by zero. Every random place
// on a field comes from it: a vorlek's head, the food.
int random_below(int n);

extern int food_x;
extern int food_y;
extern float food_age;  // hundredths of a second since the food was placed; stops at 100
extern float bar_scale; // divides status-bar lengths; never below 1.0, never reset

constexpr double FOOD_AGE_PER_SECOND = 100; // food_age's units

// Places the food at random on a width x height field (x drawn first) with age 0. Called
// by the match set-up, by a vorlek that eats it, and by a demo's set-up.
void place_food(int width, int height);

// The food at (food_x, food_y) with its ring animation, ageing it by age_step hundredths
// of a second while the animation runs.
void draw_food_aged(BITMAP *bmp, double age_step);

// The same, aged by the last frame's duration: the match's food.
void draw_food(BITMAP *bmp);

// One adjustment of bar_scale toward holding the longest bar at 1/2 to 5/8 of width; once
// per match frame and once per demo frame.
void adjust_bar_scale(float longest, int width);
