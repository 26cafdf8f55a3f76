#include <gtest/gtest.h>

#include <allegro.h>
#include <cmath>
#include <stdio.h>

#include "game/config.h"
#include "game/field.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/match.h"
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

// A whole match of computer players in the real display, frame by frame: the countdown,
// four seconds of play at 60 frames a second, and one F12 screenshot.
TEST_F(MatchTest, ComputerMatchPlaysAndSavesAScreenshot) {
    for (int i = 0; i < MAX_PLAYERS; i++)
        player_is_computer[i] = true;
    num_players = 3;
    antialias_level = 2;
    srand(5); // a match in which all three live past the screenshot
    countdown_time = 0;
    start_match();

    float head_x[3], head_y[3];
    for (int i = 0; i < 3; i++) {
        head_x[i] = players[i].x[0];
        head_y[i] = players[i].y[0];
    }
    // A countdown frame every quarter second of its clock.
    for (int k = 0; k < 24; k++) {
        countdown_time = 0.25f * k;
        set_frame_time(0.25);
        countdown_frame();
    }
    // Nobody moves or grows before the match.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(players[i].x[0], head_x[i]) << i;
        EXPECT_EQ(players[i].y[0], head_y[i]) << i;
        EXPECT_EQ(players[i].length, 0) << i;
    }

    for (int frame = 0; frame < 240; frame++) {
        set_frame_time(1.0 / 60);
        match_frame();
    }
    const TestScreenshot next = test_next_screenshot();
    F12Press press(next.path);
    set_frame_time(1.0 / 60);
    match_frame();
    ASSERT_TRUE(press.released());

    // Every vorlek grew toward its start length, or shrank to death in a contact.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(players[i].length > 0 || players[i].dead) << i;

    EXPECT_EQ(screenshot_counter, next.number);
    BITMAP *shot = load_bitmap(next.path.c_str(), NULL);
    ASSERT_NE(shot, nullptr) << next.path;
    EXPECT_EQ(shot->w, 800);
    EXPECT_EQ(shot->h, 600);
    // The grey status band with three rows; the level-2 passes leave uniform areas alone.
    EXPECT_EQ(getpixel(shot, 95, 566), makecol(128, 128, 128));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(getpixel(shot, 110, 555 + 15 * i + 5), players[i].color) << i;
    destroy_bitmap(shot);
}

// Escape is read only once the countdown is over: held then, the match ends before its
// first frame. The countdown's one frame measures from a start seven seconds back.
TEST_F(MatchTest, EscapeHeldAsTheCountdownEndsLeavesWithoutAMatchFrame) {
    set_frame_time(0);
    QueryPerformanceCounter(&frame_start);
    frame_start.QuadPart -= int64_t(7 * perf_frequency);
    key[KEY_ESC] = 1;
    play_match();
    key[KEY_ESC] = 0;

    EXPECT_GE(get_frame_time(), 7.0);
    EXPECT_FLOAT_EQ(countdown_time, float(get_frame_time()));
    for (int i = 0; i < num_players; i++)
        EXPECT_EQ(players[i].length, 0) << i; // a match frame would have stepped them

    // The screen shows that countdown frame at t = 0: "Get ready..." in white.
    BITMAP *text = create_bitmap(SCREEN_W, SCREEN_H);
    clear_bitmap(text);
    const int white = makecol(255, 255, 255);
    ttf_textout_centre_ex(text, fonts[3], "Get ready...", 400, 292, white, -1);
    int ink = 0, shown = 0;
    for (int y = 0; y < SCREEN_H; y++) {
        for (int x = 0; x < SCREEN_W; x++) {
            if (getpixel(text, x, y) == white) {
                ink++;
                shown += getpixel(screen, x, y) == white;
            }
        }
    }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(shown, ink);
    EXPECT_EQ(getpixel(screen, 400, 599), makecol(128, 128, 128));
    destroy_bitmap(text);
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
