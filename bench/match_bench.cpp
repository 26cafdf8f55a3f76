// Cost of one match frame's work (every living vorlek steps, then the vorleks, the food and
// the status area are drawn) for eight computer vorleks of a given length, with and
// without presenting through the antialias filter at level 4; and of a match set-up.
// Needs an X display (DISPLAY).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include "game/config.h"
#include "game/field.h"
#include "game/filter.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/match.h"
#include "game/present.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "text/ttf.h"

namespace {

// The game's start-up, cut down to what a match needs: the windowed mode of the given depth
// with its back_buffer, whichever benchmark ran before, and the eight fonts, opened once.
bool prepare_match(int depth, benchmark::State &state) {
    if (!use_mode(800, 600, depth)) {
        state.SkipWithError("no windowed graphics mode");
        return false;
    }
    static const bool fonts_loaded = ttf_init() == 0 && load_fonts(KELVORN_FONT_PATH);
    if (!fonts_loaded) {
        state.SkipWithError("no font");
        return false;
    }
    return true;
}

// Keeps every vorlek alive at the given length, whatever the contacts took.
void hold_length(int length) {
    for (Vorlek &v : players) {
        v.length = v.target_length = float(length);
        v.dead = false;
    }
}

// Eight computer vorleks.
void eight_computer_players() {
    num_players = MAX_PLAYERS;
    for (int i = 0; i < MAX_PLAYERS; i++)
        player_is_computer[i] = true;
}

// Eight computer vorleks at full length, stepped a while so that their bodies have
// curled up as in a real match. The bar scale starts where a run of the game starts, not
// where the benchmark before left it.
void start_long_match(int length) {
    eight_computer_players();
    bar_scale = 1.0f;
    srand(1);
    start_match();
    for (int frame = 0; frame < 300; frame++) {
        hold_length(length);
        update_match(2.0);
    }
}

void BM_MatchFrame(benchmark::State &state) {
    if (!prepare_match(16, state))
        return;
    start_long_match(int(state.range(0)));
    set_frame_time(1.0 / 120);
    for (auto _ : state) {
        hold_length(int(state.range(0)));
        update_match(1.0);
        draw_match();
        clear_bitmap(back_buffer);
    }
}
BENCHMARK(BM_MatchFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole frame as the player waits for it, filter included.
void BM_MatchFrameFilteredLevel4(benchmark::State &state) {
    if (!prepare_match(int(state.range(0)), state))
        return;
    start_long_match(1000);
    set_frame_time(1.0 / 120);
    antialias_level = 4;
    // The game's own choice of filter, whichever another benchmark took.
    use_filter_target(filter_targets().front());
    for (auto _ : state) {
        hold_length(1000);
        update_match(1.0);
        draw_match();
        present_frame();
        clear_bitmap(back_buffer);
    }
    antialias_level = 0;
}
BENCHMARK(BM_MatchFrameFilteredLevel4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_StartMatch(benchmark::State &state) {
    if (!prepare_match(16, state))
        return;
    eight_computer_players();
    for (auto _ : state)
        start_match();
}
BENCHMARK(BM_StartMatch)->Unit(benchmark::kMillisecond);

} // namespace
