// Cost of presenting one 800x600 frame: present_frame at every antialias level, next to a
// plain blit and a memcpy of the same bytes, and one in-place pass of the filter alone.
// Runs in a real windowed mode, so the screen writes are included; needs an X display
// (DISPLAY).
//
// This file holds the one BENCHMARK_MAIN of kelvorn_bench.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <random>
#include <vector>

#include "game/config.h"
#include "game/video.h"
#include "game/present.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// A frame like a match with eight players: eight chains of discs on black, the grey
// status area with its bars and texts, and a frame-rate text.
void draw_match_like_frame(BITMAP *bmp) {
    std::mt19937 rng(12345);
    clear_bitmap(bmp);
    const int status_top = HEIGHT - 15 * 8 - 5;
    for (int p = 0; p < 8; p++) {
        int color = makecol(64 + rng() % 192, 64 + rng() % 192, 64 + rng() % 192);
        double x = rng() % WIDTH, y = rng() % status_top, heading = (rng() % 628) * 0.01;
        for (int i = 0; i < 1100; i++) {
            circlefill(bmp, int(x), int(y), 5, color);
            heading += ((rng() % 1000) / 1000.0 - 0.5) * 0.1;
            x = fmod(x + cos(heading) + WIDTH, WIDTH);
            y = fmod(y + sin(heading) + status_top, status_top);
        }
    }
    rectfill(bmp, 0, status_top, WIDTH, HEIGHT, makecol(128, 128, 128));
    for (int p = 0; p < 8; p++) {
        int row = HEIGHT - (8 - p) * 15;
        int bar = 300 + p * 20;
        rectfill(bmp, 100, row, 100 + bar, row + 10, makecol(200, 40 + p * 25, 90));
        textprintf_ex(bmp, font, 10, row, makecol(255, 255, 255), -1, "Player %d: ", p + 1);
        textprintf_ex(bmp, font, bar + 120, row, makecol(255, 255, 255), -1, "%.1f",
                      (bar * 1.7) * 0.1);
    }
    textout_ex(bmp, font, "FPS: 243.17", WIDTH - 100, 10, makecol(255, 255, 255), -1);
    textout_ex(bmp, font, "P3", 763, 296, makecol(255, 0, 0), -1);
}

// The windowed mode of the given depth, a back buffer and the frame drawn into it.
struct Setup {
    int depth = 0;
    std::vector<uint8_t> frame; // the frame as drawn, row after row
    std::vector<uint8_t> scratch;
    int row_bytes = 0;
};
Setup setup;

bool prepare(int depth, benchmark::State &state) {
    if (setup.depth != depth) {
        if (back_buffer)
            destroy_bitmap(back_buffer);
        back_buffer = NULL;
        setup.depth = 0;
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WIDTH, HEIGHT, 0, 0) != 0) {
            state.SkipWithError("no windowed graphics mode");
            return false;
        }
        back_buffer = create_bitmap(WIDTH, HEIGHT);
        draw_match_like_frame(back_buffer);
        setup.row_bytes = WIDTH * ((depth + 7) / 8);
        setup.frame.resize(size_t(setup.row_bytes) * HEIGHT);
        setup.scratch.resize(setup.frame.size());
        for (int y = 0; y < HEIGHT; y++)
            memcpy(&setup.frame[size_t(y) * setup.row_bytes], back_buffer->line[y],
                   setup.row_bytes);
        setup.depth = depth;
        gfx_depth = depth;
    }
    return true;
}

void restore_frame() {
    for (int y = 0; y < HEIGHT; y++)
        memcpy(back_buffer->line[y], &setup.frame[size_t(y) * setup.row_bytes], setup.row_bytes);
}

void BM_memcpy(benchmark::State &state) {
    if (!prepare(int(state.range(0)), state))
        return;
    for (auto _ : state) {
        memcpy(setup.scratch.data(), setup.frame.data(), setup.frame.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_blit(benchmark::State &state) {
    if (!prepare(int(state.range(0)), state))
        return;
    for (auto _ : state)
        blit(back_buffer, screen, 0, 0, 0, 0, WIDTH, HEIGHT);
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// The in-place passes change back_buffer, so the drawn frame is put back before each
// frame, outside the measurement, as the game draws a new frame each time.
void BM_present_frame(benchmark::State &state) {
    if (!prepare(int(state.range(0)), state))
        return;
    antialias_level = int(state.range(1));
    for (auto _ : state) {
        if (antialias_level >= 2) {
            state.PauseTiming();
            restore_frame();
            state.ResumeTiming();
        }
        present_frame();
    }
    restore_frame();
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// Wall time (the X server takes part in the screen writes), mean and median of a few runs.
benchmark::internal::Benchmark *timed(benchmark::internal::Benchmark *b) {
    return b->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// One in-place pass alone, over and over on the same buffer; its cost does not depend on
// the picture.
void BM_antialias_pass(benchmark::State &state) {
    if (!prepare(int(state.range(0)), state))
        return;
    for (auto _ : state) {
        if (setup.depth == 16)
            antialias_pass16();
        else
            antialias_pass32();
    }
    restore_frame();
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void register_benchmarks() {
    for (int depth : {16, 32}) {
        timed(benchmark::RegisterBenchmark("memcpy", BM_memcpy)->ArgName("depth")->Arg(depth));
        timed(benchmark::RegisterBenchmark("blit", BM_blit)->ArgName("depth")->Arg(depth));
        timed(benchmark::RegisterBenchmark("present_frame", BM_present_frame)
                  ->ArgNames({"depth", "level"})
                  ->ArgsProduct({{depth}, {0, 1, 2, 3, 4}}));
        timed(benchmark::RegisterBenchmark("antialias_pass", BM_antialias_pass)
                  ->ArgName("depth")
                  ->Arg(depth));
    }
}

struct Registration {
    Registration() {
        allegro_init();
        register_benchmarks();
    }
} registration;

} // namespace

BENCHMARK_MAIN();
