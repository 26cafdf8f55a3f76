// What start-up creates for the whole run: the back buffer.
#pragma once

struct BITMAP;

// Every frame is drawn here, at screen size; start-up creates it, a resolution change in
// the menus replaces it.
extern BITMAP *back_buffer;

// Exit status of a fatal start-up failure (no graphics mode, no font).
constexpr int EXIT_STARTUP_FAILED = 1;

// 800x600 at 32, 24, 16 or 15 bits per pixel, the first the display takes, with the
// driver chosen automatically; the settings record the mode set (gfx_card keeps the
// configured driver). False when the display takes none. Used by start-up and by the
// menus after a refused mode.
bool set_fallback_mode();

// Shows "Couldn't set the graphics mode. The game will exit now." and ends the process
// with EXIT_STARTUP_FAILED.
[[noreturn]] void fail_without_mode();

// Start-up in its fixed order, up to and including the first match set-up. Returns only
// when everything is ready; on a fatal failure it shows its message and exits the process.
void start_up();

// Releases what start_up created, in its fixed order, and ends the process with status 0.
[[noreturn]] void shut_down();
