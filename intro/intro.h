// The start-up sequence played once before the first menu: the worm and its line, the
// fades, the countdown wipe with its hidden words, whole-screen attract demos, the
// rotating cube and the credits page.
#pragma once

struct BITMAP;
struct TTF_FONT;

// The two fonts that only the cube phase draws with.
struct IntroFonts {
    TTF_FONT *face;    // 80 px: the words and the title on the faces
    TTF_FONT *credits; // 16 px: the credits page
};

constexpr double CUBE_PHASE_START = 26; // seconds into the sequence

// Opens both fonts from path at their sizes; on failure closes what opened and returns
// false. play_intro keeps them for the whole run.
bool open_intro_fonts(const char *path, IntroFonts &fonts);
void close_intro_fonts(IntroFonts &fonts);

// Plays the sequence. Returns when Escape is held at the end of a frame (or when the
// set-up ends), except on a first run, which must reach the credits page first; and on a
// quit request, first run or not, which also cuts the set-up's one-second wait short.
void play_intro();

// The exit rule: a quit request, or Escape held and no first run pending.
bool intro_exit_requested();

// The whole-screen demos restart at these times: from 17.5 s on, adding 0.85 s in float
// sums while below the cube phase.
constexpr int MAX_DEMO_RESTARTS = 16;
struct DemoRestarts {
    float times[MAX_DEMO_RESTARTS];
    int count;
};
DemoRestarts demo_restart_times();

// One whole frame of play_intro's loop at intro_time, which then grows by the frame's
// time; called by play_intro and the unit tests.
void intro_frame(double &intro_time, const IntroFonts &fonts);

// One frame of the sequence at time t (seconds, the sum of all earlier frames), drawn
// into back_buffer; the frame cycle around it is play_intro's.
void draw_intro_frame(double t, const IntroFonts &fonts);

// The cube phase's part of that frame; does nothing before CUBE_PHASE_START.
void cube_phase(double t, const IntroFonts &fonts);

// What the six face bitmaps show at the current cube_clock: demos, words, the title and
// at last the credits page, which clears first_run once it has fully faded in.
void draw_cube_faces(const IntroFonts &fonts);

// A translucent rectangle over the whole of bmp in colour, alpha 0 leaving bmp as it was.
void intro_overlay(BITMAP *bmp, int alpha, int colour);
