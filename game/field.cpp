/*
 * Holds the one food item and the status-bar scale as globals that the match and the demos share.
 * place_food sets the food, draw_food_aged draws and ages it, and adjust_bar_scale nudges the
 * scale once a frame.
 */
#include "field.h"

#include <allegro.h>
#include <stdlib.h>

#include "frame_clock.h"

int food_x;
int food_y;
float food_age;
float bar_scale = 1.0f;

int random_below(int n) {
    const int r = rand();
    return n > 0 ? r % n : 0;
}

void place_food(int width, int height) {
    food_x = random_below(width);
    food_y = random_below(height);
    food_age = 0;
}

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
    // The dot grows from radius 0 to radius 3 by age 25, then stays at 3.
    circlefill(bmp, food_x, food_y, food_age > 25 ? 3 : int(food_age * 0.12), white);
    food_age = float(food_age + age_step);
}

void draw_food(BITMAP *bmp) {
    draw_food_aged(bmp, get_frame_time() * FOOD_AGE_PER_SECOND);
}

void adjust_bar_scale(float longest, int width) {
    const int shorter_above = (5 * width) >> 3;
    const int longer_below = width >> 1;
    const double m = longest;

    double k = bar_scale;
    // The test divides by the truncated scale, the step by the scale itself. Width 800 gives
    // limits of 500 and 400, and a longest bar of 600 at scale 1.0 gives 600 > 500, so the scale
    // rises by 100 * 0.0001 to 1.01.
    if (m / int(k) > shorter_above)
        bar_scale = float(k + (m / k - shorter_above) * 0.0001);

    k = bar_scale;
    // Lowering runs ten times slower than raising and stops at 1.0.
    if (k > 1.0 && m / int(k) < longer_below) {
        float lowered = float(k - (longer_below - m / k) * 0.00001);
        bar_scale = lowered >= 1.0f ? lowered : 1.0f;
    }
}
