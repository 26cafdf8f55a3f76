// The frame clock: the performance counter's readings around a frame, the frame time they
// give, and the frame rate that a timer samples from it. The frame cycle (game/frame.h)
// writes it; the screenshot restarts it; everything timed reads get_frame_time().
#pragma once

#include <atomic>

#include "platform.h"

// Ticks of the performance counter per second; read once at start-up.
extern double perf_frequency;
extern LARGE_INTEGER frame_start;
extern LARGE_INTEGER frame_end;

// Shared with the library's timer thread, hence atomic; both are only ever loaded and
// stored whole, with relaxed order.
extern std::atomic<double> frame_time; // seconds taken by the last measured frame
extern std::atomic<float> fps;         // written once a second by update_fps

inline double get_frame_time() {
    return frame_time.load(std::memory_order_relaxed);
}
inline void set_frame_time(double seconds) {
    frame_time.store(seconds, std::memory_order_relaxed);
}

// The once-a-second timer callback installed by start-up: fps = 1 / frame_time.
void update_fps();
