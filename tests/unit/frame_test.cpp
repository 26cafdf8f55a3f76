// The frame cycle that every loop shares, run through each loop's own frame on the real
// performance counter, the real screen and real screenshot files.
#include <gtest/gtest.h>

#include <allegro.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdint.h>
#include <unistd.h>
#include <vector>

#include "game/config.h"
#include "game/field.h"
#include "game/fonts.h"
#include "game/frame.h"
#include "game/frame_clock.h"
#include "game/match.h"
#include "game/menu_loop.h"
#include "game/menu_state.h"
#include "game/present.h"
#include "game/screenshot.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "intro/intro.h"
#include "support/support.h"
#include "text/ttf.h"

namespace {

int64_t counter_now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

double seconds(int64_t ticks) {
    return double(ticks) / perf_frequency;
}

// One frame of a loop, from a fixed point of that loop's clock; returns how far the clock
// moved (NAN for the match, which has none), at most cap seconds.
struct Loop {
    const char *name;
    std::function<double()> frame;
    bool saves_after_presenting;
    double cap;
};

// The game as start-up and the first match set-up leave it, on a mode of the given depth,
// with the menus entered and the intro's fonts open.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override { set_up(16); }

    void set_up(int depth) {
        ASSERT_TRUE(test_set_mode(depth, 800, 600));
        ASSERT_EQ(ttf_init(), 0);
        create_back_buffer();
        ASSERT_TRUE(load_fonts(KELVORN_FONT_PATH));
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        perf_frequency = double(f.QuadPart);

        gfx_width = 800;
        gfx_height = 600;
        gfx_depth = depth;
        antialias_level = 0;
        show_fps = false;
        use_vsync = false;
        num_players = 4;
        for (int i = 0; i < MAX_PLAYERS; i++) {
            player_color_method[i] = COLOR_METHOD_ALWAYS_RANDOM;
            player_is_computer[i] = true;
        }
        srand(7);
        start_match();
        saved_players.assign(players, players + MAX_PLAYERS);

        menu_selection = 0;
        menu_scroll = 0;
        menu_enter();

        ASSERT_TRUE(open_intro_fonts(KELVORN_FONT_PATH, intro_fonts));
    }

    void TearDown() override {
        key[KEY_F12] = key[KEY_ESC] = 0;
        destroy_bitmap(menu_area);
        destroy_back_buffer();
        close_intro_fonts(intro_fonts);
        destroy_fonts();
        ttf_exit();
    }

    // The same match state and step before every frame, so that a frame can be run again.
    void reset() {
        std::copy(saved_players.begin(), saved_players.end(), players);
        food_x = 300;
        food_y = 200;
        food_age = 40;
        bar_scale = 1;
        srand(11);
        set_frame_time(1.0 / 60);
    }

    std::vector<Loop> loops() {
        return {
            {"countdown",
             [] {
                 countdown_time = 0.5f;
                 countdown_frame();
                 return double(countdown_time) - 0.5;
             },
             false, INFINITY},
            {"match",
             [] {
                 match_frame();
                 return double(NAN);
             },
             true, INFINITY},
            {"menus",
             [] {
                 help_timer = 0;
                 menu_scroll = 0;
                 menu_frame();
                 return double(help_timer) / 4;
             },
             false, 0.75}, // help_timer grows 4 a second up to 3
            {"intro",
             [this] {
                 double t = 9; // the countdown wipe, its triangle over the centre
                 intro_frame(t, intro_fonts);
                 return t - 9;
             },
             false, INFINITY},
        };
    }

    std::vector<Vorlek> saved_players;
    IntroFonts intro_fonts = {};
};

TEST_F(FrameTest, AFrameMeasuredAsZeroMergesIntoTheNextInEveryLoop) {
    for (const Loop &loop : loops()) {
        SCOPED_TRACE(loop.name);

        // After a measured frame the next one starts from a fresh reading.
        reset();
        const int64_t before = counter_now();
        double advance = loop.frame();
        EXPECT_GE(frame_start.QuadPart, before);
        EXPECT_GE(frame_end.QuadPart, frame_start.QuadPart);
        EXPECT_DOUBLE_EQ(get_frame_time(), seconds(frame_end.QuadPart - frame_start.QuadPart));
        if (!std::isnan(advance)) {
            EXPECT_NEAR(advance, std::min(get_frame_time(), loop.cap), 1e-6);
        }

        // The frame before measured 0 and began half a second ago: this one keeps that
        // start, so its time covers both, and the loop's clock takes all of it.
        reset();
        set_frame_time(0);
        const int64_t earlier = counter_now() - int64_t(0.5 * perf_frequency);
        frame_start.QuadPart = earlier;
        advance = loop.frame();
        EXPECT_EQ(frame_start.QuadPart, earlier);
        EXPECT_DOUBLE_EQ(get_frame_time(), seconds(frame_end.QuadPart - earlier));
        EXPECT_GE(get_frame_time(), 0.5);
        if (!std::isnan(advance)) {
            EXPECT_NEAR(advance, std::min(get_frame_time(), loop.cap), 1e-6);
        }
    }
}

TEST_F(FrameTest, HoldingF12CountsOnlyTheStepsAfterTheSave) {
    const double hold = 0.25;
    for (ScreenshotOrder order : {SCREENSHOT_THEN_PRESENT, PRESENT_THEN_SCREENSHOT}) {
        SCOPED_TRACE(order);
        const TestScreenshot shot = test_next_screenshot();
        set_frame_time(1.0 / 60);
        frame_begin();
        const int64_t begun = frame_start.QuadPart;
        rectfill(back_buffer, 100, 100, 300, 200, makecol(255, 255, 255));
        {
            F12Press press(shot.path, hold);
            end_frame(order, false);
            ASSERT_TRUE(press.released());
            EXPECT_EQ(screenshot_counter, shot.number);
            // One file for the whole press.
            EXPECT_EQ(test_next_screenshot().number, shot.number + 1);

            // Measured from F12's release on; the save and the hold count nowhere.
            EXPECT_GE(frame_start.QuadPart, press.release_time().QuadPart);
            EXPECT_DOUBLE_EQ(get_frame_time(), seconds(frame_end.QuadPart - frame_start.QuadPart));
            EXPECT_GE(seconds(frame_end.QuadPart - begun) - get_frame_time(), hold);
        }
    }
}

// The loops' pictures for the screenshot test: the frame as drawn, and after n in-place
// passes of the filter.
BITMAP *copy_of(BITMAP *bmp) {
    BITMAP *copy = create_bitmap_ex(bitmap_color_depth(bmp), bmp->w, bmp->h);
    blit(bmp, copy, 0, 0, 0, 0, bmp->w, bmp->h);
    return copy;
}

BITMAP *after_passes(BITMAP *drawn, int passes) {
    BITMAP *passed = copy_of(drawn);
    BITMAP *kept = back_buffer;
    back_buffer = passed;
    for (int i = 0; i < passes; i++) {
        if (bitmap_color_depth(passed) == 16)
            antialias_pass16();
        else
            antialias_pass32();
    }
    back_buffer = kept;
    return passed;
}

// Pixels whose colour differs between two pictures of the same size, at any depths (a
// screenshot loads at the 24 bits it was saved in).
int differing(BITMAP *a, BITMAP *b) {
    const int da = bitmap_color_depth(a);
    const int db = bitmap_color_depth(b);
    int n = 0;
    for (int y = 0; y < a->h; y++) {
        for (int x = 0; x < a->w; x++) {
            const int p = getpixel(a, x, y);
            const int q = getpixel(b, x, y);
            n += getr_depth(da, p) != getr_depth(db, q) || getg_depth(da, p) != getg_depth(db, q) ||
                 getb_depth(da, p) != getb_depth(db, q);
        }
    }
    return n;
}

class ScreenshotOrderTest : public FrameTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override { set_up(GetParam()); }
};

// The countdown, the menus and the intro save the frame as drawn; the match saves after
// presenting, so that from level 2 on its picture holds the filter's in-place passes.
TEST_P(ScreenshotOrderTest, EachLoopSavesItsFrameAtItsOwnPlace) {
    for (const Loop &loop : loops()) {
        SCOPED_TRACE(loop.name);
        // Unfiltered, the screen receives the frame exactly as drawn.
        reset();
        antialias_level = 0;
        loop.frame();
        BITMAP *drawn = copy_of(screen);

        for (int level = 2; level <= ANTIALIAS_MAX; level++) {
            SCOPED_TRACE(level);
            BITMAP *passed = after_passes(drawn, level - 1);
            ASSERT_GT(differing(passed, drawn), 0) << "a picture that the passes change";

            const TestScreenshot next = test_next_screenshot();
            F12Press press(next.path);
            reset();
            antialias_level = level;
            loop.frame();
            ASSERT_TRUE(press.released());
            EXPECT_GE(frame_start.QuadPart, press.release_time().QuadPart);

            set_color_conversion(COLORCONV_NONE);
            BITMAP *shot = load_bitmap(next.path.c_str(), NULL);
            set_color_conversion(COLORCONV_TOTAL);
            ASSERT_NE(shot, nullptr);
            ASSERT_EQ(bitmap_color_depth(shot), 24);
            ASSERT_EQ(shot->w, 800);
            ASSERT_EQ(shot->h, 600);
            if (loop.saves_after_presenting) {
                EXPECT_EQ(differing(shot, passed), 0);
                EXPECT_GT(differing(shot, drawn), 0);
            } else {
                EXPECT_EQ(differing(shot, drawn), 0);
                EXPECT_GT(differing(shot, passed), 0);
            }
            destroy_bitmap(shot);
            destroy_bitmap(passed);
        }
        destroy_bitmap(drawn);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenshotOrderTest, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "bpp";
                         });

} // namespace
