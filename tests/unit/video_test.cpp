// use_mode, the benchmark's one way to a mode: the screen, back_buffer and the settings
// always describe the mode last asked for, in whatever order modes are asked for and
// whatever another caller left behind.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "game/config.h"
#include "game/platform.h"
#include "game/video.h"
#include "support/support.h"

namespace {

const int GFX_NONE_SUCH = platform_driver_id('N', 'O', 'N', 'E');

struct Mode {
    int width, height, depth;
};

class UseMode : public ::testing::Test {
  protected:
    void SetUp() override {
        test_init_library();
        gfx_card = GFX_AUTODETECT_WINDOWED;
    }
    void TearDown() override { destroy_back_buffer(); }

    static void expect_mode(Mode m) {
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(SCREEN_W, m.width);
        EXPECT_EQ(SCREEN_H, m.height);
        EXPECT_EQ(bitmap_color_depth(screen), m.depth);
        ASSERT_NE(back_buffer, nullptr);
        EXPECT_EQ(back_buffer->w, m.width);
        EXPECT_EQ(back_buffer->h, m.height);
        EXPECT_EQ(bitmap_color_depth(back_buffer), m.depth);
        EXPECT_EQ(gfx_width, m.width);
        EXPECT_EQ(gfx_height, m.height);
        EXPECT_EQ(gfx_depth, m.depth);
    }
};

TEST_F(UseMode, EachModeInTurnIsTheOneSet) {
    for (Mode m : {Mode{800, 600, 16}, Mode{800, 600, 32}, Mode{800, 600, 16}, Mode{640, 480, 16},
                   Mode{800, 600, 32}}) {
        SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                     std::to_string(m.depth));
        ASSERT_TRUE(use_mode(m.width, m.height, m.depth));
        expect_mode(m);
        EXPECT_EQ(getpixel(back_buffer, 7, 7), 0);
    }
}

TEST_F(UseMode, TheModeAlreadySetKeepsBackBufferAndItsPicture) {
    ASSERT_TRUE(use_mode(800, 600, 32));
    BITMAP *const kept = back_buffer;
    const int white = makecol(255, 255, 255);
    putpixel(back_buffer, 7, 7, white);
    ASSERT_TRUE(use_mode(800, 600, 32));
    EXPECT_EQ(back_buffer, kept);
    EXPECT_EQ(getpixel(back_buffer, 7, 7), white);
}

// What a caller that kept its own idea of the mode could leave: a screen of another depth
// than gfx_depth says, or a back_buffer of another depth than the screen's.
TEST_F(UseMode, WhateverWasLeftTheModeAskedForIsSet) {
    ASSERT_TRUE(use_mode(800, 600, 16));
    ASSERT_TRUE(test_set_mode(32));
    ASSERT_TRUE(use_mode(800, 600, 16));
    expect_mode({800, 600, 16});

    destroy_back_buffer();
    back_buffer = create_bitmap_ex(32, 800, 600);
    ASSERT_TRUE(use_mode(800, 600, 16));
    expect_mode({800, 600, 16});
}

TEST_F(UseMode, ARefusedModeLeavesNoScreenAndNoBackBufferUntilTheNext) {
    ASSERT_TRUE(use_mode(800, 600, 16));
    // A driver id that this library does not know refuses every mode.
    gfx_card = GFX_NONE_SUCH;
    EXPECT_FALSE(use_mode(800, 600, 32));
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(back_buffer, nullptr);
    EXPECT_EQ(gfx_depth, 16);

    gfx_card = GFX_AUTODETECT_WINDOWED;
    ASSERT_TRUE(use_mode(800, 600, 32));
    expect_mode({800, 600, 32});
}

} // namespace
