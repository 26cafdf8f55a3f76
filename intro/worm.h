// The white line that wanders over the screen in the intro's first seconds, chasing a
// target marked by two circles and growing by 10 points for each target reached.
#pragma once

constexpr int INTRO_WORM_POINTS = 64;
constexpr int INTRO_WORM_MAX_LENGTH = 255;

struct IntroWorm {
    float x[INTRO_WORM_POINTS]; // point 0 is the head
    float y[INTRO_WORM_POINTS];
    // Points joined by the line, counted from the head; it may exceed the stored
    // points, and the line then joins all of them.
    int length;
};

extern IntroWorm intro_worm;
extern int worm_target_x;
extern int worm_target_y;

// A new worm somewhere on the gfx_width x gfx_height screen, and its first target.
void init_intro_worm();

// One frame: the target test, the trail, the head's move by seconds * 100 pixels along
// one axis, then the line and the target's circles onto back_buffer.
void step_intro_worm(float seconds);
