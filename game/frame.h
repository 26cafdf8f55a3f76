// The frame cycle shared by every frame loop (countdown, match, menus, intro), measured
// on the frame clock (game/frame_clock.h).
//
// A frame runs: frame_begin(); update and draw into back_buffer; the frame-rate text;
// end_frame(), which saves a screenshot on F12, presents, clears back_buffer, waits for
// the retrace where the loop does, and measures the frame.
#pragma once

// First step of every frame: starts measuring, unless the last frame measured 0 seconds,
// which then merges into this one.
void frame_begin();

// Where a loop saves its F12 screenshot: before presenting (the frame as drawn) or after
// (the match, whose picture then holds the filter's in-place passes).
enum ScreenshotOrder { SCREENSHOT_THEN_PRESENT, PRESENT_THEN_SCREENSHOT };

// The end of a frame after its drawing: the screenshot on F12 and present_frame in the
// given order, the clear of back_buffer, the retrace wait if asked; last, it measures the
// frame into frame_time.
void end_frame(ScreenshotOrder order, bool wait_retrace);

// The frame-rate text at the top right of back_buffer, when show_fps is set. format is
// the loop's own ("FPS: %.2f" in matches, "FPS: %.2lf" in the menus).
void draw_fps_text(const char *format);
