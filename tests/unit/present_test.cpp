// Frame presentation and the antialias filter, checked against a plain pixel-by-pixel
// model of the filter on real bitmaps and the real screen of a windowed mode, on every
// target of the filter that this processor runs.
#include <allegro.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/config.h"
#include "game/filter.h"
#include "game/present.h"
#include "game/video.h"
#include "support/filter_model.h"
#include "support/support.h"

namespace {

// Pictures read from or written to a bitmap.
Picture read_bitmap(BITMAP *bmp) {
    Picture pic;
    pic.w = bmp->w;
    pic.h = bmp->h;
    pic.px.resize(size_t(pic.w) * pic.h);
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++)
            pic.at(x, y) = uint32_t(getpixel(bmp, x, y));
    return pic;
}

void write_bitmap(BITMAP *bmp, const Picture &pic) {
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++)
            putpixel(bmp, x, y, int(pic.at(x, y)));
}

// The screen is read back through a memory copy, as a program would.
Picture read_screen() {
    BITMAP *copy = create_bitmap(SCREEN_W, SCREEN_H);
    blit(screen, copy, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    Picture pic = read_bitmap(copy);
    destroy_bitmap(copy);
    return pic;
}

// What present_frame leaves: the back buffer after the in-place passes and the screen.
struct Presented {
    Picture back, screen;
};

Presented model_present(Picture back, Picture screen, int depth, int level) {
    bool filtered = level >= 1 && level <= 4 && (depth == 15 || depth == 16 || depth == 32);
    if (!filtered)
        return {back, back};
    const FilterTables tables = library_filter_tables();
    for (int n = 1; n < level; n++)
        model_inplace_pass(back, depth, tables);
    model_final_pass(back, screen, depth, tables);
    return {back, screen};
}

// ---- Pictures.

// Discs, lines and text on black, as the game draws them.
void draw_realistic(BITMAP *bmp, unsigned seed) {
    std::mt19937 rng(seed);
    clear_to_color(bmp, 0);
    for (int n = 0; n < 40; n++) {
        int color = makecol(rng() % 256, rng() % 256, rng() % 256);
        int x = rng() % bmp->w, y = rng() % bmp->h;
        for (int k = 0; k < 30; k++) {
            circlefill(bmp, x, y, 5, color);
            x += int(rng() % 3) - 1;
            y += int(rng() % 3) - 1;
        }
        line(bmp, rng() % bmp->w, rng() % bmp->h, rng() % bmp->w, rng() % bmp->h, color);
    }
    rectfill(bmp, 0, bmp->h - 20, bmp->w, bmp->h, makecol(128, 128, 128));
    textout_ex(bmp, font, "Player 1: 12.5", 4, bmp->h - 14, makecol(255, 255, 255), -1);
    textout_ex(bmp, font, "FPS 60.00", bmp->w / 3, bmp->h / 2, makecol(255, 255, 0), -1);
}

// ---- Fixture: a windowed mode of the given depth and size, and a back buffer for it.

class Present : public ::testing::Test {
  protected:
    bool open(int depth, int w, int h) {
        if (!test_set_mode(depth, w, h))
            return false;
        gfx_depth = depth;
        back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
        clear_bitmap(back_buffer);
        return back_buffer != NULL;
    }
    void TearDown() override {
        if (back_buffer)
            destroy_bitmap(back_buffer);
        back_buffer = NULL;
    }
    // Sets the screen to `before` by a plain copy.
    void show(const Picture &before) {
        write_bitmap(back_buffer, before);
        antialias_level = 0;
        present_frame();
    }
    // Presents `back` at `level` over a screen holding `before`; compares both bitmaps
    // with the model.
    void expect_as_model(const Picture &back, const Picture &before, int level,
                         const std::string &what) {
        show(before);
        write_bitmap(back_buffer, back);
        antialias_level = level;
        present_frame();
        Presented want = model_present(back, before, gfx_depth, level);
        expect_same(read_bitmap(back_buffer), want.back, what + ", back_buffer");
        expect_same(read_screen(), want.screen, what + ", screen");
    }
};

#define OPEN_OR_SKIP(depth, w, h)                                                                  \
    if (!open(depth, w, h))                                                                        \
    GTEST_SKIP() << "no windowed mode " << (w) << "x" << (h) << " at " << (depth) << " bits"

// The filter runs on `target` from here on; every target of filter_targets() runs here.
#define USE_TARGET(target) ASSERT_EQ(use_filter_target(target), (target))

const std::vector<int64_t> EVERY_TARGET = filter_targets();

std::string target_name(int64_t target) {
    return filter_target_name(target);
}

// ---- The screen of the test display is read back exactly, or nothing below means much.

class ScreenReadback : public Present, public ::testing::WithParamInterface<int> {};

TEST_P(ScreenReadback, ReturnsWhatWasBlitted) {
    OPEN_OR_SKIP(GetParam(), 64, 48);
    Picture pic = random_picture(SCREEN_W, SCREEN_H, GetParam(), 7);
    if (GetParam() == 8 || GetParam() == 24)
        for (uint32_t &v : pic.px)
            v &= GetParam() == 8 ? 0xff : 0xffffff;
    show(pic);
    expect_same(read_screen(), pic, "screen");
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenReadback, ::testing::Values(8, 15, 16, 24, 32),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "depth" + std::to_string(info.param);
                         });

// ---- The examples worked out by hand.

struct WhitePixelCase {
    int depth;
    uint32_t white, grey;
};

class WhitePixel : public Present,
                   public ::testing::WithParamInterface<std::tuple<int64_t, WhitePixelCase>> {};

// A white pixel on black at level 1 spreads to its four neighbours as one dim grey.
TEST_P(WhitePixel, BecomesAPlusOfDimGrey) {
    const WhitePixelCase c = std::get<1>(GetParam());
    USE_TARGET(std::get<0>(GetParam()));
    OPEN_OR_SKIP(c.depth, 16, 12);
    clear_bitmap(back_buffer);
    putpixel(back_buffer, 5, 5, int(c.white));
    antialias_level = 1;
    present_frame();
    Picture got = read_screen();
    for (int y = 3; y <= 7; y++)
        for (int x = 3; x <= 7; x++) {
            bool plus = (x == 5 && y >= 4 && y <= 6) || (y == 5 && x >= 4 && x <= 6);
            EXPECT_EQ(got.at(x, y), plus ? c.grey : 0u) << "at (" << x << ", " << y << ")";
        }
    // The back buffer is not touched at level 1.
    EXPECT_EQ(uint32_t(getpixel(back_buffer, 5, 5)), c.white);
}

INSTANTIATE_TEST_SUITE_P(
    TargetsAndDepths, WhitePixel,
    ::testing::Combine(::testing::ValuesIn(EVERY_TARGET),
                       ::testing::Values(WhitePixelCase{15, 0x7fff, 6 | 6 << 5 | 6 << 10},
                                         WhitePixelCase{16, 0xffff, 6 | 12 << 5 | 6 << 11},
                                         WhitePixelCase{32, 0x00ffffff, 51 * 0x010101u})),
    [](const ::testing::TestParamInfo<std::tuple<int64_t, WhitePixelCase>> &info) {
        return target_name(std::get<0>(info.param)) + "_depth" +
               std::to_string(std::get<1>(info.param).depth);
    });

// The examples worked out by hand at 32 bits, on every target.
class EveryTarget : public Present, public ::testing::WithParamInterface<int64_t> {};

TEST_P(EveryTarget, WhitePixelAtLevel2Spreads) {
    USE_TARGET(GetParam());
    OPEN_OR_SKIP(32, 16, 12);
    putpixel(back_buffer, 5, 5, 0xffffff);
    antialias_level = 2;
    present_frame();
    const int want[5][5] = {{0, 0, 10, 2, 0},
                            {0, 20, 26, 15, 3},
                            {10, 26, 41, 21, 4},
                            {2, 15, 21, 8, 2},
                            {0, 3, 4, 2, 0}};
    Picture got = read_screen();
    for (int y = 1; y <= SCREEN_H - 3; y++)
        for (int x = 1; x <= SCREEN_W - 3; x++) {
            bool inside = y >= 3 && y <= 7 && x >= 3 && x <= 7;
            uint32_t grey = inside ? uint32_t(want[y - 3][x - 3]) * 0x010101u : 0;
            EXPECT_EQ(got.at(x, y), grey) << "at (" << x << ", " << y << ")";
        }
}

TEST_P(EveryTarget, BlackBetweenWhiteAboveAndBelowIsFiltered) {
    USE_TARGET(GetParam());
    OPEN_OR_SKIP(32, 16, 12);
    putpixel(back_buffer, 5, 4, 0xffffff);
    putpixel(back_buffer, 5, 6, 0xffffff);
    antialias_level = 1;
    present_frame();
    EXPECT_EQ(uint32_t(getpixel(screen, 5, 5)), 102 * 0x010101u);
}

// ---- Properties at every depth and level.

struct DepthLevel {
    int64_t target;
    int depth, level;
};

std::string depth_level_name(const ::testing::TestParamInfo<DepthLevel> &info) {
    return target_name(info.param.target) + "_depth" + std::to_string(info.param.depth) + "_level" +
           std::to_string(info.param.level);
}

std::vector<DepthLevel> filtered_depths_and_levels() {
    std::vector<DepthLevel> all;
    for (int64_t target : EVERY_TARGET)
        for (int depth : {15, 16, 32})
            for (int level = 1; level <= 4; level++)
                all.push_back({target, depth, level});
    return all;
}

class EveryLevel : public Present, public ::testing::WithParamInterface<DepthLevel> {};

TEST_P(EveryLevel, UniformPictureComesThroughUnchanged) {
    const DepthLevel c = GetParam();
    USE_TARGET(c.target);
    OPEN_OR_SKIP(c.depth, 40, 30);
    const uint32_t color = c.depth == 32 ? 0xab123456u : 0xd2b5u; // byte 3 and bit 15 set
    Picture pic{SCREEN_W, SCREEN_H, std::vector<uint32_t>(size_t(SCREEN_W) * SCREEN_H, color)};
    show(pic);
    write_bitmap(back_buffer, pic);
    antialias_level = c.level;
    present_frame();
    expect_same(read_screen(), pic, "screen");
    expect_same(read_bitmap(back_buffer), pic, "back_buffer");
}

// With the filter on, row 0, column 0 and the last two rows and columns of the screen
// keep what they held; every other pixel is written.
TEST_P(EveryLevel, WritesOnlyTheCoveredArea) {
    const DepthLevel c = GetParam();
    USE_TARGET(c.target);
    OPEN_OR_SKIP(c.depth, 40, 30);
    const uint32_t old_color = 0x1234 & pixel_mask(c.depth);
    Picture old{SCREEN_W, SCREEN_H, std::vector<uint32_t>(size_t(SCREEN_W) * SCREEN_H, old_color)};
    show(old);
    clear_bitmap(back_buffer);
    antialias_level = c.level;
    present_frame();
    Picture got = read_screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            bool covered = y >= 1 && y <= SCREEN_H - 3 && x >= 1 && x <= SCREEN_W - 3;
            ASSERT_EQ(got.at(x, y), covered ? 0u : old_color) << "at (" << x << ", " << y << ")";
        }
}

// The model against the real thing, on pictures of every kind and several sizes.
TEST_P(EveryLevel, MatchesTheModel) {
    const DepthLevel c = GetParam();
    USE_TARGET(c.target);
    struct Size {
        int w, h;
    };
    // Widths and heights on either side of the vector and band sizes, and the game's.
    for (Size size : {Size{37, 23}, Size{4, 4}, Size{5, 4}, Size{4, 7}, Size{33, 35}, Size{100, 70},
                      Size{800, 600}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        if (back_buffer)
            destroy_bitmap(back_buffer);
        back_buffer = NULL;
        OPEN_OR_SKIP(c.depth, size.w, size.h);
        const int w = SCREEN_W, h = SCREEN_H;
        for (unsigned seed = 1; seed <= 2; seed++) {
            Picture before = random_picture(w, h, c.depth, seed + 100);
            expect_as_model(random_picture(w, h, c.depth, seed), before, c.level, "random");
            expect_as_model(blocky_picture(w, h, c.depth, seed), before, c.level, "blocks");
            expect_as_model(dark_pixel_on_white(w, h, c.depth, seed), before, c.level,
                            "dark pixel on white");
            draw_realistic(back_buffer, seed);
            expect_as_model(read_bitmap(back_buffer), before, c.level, "discs and text");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TargetsDepthsAndLevels, EveryLevel,
                         ::testing::ValuesIn(filtered_depths_and_levels()), depth_level_name);

// ---- Byte 3 at 32 bits.

TEST_P(EveryTarget, FilteredPixelsLoseByte3AndOthersKeepIt) {
    USE_TARGET(GetParam());
    OPEN_OR_SKIP(32, 16, 12);
    clear_to_color(back_buffer, int(0xff000000u));
    putpixel(back_buffer, 5, 5, int(0xff808080u));
    antialias_level = 1;
    present_frame();
    EXPECT_EQ(uint32_t(getpixel(screen, 5, 5)) >> 24, 0u);
    EXPECT_EQ(uint32_t(getpixel(screen, 5, 4)) >> 24, 0u);
    EXPECT_EQ(uint32_t(getpixel(screen, 5, 4)), 25 * 0x010101u);
    EXPECT_EQ(uint32_t(getpixel(screen, 4, 4)), 0xff000000u);
    EXPECT_EQ(uint32_t(getpixel(screen, 9, 9)), 0xff000000u);
}

INSTANTIATE_TEST_SUITE_P(Targets, EveryTarget, ::testing::ValuesIn(EVERY_TARGET),
                         [](const ::testing::TestParamInfo<int64_t> &info) {
                             return target_name(info.param);
                         });

// ---- A plain copy when the filter is off or has no code for the depth.

struct CopyCase {
    int depth, level;
};

class PlainCopy : public Present, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PlainCopy, ScreenIsTheBackBuffer) {
    const CopyCase c = GetParam();
    OPEN_OR_SKIP(c.depth, 37, 23);
    Picture before = random_picture(SCREEN_W, SCREEN_H, 16, 3);
    for (uint32_t &v : before.px)
        v &= c.depth == 8 ? 0xff : 0xffff;
    show(before);
    draw_realistic(back_buffer, 4);
    putpixel(back_buffer, 10, 10, makecol(255, 255, 255));
    Picture back = read_bitmap(back_buffer);
    antialias_level = c.level;
    present_frame();
    expect_same(read_screen(), back, "screen");
    expect_same(read_bitmap(back_buffer), back, "back_buffer");
}

INSTANTIATE_TEST_SUITE_P(LevelsAndDepths, PlainCopy,
                         ::testing::Values(CopyCase{16, 0}, CopyCase{16, 5}, CopyCase{16, -1},
                                           CopyCase{32, 0}, CopyCase{15, 7}, CopyCase{24, 1},
                                           CopyCase{24, 4}, CopyCase{8, 2}),
                         [](const ::testing::TestParamInfo<CopyCase> &info) {
                             return "depth" + std::to_string(info.param.depth) + "_level" +
                                    (info.param.level < 0 ? "minus" : "") +
                                    std::to_string(std::abs(info.param.level));
                         });

// ---- Screens too small for the covered area.

struct TinyCase {
    int depth, w, h;
};

class TinyScreen : public Present, public ::testing::WithParamInterface<TinyCase> {};

TEST_P(TinyScreen, GetsNothingFromTheFilter) {
    const TinyCase c = GetParam();
    OPEN_OR_SKIP(c.depth, c.w, c.h);
    if (SCREEN_W >= 4 && SCREEN_H >= 4)
        GTEST_SKIP() << "the display gave a larger mode: " << SCREEN_W << "x" << SCREEN_H;
    Picture before = random_picture(SCREEN_W, SCREEN_H, c.depth, 5);
    show(before);
    Picture back = random_picture(SCREEN_W, SCREEN_H, c.depth, 6);
    write_bitmap(back_buffer, back);
    for (int level = 1; level <= 4; level++) {
        antialias_level = level;
        present_frame();
    }
    expect_same(read_screen(), before, "screen");
    expect_same(read_bitmap(back_buffer), back, "back_buffer");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyScreen,
                         ::testing::Values(TinyCase{16, 3, 3}, TinyCase{32, 3, 3},
                                           TinyCase{15, 3, 8}, TinyCase{32, 8, 3},
                                           TinyCase{16, 1, 1}),
                         [](const ::testing::TestParamInfo<TinyCase> &info) {
                             return "depth" + std::to_string(info.param.depth) + "_" +
                                    std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

// ---- A library whose channel tables are not the usual bit repetition: the filter takes
// whatever the library holds, on every target, as the model does.

class UnusualTables : public Present, public ::testing::WithParamInterface<int64_t> {
  protected:
    void SetUp() override {
        saved5 = _rgb_scale_5[3];
        saved6 = _rgb_scale_6[5];
        _rgb_scale_5[3] = 30;
        _rgb_scale_6[5] = 17;
    }
    void TearDown() override {
        _rgb_scale_5[3] = saved5;
        _rgb_scale_6[5] = saved6;
        Present::TearDown();
    }
    int saved5 = 0, saved6 = 0;
};

TEST_P(UnusualTables, EveryTargetGivesTheModel) {
    USE_TARGET(GetParam());
    for (int depth : {15, 16, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        if (back_buffer)
            destroy_bitmap(back_buffer);
        back_buffer = NULL;
        OPEN_OR_SKIP(depth, 100, 70);
        const Picture before = random_picture(SCREEN_W, SCREEN_H, depth, 9);
        for (int level : {1, 4}) {
            expect_as_model(random_picture(SCREEN_W, SCREEN_H, depth, 10), before, level, "random");
            expect_as_model(blocky_picture(SCREEN_W, SCREEN_H, depth, 11), before, level, "blocks");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UnusualTables, ::testing::ValuesIn(EVERY_TARGET),
                         [](const ::testing::TestParamInfo<int64_t> &info) {
                             return target_name(info.param);
                         });

} // namespace
