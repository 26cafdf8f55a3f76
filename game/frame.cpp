/*
 * Times each frame on the performance counter: frame_begin stamps frame_start, and end_frame
 * presents and clears back_buffer before frame_finish stamps frame_end and stores the elapsed
 * seconds.
 */
#include "frame.h"

#include <allegro.h>

#include "../text/ttf.h"
#include "config.h"
#include "fonts.h"
#include "frame_clock.h"
#include "present.h"
#include "screenshot.h"
#include "video.h"

void frame_begin() {
    if (get_frame_time() != 0)
        QueryPerformanceCounter(&frame_start);
}

static void frame_finish() {
    QueryPerformanceCounter(&frame_end);
    // The tick difference over ticks per second: 250000 ticks at 10000000 a second give 0.025 s.
    set_frame_time(double(frame_end.QuadPart - frame_start.QuadPart) * (1.0 / perf_frequency));
}

void end_frame(ScreenshotOrder order, bool wait_retrace) {
    if (order == SCREENSHOT_THEN_PRESENT && key[KEY_F12])
        save_screenshot();
    present_frame();
    if (order == PRESENT_THEN_SCREENSHOT && key[KEY_F12])
        save_screenshot();
    clear_bitmap(back_buffer);
    if (wait_retrace)
        vsync();
    // Measured last, so presenting and the retrace wait count in frame_time.
    frame_finish();
}

void draw_fps_text(const char *format) {
    if (!show_fps)
        return;
    ttf_textprintf_right_ex(back_buffer, fonts[FONT_LABEL], SCREEN_W - 10, 10,
                            makecol(255, 255, 255), -1, format,
                            double(fps.load(std::memory_order_relaxed)));
}
