// The graphics mode and the back buffer: the configured mode at start-up, the fallback
// chain, the failure without any mode, the menus' mode switch, and back_buffer.
#pragma once

struct BITMAP;

// Exit status of a fatal start-up failure: no graphics mode (fail_without_mode), or no
// font (start-up).
constexpr int EXIT_STARTUP_FAILED = 1;

// Every frame is drawn here, at screen size; start-up creates it, a resolution change in
// the menus replaces it.
extern BITMAP *back_buffer;

// Shows "Couldn't set the graphics mode. The game will exit now." and ends the process
// with EXIT_STARTUP_FAILED.
[[noreturn]] void fail_without_mode();

// 800x600 at 32, 24, 16 or 15 bits per pixel, the first the display takes, with the
// driver chosen automatically; the settings record the mode set (gfx_card keeps the
// configured driver). False when the display takes none.
bool set_fallback_mode();

// Start-up's mode: the configured driver, size and depth, else the fallbacks, else
// fail_without_mode.
void set_configured_mode();

// The given mode, else the fallbacks, else fail_without_mode. The menus put the previous
// mode back with it after a refused one.
void restore_screen(int driver, int width, int height, int depth);

// The menus' resolution change: sets the mode through the configured driver and records it
// in the settings. A refused mode puts the previous one back, the settings keeping their
// values, and returns false. The screen may have changed either way: back_buffer must be
// made anew before the next frame.
bool switch_mode(int width, int height, int depth);

// The benchmark's one way to a mode: a mode of this size and depth through the configured
// driver, recorded in the settings, with a cleared back_buffer at it; nothing changes when
// the screen, back_buffer and gfx_depth already are so. False, with no screen and no
// back_buffer, when the display refuses the mode. Each benchmark calls it, for the mode it
// names, before it runs.
bool use_mode(int width, int height, int depth);

// A cleared back_buffer at the screen's size; without the memory for it the game ends as
// fail_without_mode does. Start-up calls it once, the menus after each mode switch.
void create_back_buffer();

// Destroys back_buffer and empties the pointer; any sub-bitmap of it must be gone first.
void destroy_back_buffer();
