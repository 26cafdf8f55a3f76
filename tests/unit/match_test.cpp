#include <gtest/gtest.h>

#include <allegro.h>
#include <chrono>
#include <cmath>
#include <stdio.h>
#include <thread>
#include <unistd.h>

#include "game/config.h"
#include "game/field.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/match.h"
#include "game/paths.h"
#include "game/screenshot.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "support/support.h"
#include "text/ttf.h"

namespace {

TEST(BarScale, StepsTowardHoldingTheLongestBar) {
    struct Case {
        float scale, longest;
        int width;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 600, 800, 1.01f},
        {1.5f, 700, 800, 1.5f + (700 / 1.5f - 500) * 0.0001f},
        {3.0f, 300, 800, 2.997f},
        {1.00001f, 0, 800, 1.0f}, // would fall below 1.0
        {1.0f, 500, 800, 1.0f},   // at 5/8 of the width: no change
        {1.0f, 501, 800, 1.0f + 1 * 0.0001f},
        {1.0f, 0, 800, 1.0f}, // never below 1.0, no step at exactly 1.0
        {2.0f, 0, 800, 2.0f - 400 * 0.00001f},
        {1.0f, 400, 512, 1.0f + (400 - 320) * 0.0001f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.longest << " " << c.width);
        bar_scale = c.scale;
        adjust_bar_scale(c.longest, c.width);
        EXPECT_NEAR(bar_scale, c.expected, 1e-6);
        EXPECT_GE(bar_scale, 1.0f);
    }
}

TEST(BarScale, AllDeadDriftsBackToExactlyOne) {
    bar_scale = 1.5f;
    int frames = 0;
    while (bar_scale > 1.0f && frames < 1000) {
        adjust_bar_scale(0, 800);
        frames++;
    }
    EXPECT_EQ(bar_scale, 1.0f);
    EXPECT_NEAR(frames, 125, 1); // 0.004 a frame
}

class MatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_set_mode(16, 800, 600));
        ttf_init();
        for (TTF_FONT *&f : fonts) {
            f = ttf_load_font(KELVORN_FONT_PATH);
            ASSERT_NE(f, nullptr);
        }
        ttf_set_font_height(fonts[0], 16);
        back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
        clear_bitmap(back_buffer);
        gfx_width = 800;
        gfx_depth = 16;
        num_players = 4;
        for (int i = 0; i < MAX_PLAYERS; i++)
            player_color_method[i] = COLOR_METHOD_ALWAYS_RANDOM;
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        perf_frequency = double(f.QuadPart);
    }
};

TEST_F(MatchTest, CountdownFollowsItsSchedule) {
    struct Case {
        float t;
        const char *text;
        int font, grey, top;
    };
    // SCREEN_H / 2 = 300; the offsets at width 800 are 8, 16, 32, 64 and 128.
    const Case cases[] = {
        {0.0f, "Get ready...", 3, 255, 292},
        {0.5f, "Get ready...", 3, 127, 292},
        {0.999f, "Get ready...", 3, 0, 292},
        {1.0f, nullptr, 0, 0, 0},
        {1.9f, nullptr, 0, 0, 0},
        {2.0f, "3...", 4, 255, 284},
        {3.25f, "2...", 5, 191, 268},
        {4.5f, "1...", 6, 127, 236},
        {5.0f, "GO!!!", 7, 255, 172},
        {5.19f, "GO!!!", 7, 255, 172},
        {5.21f, nullptr, 0, 0, 0},
        {5.39f, nullptr, 0, 0, 0},
        {5.4f, "GO!!!", 7, 255, 172},
        {5.7f, nullptr, 0, 0, 0},
        {5.8f, "GO!!!", 7, 255, 172},
        {5.99f, "GO!!!", 7, 255, 172},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        CountdownText ct = countdown_text(c.t);
        if (!c.text) {
            EXPECT_EQ(ct.text, nullptr);
            continue;
        }
        ASSERT_NE(ct.text, nullptr);
        EXPECT_STREQ(ct.text, c.text);
        EXPECT_EQ(ct.font, c.font);
        EXPECT_EQ(ct.grey, c.grey);
        EXPECT_EQ(ct.top, c.top);
    }
    gfx_width = 1024;
    EXPECT_EQ(countdown_text(0).top, 300 - 10);
    EXPECT_EQ(countdown_text(2).top, 300 - 20);
    EXPECT_EQ(countdown_text(3).top, 300 - 40);
    EXPECT_EQ(countdown_text(4).top, 300 - 81);
    EXPECT_EQ(countdown_text(5).top, 300 - 163);
}

TEST_F(MatchTest, SetUpSizesTheCountdownFontsAndPlacesTheFood) {
    struct Case {
        int width;
        int heights[5];
    };
    const Case cases[] = {{800, {16, 32, 64, 128, 256}}, {1024, {20, 40, 81, 163, 327}}};
    for (const Case &c : cases) {
        gfx_width = c.width;
        for (int trial = 0; trial < 20; trial++) {
            start_match();
            EXPECT_GE(food_x, 0);
            EXPECT_LT(food_x, 800);
            EXPECT_GE(food_y, 0);
            EXPECT_LT(food_y, 600 - 15 * 4 - 5);
            EXPECT_EQ(food_age, 0);
        }
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(ttf_get_font_height(fonts[3 + i]), c.heights[i]);
    }
    // The food is drawn after the eight vorleks from the same generator.
    srand(42);
    start_match();
    int x = food_x, y = food_y;
    srand(42);
    for (int i = 0; i < 8 * 6; i++)
        rand();
    EXPECT_EQ(x, rand() % 800);
    EXPECT_EQ(y, rand() % 535);
}

TEST_F(MatchTest, FoodRingAgesAndSettles) {
    set_frame_time(0.5);
    food_x = 100;
    food_y = 100;
    food_age = 0;
    draw_food(back_buffer);
    EXPECT_FLOAT_EQ(food_age, 50);
    draw_food(back_buffer);
    EXPECT_FLOAT_EQ(food_age, 100);
    clear_bitmap(back_buffer);
    draw_food(back_buffer);
    EXPECT_FLOAT_EQ(food_age, 100); // settled: only the white dot
    EXPECT_EQ(getpixel(back_buffer, 103, 100), makecol(255, 255, 255));
    EXPECT_EQ(getpixel(back_buffer, 104, 100), 0);
    EXPECT_EQ(getpixel(back_buffer, 100, 150), 0);
}

TEST_F(MatchTest, StatusAreaIsGreyWithRowsOfTheLivingOnly) {
    start_match();
    players[1].dead = true;
    draw_status_area();
    const int grey = makecol(128, 128, 128);
    EXPECT_EQ(getpixel(back_buffer, 0, 535), grey);
    EXPECT_EQ(getpixel(back_buffer, 799, 599), grey);
    EXPECT_EQ(getpixel(back_buffer, 0, 534), 0);
    // Rows at 540, 555, 570, 585: the bar of a living slot starts at x = 100.
    EXPECT_EQ(getpixel(back_buffer, 100, 540), players[0].color);
    EXPECT_EQ(getpixel(back_buffer, 100, 555), grey);
    EXPECT_EQ(getpixel(back_buffer, 100, 585), players[3].color);
}

// A whole match of computer players in the real display: the countdown, the match loop,
// one F12 screenshot, and Escape.
TEST_F(MatchTest, ComputerMatchPlaysUntilEscape) {
    for (int i = 0; i < MAX_PLAYERS; i++)
        player_is_computer[i] = true;
    num_players = 3;
    antialias_level = 2;
    set_frame_time(0.025);
    const int first = screenshot_counter;

    std::thread keys([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(7500));
        key[KEY_F12] = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key[KEY_F12] = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        key[KEY_ESC] = 1;
    });
    play_match();
    keys.join();
    key[KEY_ESC] = 0;

    // Every vorlek grew toward its start length, or shrank to death in a contact.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(players[i].length > 0 || players[i].dead) << i;

    char name[32], path[PATH_SIZE];
    screenshot_name(name, sizeof name, screenshot_counter);
    exe_file_path(path, name);
    EXPECT_GE(screenshot_counter, first);
    BITMAP *shot = load_bitmap(path, NULL);
    ASSERT_NE(shot, nullptr) << path;
    EXPECT_EQ(shot->w, 800);
    EXPECT_EQ(shot->h, 600);
    // The grey status band with three rows; the level-2 passes leave uniform areas alone.
    EXPECT_EQ(getpixel(shot, 95, 566), makecol(128, 128, 128));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(getpixel(shot, 110, 555 + 15 * i + 5), players[i].color) << i;
    destroy_bitmap(shot);
    unlink(path);
}

} // namespace

namespace {

// Eight status rows do not fit on a 100-pixel screen: the field has no height at all.
TEST(LowScreen, MatchSetUpAndStepsStayDefined) {
    ASSERT_TRUE(test_set_mode(16, 320, 100));
    ttf_init();
    for (TTF_FONT *&f : fonts)
        f = ttf_load_font(KELVORN_FONT_PATH);
    back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
    num_players = 8;
    gfx_width = 320;
    for (int i = 0; i < MAX_PLAYERS; i++)
        player_is_computer[i] = true;
    start_match();
    EXPECT_EQ(food_y, 0);
    for (int frame = 0; frame < 50; frame++) {
        for (Vorlek &v : players) {
            if (!v.dead)
                v.update(1.0);
        }
        draw_status_area();
    }
    SUCCEED();
}

} // namespace

namespace {

// A hand-edited configuration may ask for 8 bits per pixel, where no blender exists.
TEST(PaletteFood, RingIsDrawnWithoutTheBlender) {
    test_init_library();
    set_color_depth(8);
    BITMAP *bmp = create_bitmap_ex(8, 200, 200);
    clear_bitmap(bmp);
    food_x = food_y = 100;
    food_age = 50;
    set_frame_time(0.01);
    draw_food(bmp);
    EXPECT_FLOAT_EQ(food_age, 51);
    EXPECT_NE(getpixel(bmp, 150, 100), 0); // the ring of radius 50
    destroy_bitmap(bmp);
}

} // namespace
