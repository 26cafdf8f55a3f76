// F12 screenshots: numbered BMP files of back_buffer in the executable's directory.
#pragma once

// The number tried first for the next name; never goes back within a run.
extern int screenshot_counter;

// Formats the file name for number n ("screenshot0007.bmp", ..., "screenshot10000.bmp").
void screenshot_name(char *name, int size, int n);

// Saves back_buffer under the first free number, waits for F12 to be released (or a quit
// request) and restarts the frame's measurement, so neither counts in the next frame_time.
void save_screenshot();
