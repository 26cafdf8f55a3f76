#include "screenshot.h"

#include <allegro.h>
#include <stdio.h>

#include "frame_clock.h"
#include "paths.h"
#include "platform.h"
#include "video.h"

int screenshot_counter;

void screenshot_name(char *name, int size, int n) {
    const char *format = n < 10     ? "screenshot000%d.bmp"
                         : n < 100  ? "screenshot00%d.bmp"
                         : n < 1000 ? "screenshot0%d.bmp"
                                    : "screenshot%d.bmp";
    snprintf(name, size, format, n);
}

void save_screenshot() {
    char name[32], path[PATH_SIZE];
    int n = screenshot_counter;
    for (;;) {
        screenshot_name(name, sizeof name, n);
        exe_file_path(path, name);
        // Anything of that name, a directory too, takes the number: nothing is overwritten.
        if (!file_exists(path, FA_ALL, NULL))
            break;
        screenshot_counter = ++n;
    }
    save_bitmap(path, back_buffer, NULL);

    // One file per press, however long F12 is held; the game stands still meanwhile.
    while (key[KEY_F12] && !quit_requested())
        rest(1);
    QueryPerformanceCounter(&frame_start);
}
