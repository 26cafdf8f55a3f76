// The match: set-up, countdown and the match loop, on the field of game/field.h.
#pragma once

// The grey band at the bottom of back_buffer with the rows of the living vorleks.
void draw_status_area();

// One match frame's work without its timing and presentation: every living vorlek steps
// by dt (1/120 s units) and the bar scale adjusts; then the vorleks, the food and the
// status area are drawn into back_buffer.
void update_match(double dt);
void draw_match();

// Rebuilds all eight vorleks, places the food and sizes the countdown fonts from gfx_width.
void start_match();

// One match: start_match, the six-second countdown, then the match loop until Escape.
// A quit request ends either at the end of its frame.
void play_match();

// play_match's two frames and the countdown's clock, seconds since it began; called by
// play_match and the unit tests.
extern float countdown_time;
void countdown_frame();
void match_frame();

// The countdown's text for time t (seconds): which text, font, grey level and top y.
// text is NULL when nothing is shown at t.
struct CountdownText {
    const char *text;
    int font;
    int grey;
    int top;
};
CountdownText countdown_text(float t);
