/*
 * Holds the frame clock's shared state and its frame-rate sampler.
 */
#include "frame_clock.h"

double perf_frequency;
LARGE_INTEGER frame_start;
LARGE_INTEGER frame_end;
std::atomic<double> frame_time{0.0};
std::atomic<float> fps{0.0f};

void update_fps() {
    // A frame_time of 0.025 s gives 40.
    fps.store(float(1.0 / get_frame_time()), std::memory_order_relaxed);
}
