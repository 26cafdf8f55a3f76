/*
 * Moves and draws the intro worm, whose state lives in intro_worm and the two target globals that
 * both functions share. init_intro_worm must run first: it places the head at a random point, lays
 * the other points out leftwards one pixel apart, picks a length of 25 to 54 and a first target.
 * Both functions take positions modulo gfx_width and gfx_height, so those must be nonzero. Each
 * step_intro_worm call tests the target, shifts the trail back, moves the head, then draws.
 */
#include "worm.h"

#include <allegro.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/config.h"
#include "game/video.h"

IntroWorm intro_worm;
int worm_target_x;
int worm_target_y;

namespace {

constexpr double SPEED = 100;       // pixels a second
constexpr double TARGET_REACH = 10; // pixels on each axis, inclusive
constexpr int AXIS_SLACK = 7;       // whole pixels left on an axis before the other one
constexpr int GROWTH = 10;

void new_target() {
    worm_target_x = rand() % gfx_width;
    worm_target_y = rand() % gfx_height;
}

} // namespace

void init_intro_worm() {
    IntroWorm w;
    w.x[0] = (float)(rand() % gfx_width);
    w.y[0] = (float)(rand() % gfx_height);
    for (int i = 1; i < INTRO_WORM_POINTS; i++) {
        w.x[i] = w.x[i - 1] - 1;
        w.y[i] = w.y[0];
    }
    w.length = rand() % 30 + 25;
    intro_worm = w;
    new_target();
}

void step_intro_worm(float seconds) {
    IntroWorm &w = intro_worm;
    // The test runs before the move, so a target reached last frame is replaced this frame. For
    // example, a head at (100, 100) and a target at (108, 95) are within 10 on both axes.
    if (std::fabs(worm_target_x - w.x[0]) <= TARGET_REACH &&
        std::fabs(worm_target_y - w.y[0]) <= TARGET_REACH) {
        w.length = std::min(w.length + GROWTH, INTRO_WORM_MAX_LENGTH);
        new_target();
    }

    // Copying from the tail towards the head gives each point its predecessor's old value; the
    // other order would copy the head into every point.
    for (int i = INTRO_WORM_POINTS - 1; i > 0; i--) {
        w.x[i] = w.x[i - 1];
        w.y[i] = w.y[i - 1];
    }

    // One axis at a time: x until it is within the slack, then y.
    const double step = SPEED * seconds;
    // The head stops once both gaps are within 7, which is inside the reach of 10, so the next
    // frame's test then fires.
    const int dx = worm_target_x - (int)w.x[0];
    const int dy = worm_target_y - (int)w.y[0];
    if (dx < -AXIS_SLACK)
        w.x[0] = (float)(w.x[0] - step);
    else if (dx > AXIS_SLACK)
        w.x[0] = (float)(w.x[0] + step);
    else if (dy < -AXIS_SLACK)
        w.y[0] = (float)(w.y[0] - step);
    else if (dy > AXIS_SLACK)
        w.y[0] = (float)(w.y[0] + step);

    const int white = makecol(255, 255, 255);
    // The length can reach 255 but only 64 points are stored, so at most 63 segments are drawn.
    const int drawn = std::min(w.length, INTRO_WORM_POINTS);
    for (int i = 0; i + 1 < drawn; i++)
        line(back_buffer, (int)w.x[i], (int)w.y[i], (int)w.x[i + 1], (int)w.y[i + 1], white);
    circle(back_buffer, worm_target_x, worm_target_y, 5, white);
    circle(back_buffer, worm_target_x, worm_target_y, 10, white);
}
