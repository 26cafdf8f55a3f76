// Cost of the antialias filter on an 800x600 match frame, memory to memory, for every
// target of the filter that runs here next to the tightest plain loop (plain_filter.cpp):
// three in-place passes, and the whole of level 4 (three in-place passes and the final pass
// into a memory bitmap). A table at the end gives each as a ratio to the plain loop. Then the cost
// of presenting one frame in a real windowed mode: present_frame at every antialias level, next to
// a plain blit and a memcpy of the same bytes. Needs an X display (DISPLAY).
//
// This file holds the main of kelvorn_bench. The benchmarks run interleaved in random order,
// so that a machine busy with other work weighs on all of them alike.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/filter.h"
#include "game/present.h"
#include "game/video.h"
#include "plain_filter.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// A frame like a match with eight players: eight chains of discs on black, the grey
// status area with its bars and texts, and a frame-rate text.
void draw_match_like_frame(BITMAP *bmp) {
    std::mt19937 rng(12345);
    clear_bitmap(bmp);
    const int depth = bitmap_color_depth(bmp);
    const int status_top = HEIGHT - 15 * 8 - 5;
    for (int p = 0; p < 8; p++) {
        int color = makecol_depth(depth, 64 + rng() % 192, 64 + rng() % 192, 64 + rng() % 192);
        double x = rng() % WIDTH, y = rng() % status_top, heading = (rng() % 628) * 0.01;
        for (int i = 0; i < 1100; i++) {
            circlefill(bmp, int(x), int(y), 5, color);
            heading += ((rng() % 1000) / 1000.0 - 0.5) * 0.1;
            x = fmod(x + cos(heading) + WIDTH, WIDTH);
            y = fmod(y + sin(heading) + status_top, status_top);
        }
    }
    const int white = makecol_depth(depth, 255, 255, 255);
    rectfill(bmp, 0, status_top, WIDTH, HEIGHT, makecol_depth(depth, 128, 128, 128));
    for (int p = 0; p < 8; p++) {
        int row = HEIGHT - (8 - p) * 15;
        int bar = 300 + p * 20;
        rectfill(bmp, 100, row, 100 + bar, row + 10, makecol_depth(depth, 200, 40 + p * 25, 90));
        textprintf_ex(bmp, font, 10, row, white, -1, "Player %d: ", p + 1);
        textprintf_ex(bmp, font, bar + 120, row, white, -1, "%.1f", (bar * 1.7) * 0.1);
    }
    textout_ex(bmp, font, "FPS: 243.17", WIDTH - 100, 10, white, -1);
    textout_ex(bmp, font, "P3", 763, 296, makecol_depth(depth, 255, 0, 0), -1);
}

// ---- The filter memory to memory.

// The frame as drawn, a copy to filter and a target for the final pass, per depth.
struct Frame {
    BITMAP *drawn = NULL, *work = NULL, *target = NULL;
};
std::map<int, Frame> frames;

Frame &frame(int depth) {
    Frame &f = frames[depth];
    if (!f.drawn) {
        f.drawn = create_bitmap_ex(depth, WIDTH, HEIGHT);
        f.work = create_bitmap_ex(depth, WIDTH, HEIGHT);
        f.target = create_bitmap_ex(depth, WIDTH, HEIGHT);
        draw_match_like_frame(f.drawn);
    }
    return f;
}

// What one measurement runs: three in-place passes over `work`, then (for level 4) the
// final pass into `target`.
struct FilterCode {
    void (*inplace)(BITMAP *, int, int);
    void (*final)(BITMAP *, BITMAP *, int, int);
};

// The filter on the target chosen last, as the game runs it.
template <int DEPTH> void target_inplace(BITMAP *bmp, int w, int h) {
    filter_inplace(DEPTH, library_filter_tables(), filter_image_of(bmp, w, h));
}
template <int DEPTH> void target_final(BITMAP *from, BITMAP *to, int w, int h) {
    filter_final(DEPTH, library_filter_tables(), filter_image_of(from, w, h),
                 filter_image_of(to, w, h));
}

// The yardstick, "plain", or a target of the filter by its name, which it then takes.
FilterCode filter_code(const std::string &path, int depth) {
    if (path == "plain")
        return depth == 16 ? FilterCode{plain_loop_inplace16, plain_loop_final16}
                           : FilterCode{plain_loop_inplace32, plain_loop_final32};
    for (int64_t target : filter_targets())
        if (path == filter_target_name(target))
            use_filter_target(target);
    return depth == 16 ? FilterCode{target_inplace<16>, target_final<16>}
                       : FilterCode{target_inplace<32>, target_final<32>};
}

// Each iteration filters the frame as drawn; putting it back is not measured.
void BM_filter(benchmark::State &state, std::string path, bool level4) {
    const int depth = int(state.range(0));
    Frame &f = frame(depth);
    const FilterCode code = filter_code(path, depth);
    for (auto _ : state) {
        blit(f.drawn, f.work, 0, 0, 0, 0, WIDTH, HEIGHT);
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < 3; n++)
            code.inplace(f.work, WIDTH, HEIGHT);
        if (level4)
            code.final(f.work, f.target, WIDTH, HEIGHT);
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// ---- Presenting on the screen.

// The frame as drawn into back_buffer, row after row, and a buffer as large.
struct Setup {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> scratch;
    int row_bytes = 0;
};
Setup setup;

// The windowed mode of the given depth, whichever benchmark ran before, with the frame
// drawn into back_buffer afresh and the game's own choice of filter.
bool prepare(int depth, benchmark::State &state) {
    if (!use_mode(WIDTH, HEIGHT, depth)) {
        state.SkipWithError("no windowed graphics mode");
        return false;
    }
    use_filter_target(filter_targets().front());
    draw_match_like_frame(back_buffer);
    setup.row_bytes = WIDTH * ((depth + 7) / 8);
    setup.frame.resize(size_t(setup.row_bytes) * HEIGHT);
    setup.scratch.resize(setup.frame.size());
    for (int y = 0; y < HEIGHT; y++)
        memcpy(&setup.frame[size_t(y) * setup.row_bytes], back_buffer->line[y], setup.row_bytes);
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

// The yardstick first, then every target of the filter that runs here.
std::vector<std::string> filter_paths() {
    std::vector<std::string> paths = {"plain"};
    for (int64_t target : filter_targets())
        paths.push_back(filter_target_name(target));
    return paths;
}

const char *const MEASURES[2] = {"inplace3", "level4"};

void register_benchmarks() {
    for (int depth : {16, 32})
        for (const std::string &path : filter_paths())
            for (int level4 = 0; level4 < 2; level4++)
                benchmark::RegisterBenchmark(
                    ("filter_" + std::string(MEASURES[level4]) + "/" + path).c_str(), BM_filter,
                    path, level4 == 1)
                    ->ArgName("depth")
                    ->Arg(depth)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseManualTime()
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
    for (int depth : {16, 32}) {
        timed(benchmark::RegisterBenchmark("memcpy", BM_memcpy)->ArgName("depth")->Arg(depth));
        timed(benchmark::RegisterBenchmark("blit", BM_blit)->ArgName("depth")->Arg(depth));
        timed(benchmark::RegisterBenchmark("present_frame", BM_present_frame)
                  ->ArgNames({"depth", "level"})
                  ->ArgsProduct({{depth}, {0, 1, 2, 3, 4}}));
    }
}

// The console output, and the medians of the filter's measurements kept for the table.
class Reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median; // "inplace3/avx2/depth:16" -> seconds
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            if (name.rfind("filter_", 0) == 0 && run.aggregate_name == "median")
                median[name.substr(7) + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        }
    }
};

// Each path's time over the plain loop's, per depth and measure.
void print_ratios(const Reporter &reporter) {
    const std::vector<std::string> paths = filter_paths();
    printf("\nAntialias filter, 800x600 match frame, memory to memory: time over the plain "
           "loop's (median of 5)\n");
    printf("%-10s", "path");
    for (int depth : {16, 32})
        for (const char *measure : MEASURES)
            printf("  %2d bits %-9s", depth, measure);
    printf("\n");
    for (const std::string &path : paths) {
        printf("%-10s", path.c_str());
        for (int depth : {16, 32})
            for (const char *measure : MEASURES) {
                const std::string suffix = "/depth:" + std::to_string(depth);
                auto time = reporter.median.find(std::string(measure) + "/" + path + suffix);
                auto plain = reporter.median.find(std::string(measure) + "/plain" + suffix);
                if (time == reporter.median.end() || plain == reporter.median.end())
                    printf("  %17s", "-");
                else
                    printf("  %5.2f (%6.0f us)", time->second / plain->second, time->second);
            }
        printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    allegro_init();
    // Every mode in a window.
    gfx_card = GFX_AUTODETECT_WINDOWED;
    register_benchmarks();
    // Interleaved unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, &interleave[0]);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
