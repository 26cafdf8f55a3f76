#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/config.h"
#include "game/field.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/match.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "intro/cube.h"
#include "intro/demo.h"
#include "intro/intro.h"
#include "intro/worm.h"
#include "support/support.h"
#include "text/ttf.h"

namespace {

constexpr int SW = 800;
constexpr int SH = 600;

class IntroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_set_mode(32, SW, SH));
        ASSERT_EQ(ttf_init(), 0);
        for (TTF_FONT *&f : fonts) {
            f = ttf_load_font(KELVORN_FONT_PATH);
            ASSERT_NE(f, nullptr);
        }
        ttf_set_font_height(fonts[0], 16);
        ASSERT_TRUE(open_intro_fonts(KELVORN_FONT_PATH, intro_fonts));

        gfx_width = SW;
        gfx_height = SH;
        num_players = 4;
        bar_scale = 1.0f;
        back_buffer = create_bitmap(SW, SH);
        clear_bitmap(back_buffer);
        for (BITMAP *&face : cube_textures) {
            face = create_bitmap(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);
            clear_bitmap(face);
        }
        set_projection_viewport(0, 0, SW, SH);
        reset_cube_clock();
        key[KEY_ESC] = 0;
    }

    void TearDown() override {
        key[KEY_ESC] = 0;
        close_intro_fonts(intro_fonts);
    }

    static int count(BITMAP *bmp, int colour, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
        if (x1 < 0)
            x1 = bmp->w - 1;
        if (y1 < 0)
            y1 = bmp->h - 1;
        int n = 0;
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++)
                n += getpixel(bmp, x, y) == colour;
        }
        return n;
    }

    IntroFonts intro_fonts = {};
};

// ---------------------------------------------------------------------------------------
// The cube

// Each face a colour of its own, face f's texture split into four quadrants whose
// colours show which way up it was mapped.
class CubeTest : public IntroTest {
  protected:
    static int quadrant(int f, int q) { return makecol(40 * f + 10, 60 * q + 20, 255 - 30 * f); }

    void SetUp() override {
        IntroTest::SetUp();
        const int h = CUBE_TEXTURE_SIZE / 2;
        for (int f = 0; f < CUBE_FACES; f++) {
            for (int q = 0; q < 4; q++) {
                const int x = (q % 2) * h;
                const int y = (q / 2) * h;
                rectfill(cube_textures[f], x, y, x + h - 1, y + h - 1, quadrant(f, q));
            }
        }
    }

    // Faces with at least one pixel on the picture, in face order.
    std::vector<int> faces_seen(BITMAP *bmp) {
        bool seen[CUBE_FACES] = {};
        for (int y = 0; y < bmp->h; y++) {
            for (int x = 0; x < bmp->w; x++) {
                const int p = getpixel(bmp, x, y);
                for (int f = 0; f < CUBE_FACES; f++) {
                    for (int q = 0; q < 4; q++)
                        seen[f] = seen[f] || p == quadrant(f, q);
                }
            }
        }
        std::vector<int> faces;
        for (int f = 0; f < CUBE_FACES; f++) {
            if (seen[f])
                faces.push_back(f);
        }
        return faces;
    }
};

TEST_F(CubeTest, SquarePosesAtTheStartAndAtTheEnd) {
    struct Case {
        float clock;
        int face;
        int x0, y0, x1, y1; // the face's box on the screen
        float depth;
    };
    const Case cases[] = {
        {0, 0, SW / 4, SH / 4, 3 * SW / 4, 3 * SH / 4, 2},
        {896, 4, 0, 0, SW, SH, 1.5f},  // grown to 1.5: the last face fills the screen
        {5000, 4, 0, 0, SW, SH, 1.5f}, // and stays there
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clock);
        cube_clock = c.clock;
        transform_cube();
        const CubeFace &face = cube_screen_faces[c.face];
        EXPECT_EQ(face.vertices, cube_screen_vertices);
        const float xs[4] = {(float)c.x0, (float)c.x1, (float)c.x1, (float)c.x0};
        const float ys[4] = {(float)c.y0, (float)c.y0, (float)c.y1, (float)c.y1};
        // The texture's corner (0, 0) lies at the first corner of face 0 and at the
        // fourth of face 4; either way the picture must stand upright.
        const int first = c.face == 0 ? 0 : 3;
        for (int i = 0; i < 4; i++) {
            const CubeVertex &v = face.vertices[face.corners[(first + i) % 4]];
            EXPECT_NEAR(v.x, xs[i], 0.01) << i;
            EXPECT_NEAR(v.y, ys[i], 0.01) << i;
            EXPECT_NEAR(v.z, c.depth, 1e-5) << i;
        }

        clear_bitmap(back_buffer);
        draw_cube(back_buffer);
        EXPECT_EQ(faces_seen(back_buffer), std::vector<int>{c.face});
        const int qx = (c.x1 - c.x0) / 4;
        const int qy = (c.y1 - c.y0) / 4;
        EXPECT_EQ(getpixel(back_buffer, c.x0 + qx, c.y0 + qy), quadrant(c.face, 0));
        EXPECT_EQ(getpixel(back_buffer, c.x1 - qx, c.y0 + qy), quadrant(c.face, 1));
        EXPECT_EQ(getpixel(back_buffer, c.x0 + qx, c.y1 - qy), quadrant(c.face, 2));
        EXPECT_EQ(getpixel(back_buffer, c.x1 - qx, c.y1 - qy), quadrant(c.face, 3));
        if (c.face == 0) {
            EXPECT_EQ(getpixel(back_buffer, c.x0 - 2, c.y0 - 2), 0);
            EXPECT_EQ(getpixel(back_buffer, c.x1 + 2, c.y1 + 2), 0);
            EXPECT_NEAR(count(back_buffer, 0), SW * SH - (SW / 2) * (SH / 2), SW + SH);
        } else {
            EXPECT_LE(count(back_buffer, 0), SW + SH);
        }
    }
}

TEST_F(CubeTest, PoseIsTheSameOnBothSidesOfEachPhaseBoundary) {
    for (float bound : {512.0f, 576.0f, 640.0f, 896.0f}) {
        SCOPED_TRACE(bound);
        cube_clock = std::nextafter(bound, 0.0f);
        transform_cube();
        CubeVertex below[CUBE_VERTICES];
        std::copy(cube_screen_vertices, cube_screen_vertices + CUBE_VERTICES, below);
        cube_clock = std::nextafter(bound, 2000.0f);
        transform_cube();
        for (int v = 0; v < CUBE_VERTICES; v++) {
            EXPECT_NEAR(cube_screen_vertices[v].x, below[v].x, 0.05) << v;
            EXPECT_NEAR(cube_screen_vertices[v].y, below[v].y, 0.05) << v;
            EXPECT_NEAR(cube_screen_vertices[v].z, below[v].z, 1e-4) << v;
        }
    }
    EXPECT_FLOAT_EQ(cube_pose(896).scale, 1.5f);
    EXPECT_FLOAT_EQ(cube_pose(768).scale, 1.25f);
}

TEST_F(CubeTest, FacesTurnedAwayAreNotDrawn) {
    cube_clock = 0;
    transform_cube();
    const CubeFace &front = cube_screen_faces[0];
    const CubeVertex *v = front.vertices;
    const int *c = front.corners;

    // The front face drawn with its corners the other way round faces away.
    clear_bitmap(back_buffer);
    draw_cube_face(back_buffer, &v[c[0]], &v[c[3]], &v[c[2]], &v[c[1]], POLYTYPE_PTEX, 0);
    EXPECT_EQ(count(back_buffer, 0), SW * SH);
    draw_cube_face(back_buffer, &v[c[0]], &v[c[1]], &v[c[2]], &v[c[3]], POLYTYPE_PTEX, 0);
    EXPECT_EQ(getpixel(back_buffer, 500, 400), quadrant(0, 3));

    // All the way through the turns, the tilt and the growth: one to three faces.
    set_projection_viewport(0, 0, 160, 120);
    BITMAP *small = create_bitmap(160, 120);
    for (float t = 0; t < 1000; t += 7) {
        SCOPED_TRACE(t);
        cube_clock = t;
        transform_cube();
        clear_bitmap(small);
        draw_cube(small);
        const std::vector<int> seen = faces_seen(small);
        EXPECT_GE(seen.size(), 1u);
        EXPECT_LE(seen.size(), 3u);
    }
    destroy_bitmap(small);
}

TEST_F(CubeTest, ClockRunsAt35UnitsASecond) {
    reset_cube_clock();
    advance_cube_clock(0.5f);
    advance_cube_clock(0.25f);
    EXPECT_FLOAT_EQ(cube_clock, 26.25f);
    reset_cube_clock();
    EXPECT_EQ(cube_clock, 0.0f);
}

// ---------------------------------------------------------------------------------------
// The cube phase's faces

enum Content {
    BLACK,     // nothing drawn on the face
    DEMO,      // a demo with its grey status strip
    WORD,      // white text on black
    GREY32,    // filled with grey 32, no text
    GREY_TEXT, // white with the title in grey 191
    TITLE,     // white with the title in black
    FADING,    // white with a title already half faded to white
    WHITE,     // plain white
    CREDITS,   // white with the credits lines, faded or not
    UNKNOWN,
};

class CubeFacesTest : public IntroTest {
  protected:
    void SetUp() override {
        IntroTest::SetUp();
        start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);
        set_frame_time(0.001); // the clock stays where the test puts it
    }

    static Content classify(BITMAP *face) {
        const int total = CUBE_TEXTURE_SIZE * CUBE_TEXTURE_SIZE;
        const int white_colour = makecol(255, 255, 255);
        const int black = count(face, 0);
        const int white = count(face, white_colour);
        if (black == total)
            return BLACK;
        if (getpixel(face, 511, 511) == makecol(128, 128, 128))
            return DEMO;
        if (black + white == total && getpixel(face, 0, 0) == 0)
            return WORD;
        if (count(face, makecol(32, 32, 32)) == total)
            return GREY32;
        if (white == total)
            return WHITE;
        if (getpixel(face, 0, 0) != white_colour)
            return UNKNOWN;
        // White with something on it.
        if (count(face, makecol(191, 191, 191)) > 100)
            return GREY_TEXT;
        if (black > 100 && black + white == total)
            return TITLE;
        if (black == 0) {
            // The first credits line lies above the title's line.
            const int above = count(face, white_colour, 0, 184, 511, 199);
            return above < 512 * 16 ? CREDITS : FADING;
        }
        return UNKNOWN;
    }
};

TEST_F(CubeFacesTest, WhatEachFaceShowsByTheClock) {
    struct Case {
        float clock;
        Content faces[CUBE_FACES];
    };
    const Content B = BLACK;
    const Case cases[] = {
        {0, {B, B, B, B, B, B}},
        {32, {DEMO, B, B, WORD, B, B}},
        {64, {B, B, B, WORD, B, B}}, // at its bounds the demo shows on neither face
        {100, {B, DEMO, B, WORD, B, B}},
        {128, {B, DEMO, B, B, B, B}},
        {200, {DEMO, B, WORD, B, B, B}},
        {256, {DEMO, B, B, B, B, B}},
        {300, {DEMO, B, B, WORD, B, B}},
        {320, {B, B, B, WORD, B, B}},
        {384, {B, B, B, B, B, B}},
        {400, {GREY32, GREY32, GREY32, GREY32, GREY32, GREY32}},
        {512, {B, B, B, B, B, B}},
        {520, {GREY_TEXT, GREY_TEXT, GREY_TEXT, GREY_TEXT, GREY_TEXT, GREY_TEXT}},
        {600, {TITLE, TITLE, TITLE, TITLE, TITLE, TITLE}},
        {960, {B, B, B, B, B, B}},
        {1000, {B, B, B, B, FADING, B}},
        {1024, {B, B, B, B, B, B}},
        {1050, {B, B, B, B, WHITE, B}},
        {1088, {B, B, B, B, B, B}},
        {1100, {B, B, B, B, CREDITS, B}},
        {1152, {B, B, B, B, CREDITS, B}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clock);
        cube_clock = c.clock;
        draw_cube_faces(intro_fonts);
        for (int f = 0; f < CUBE_FACES; f++) {
            EXPECT_EQ(classify(cube_textures[f]), c.faces[f]) << "face " << f;
            clear_bitmap(cube_textures[f]);
        }
    }
}

TEST_F(CubeFacesTest, CreditsLinesInTheirColoursOnceFadedIn) {
    first_run = true;
    cube_clock = 1152;
    draw_cube_faces(intro_fonts);
    BITMAP *page = cube_textures[4];
    struct Line {
        int y, r, g, b;
    };
    const Line lines[] = {{184, 255, 0, 0},   {216, 204, 0, 51}, {248, 153, 0, 102},
                          {264, 102, 0, 153}, {280, 51, 0, 204}, {312, 0, 0, 255}};
    for (const Line &line : lines) {
        SCOPED_TRACE(line.y);
        EXPECT_GT(count(page, makecol(line.r, line.g, line.b), 0, line.y, 511, line.y + 15), 50);
    }
    // Nothing but white around the lines.
    EXPECT_EQ(count(page, makecol(255, 255, 255), 0, 0, 511, 183), 512 * 184);
    EXPECT_EQ(count(page, makecol(255, 255, 255), 0, 328, 511, 511), 512 * 184);
    EXPECT_FALSE(first_run);
}

// ---------------------------------------------------------------------------------------
// The exit rule

TEST_F(CubeFacesTest, EscapeIsIgnoredOnAFirstRunUntilTheCreditsHaveFadedIn) {
    struct Case {
        bool escape, first;
        bool leaves;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const Case &c : cases) {
        key[KEY_ESC] = c.escape;
        first_run = c.first;
        EXPECT_EQ(intro_exit_requested(), c.leaves) << c.escape << c.first;
    }

    key[KEY_ESC] = 1;
    first_run = true;
    for (float t : {1000.0f, 1100.0f, 1151.99f}) {
        cube_clock = t;
        draw_cube_faces(intro_fonts);
        EXPECT_FALSE(intro_exit_requested()) << t;
    }
    cube_clock = 1152;
    draw_cube_faces(intro_fonts);
    EXPECT_TRUE(intro_exit_requested());
}

TEST_F(IntroTest, EscapeHeldAtTheEndOfTheSetUpLeavesAfterTheWaitWithoutAFrame) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    perf_frequency = double(f.QuadPart);
    first_run = false;
    key[KEY_ESC] = 1;
    clear_to_color(back_buffer, makecol(1, 2, 3));
    const auto start = std::chrono::steady_clock::now();
    play_intro();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The set-up's rest waits on the clock, so it never ends early; how much longer a
    // loaded machine takes is not the intro's to say.
    EXPECT_GE(seconds, 1.0);
    EXPECT_EQ(get_frame_time(), 0.25); // no frame was measured
    EXPECT_EQ(count(back_buffer, makecol(1, 2, 3)), SW * SH);
    for (BITMAP *face : cube_textures) {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->w, CUBE_TEXTURE_SIZE);
        EXPECT_EQ(count(face, 0), CUBE_TEXTURE_SIZE * CUBE_TEXTURE_SIZE);
    }
}

// ---------------------------------------------------------------------------------------
// The opening: the worm and its line, the fades, the countdown wipe and "GO!!!"

// The fonts as start-up and the first match set-up size them, and pictures to hold the
// frames against.
class OpeningTest : public IntroTest {
  protected:
    void SetUp() override {
        IntroTest::SetUp();
        ttf_set_font_height(fonts[1], 14);
        ttf_set_font_height(fonts[2], 32);
        start_match();
        set_frame_time(0.01);
        white = makecol(255, 255, 255);
    }

    // One frame at t, from the cleared buffer that the loop leaves, after a frame of
    // 0.01 s.
    void frame_at(double t) {
        clear_bitmap(back_buffer);
        set_frame_time(0.01);
        draw_intro_frame(t, intro_fonts);
    }

    // The worm along y = 60 from x = 300 leftwards, its target far to its right: all it
    // draws lies above y = 80.
    static void park_worm() {
        for (int i = 0; i < INTRO_WORM_POINTS; i++) {
            intro_worm.x[i] = (float)(300 - i);
            intro_worm.y[i] = 60;
        }
        intro_worm.length = 40;
        worm_target_x = 700;
        worm_target_y = 60;
    }

    // colour under the black overlay of that alpha, as the library's blender gives it.
    static int overlaid(int colour, int alpha) {
        BITMAP *pixel = create_bitmap(1, 1);
        clear_to_color(pixel, colour);
        drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
        set_trans_blender(0, 0, 0, alpha);
        rectfill(pixel, 0, 0, 0, 0, 0);
        drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
        const int result = getpixel(pixel, 0, 0);
        destroy_bitmap(pixel);
        return result;
    }

    // text alone in white on black, centred on the screen's middle with its top at y.
    static BITMAP *text_alone(int font, const char *text, int y) {
        BITMAP *bmp = create_bitmap(SW, SH);
        clear_bitmap(bmp);
        ttf_textout_centre_ex(bmp, fonts[font], text, SW / 2, y, makecol(255, 255, 255), -1);
        return bmp;
    }

    // The rows [top, bottom) that hold ink on bmp.
    static bool ink_within(BITMAP *bmp, int top, int bottom) {
        int ink = 0;
        for (int y = 0; y < SH; y++) {
            for (int x = 0; x < SW; x++) {
                if (getpixel(bmp, x, y) != 0) {
                    if (y < top || y >= bottom)
                        return false;
                    ink++;
                }
            }
        }
        return ink > 0;
    }

    int white = 0; // once the mode is set
};

TEST_F(OpeningTest, FadeInBringsTheWormUpOutOfBlack) {
    // The first frame only places the worm, and covers whatever lies there with black.
    clear_to_color(back_buffer, white);
    set_frame_time(0.25);
    draw_intro_frame(0, intro_fonts);
    EXPECT_EQ(count(back_buffer, 0), SW * SH);

    struct Case {
        double t;
        int alpha; // 255 - 255 t, truncated
    };
    const Case cases[] = {{0.25, 192}, {0.5, 128}, {0.9, 26}, {0.999, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        park_worm();
        frame_at(c.t);
        const int dimmed = overlaid(white, c.alpha);
        const int worm = count(back_buffer, dimmed);
        EXPECT_GT(worm, 100); // the line and the target's two circles
        EXPECT_EQ(worm + count(back_buffer, 0), SW * SH);
    }
}

TEST_F(OpeningTest, TheLineFadesInStaysWhiteAndGoesWithTheFadeOut) {
    struct Case {
        double t;
        int grey;  // of the line; -1 when there is none
        int alpha; // of the fade-out; -1 when there is none
        bool worm;
    };
    const Case cases[] = {
        {1.0, -1, -1, true},  {1.5, -1, -1, true},   {2.0, -1, -1, true},   {2.25, 63, -1, true},
        {2.5, 127, -1, true}, {2.75, 191, -1, true}, {3.0, -1, -1, true},   {3.01, 255, -1, true},
        {4.0, 255, -1, true}, {5.0, 255, -1, true},  {6.0, 255, 127, true}, {6.9, 255, 242, true},
        {7.0, -1, -1, false}, {7.5, -1, -1, false},  {8.0, -1, -1, false},
    };
    // Centred, two of its lines above the bottom, in the 16-pixel label font.
    BITMAP *line = text_alone(FONT_LABEL, "This stuff is under your dignity!", 568);
    ASSERT_TRUE(ink_within(line, 568, 584));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        park_worm();
        frame_at(c.t);
        const int grey = makecol(c.grey, c.grey, c.grey);
        const int text = c.alpha < 0 ? grey : overlaid(grey, c.alpha);
        const int worm = c.alpha < 0 ? white : overlaid(white, c.alpha);
        int wrong = 0, worm_pixels = 0;
        for (int y = 0; y < SH; y++) {
            for (int x = 0; x < SW; x++) {
                const int p = getpixel(back_buffer, x, y);
                if (y < 80 && c.worm && p == worm) {
                    worm_pixels++;
                    continue;
                }
                const bool ink = c.grey >= 0 && getpixel(line, x, y) != 0;
                wrong += p != (ink ? text : 0);
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.worm) {
            EXPECT_GT(worm_pixels, 100);
        }
    }
    destroy_bitmap(line);
}

TEST_F(OpeningTest, CountdownWipeUncoversTheHiddenWords) {
    struct Step {
        const char *text, *word;
        int font, height; // the font's line height is also the text's lift over the middle
    };
    const Step steps[] = {{"Get ready...", "THIS", FONT_GET_READY, 16},
                          {"3...", "IS", FONT_THREE, 32},
                          {"2...", "THE", FONT_TWO, 64},
                          {"1...", "BEST!", FONT_ONE, 128}};
    struct Case {
        double t;
        int step;
    };
    const Case cases[] = {{8.25, 0}, {9.0, 0},  {9.5, 0},  {10.5, 1}, {11.0, 1}, {11.75, 1},
                          {12.2, 2}, {13.0, 2}, {13.6, 2}, {14.5, 3}, {15.0, 3}, {15.99, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        const Step &s = steps[c.step];
        ASSERT_EQ(ttf_get_font_height(fonts[s.font]), s.height);
        // The text fills the line above the middle, the word the line below it.
        BITMAP *text = text_alone(s.font, s.text, SH / 2 - s.height);
        BITMAP *word = text_alone(s.font, s.word, SH / 2);
        ASSERT_TRUE(ink_within(text, SH / 2 - s.height, SH / 2));
        ASSERT_TRUE(ink_within(word, SH / 2, SH / 2 + s.height));
        frame_at(c.t);

        // The triangle's long edge runs from (W f, H) to (W, H f), f falling from 1 to -1
        // over the step; pixels within 1.5 of it are left out.
        const double f = 9 + 2 * c.step - c.t;
        const double ax = (int)(SW * f), ay = SH, cx = SW, cy = (int)(SH * f);
        const double edge = std::hypot(cx - ax, cy - ay);
        int wrong = 0, inside = 0, outside = 0;
        for (int y = 0; y < SH; y++) {
            for (int x = 0; x < SW; x++) {
                // Positive toward the bottom-right corner.
                const double d = ((cx - ax) * (ay - y) - (ay - cy) * (x - ax)) / edge;
                if (std::fabs(d) < 1.5)
                    continue;
                const bool under = d < 0;
                inside += under;
                outside += !under;
                // White on white and black on black vanish.
                int expected = under ? 0 : white;
                if (getpixel(text, x, y))
                    expected = 0;
                if (getpixel(word, x, y))
                    expected = white;
                wrong += getpixel(back_buffer, x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
        destroy_bitmap(text);
        destroy_bitmap(word);
    }
}

TEST_F(OpeningTest, GoFlashesOnTheWhiteScreenUntilTheDemos) {
    enum Screen { WHITE, GO, BLACK };
    struct Case {
        double t;
        Screen screen;
    };
    const Case cases[] = {{16.0, WHITE},  {16.1, WHITE}, {16.25, WHITE}, {16.3, GO},
                          {16.49, GO},    {16.5, WHITE}, {16.6, WHITE},  {16.75, WHITE},
                          {16.8, GO},     {16.99, GO},   {17.0, WHITE},  {17.1, WHITE},
                          {17.25, WHITE}, {17.3, GO},    {17.49, GO},    {17.5, BLACK}};
    // Twice the height of the text before it, centred on the middle.
    ASSERT_EQ(ttf_get_font_height(fonts[FONT_GO]), 256);
    BITMAP *go = text_alone(FONT_GO, "GO!!!", SH / 2 - 128);
    ASSERT_TRUE(ink_within(go, SH / 2 - 128, SH / 2 + 128));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        frame_at(c.t);
        int wrong = 0;
        for (int y = 0; y < SH; y++) {
            for (int x = 0; x < SW; x++) {
                int expected = c.screen == BLACK ? 0 : white;
                if (c.screen == GO && getpixel(go, x, y))
                    expected = 0;
                wrong += getpixel(back_buffer, x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    destroy_bitmap(go);
}

// ---------------------------------------------------------------------------------------
// The whole-screen demos

TEST(IntroDemoRestarts, TenFloatSumsFrom17_5To25_15) {
    const DemoRestarts r = demo_restart_times();
    ASSERT_EQ(r.count, 10);
    EXPECT_EQ(r.times[0], 17.5f);
    float z = 17.5f;
    for (int i = 0; i < r.count; i++) {
        EXPECT_EQ(r.times[i], z) << i;
        EXPECT_NEAR(r.times[i], 17.5 + 0.85 * i, 1e-5) << i;
        z = (float)(z + 0.85);
    }
    EXPECT_NEAR(r.times[9], 25.15, 1e-5);
    EXPECT_GE(z, 26.0f); // the next sum ends the list
}

TEST_F(IntroTest, AFrameThatPassesEveryRestartStartsEachDemoThenTheCubePhase) {
    // From 17 s straight past 26 s: ten whole-screen restarts, the cube phase's own, and
    // no demo step; each start_demo draws 59 values.
    srand(5);
    std::vector<int> sequence(11 * 59 + 1);
    for (int &r : sequence)
        r = rand();
    srand(5);
    set_frame_time(9.5);
    draw_intro_frame(26.5, intro_fonts);
    EXPECT_EQ(rand(), sequence.back());
    EXPECT_EQ(food_age, 0.0f); // placed, never drawn
    EXPECT_GT(cube_clock, 332.0f);
}

// ---------------------------------------------------------------------------------------
// The attract demo

TEST_F(IntroTest, StartDemoDrawsItsOwnValuesInOrder) {
    for (int i = 0; i < MAX_PLAYERS; i++) {
        players[i].x[DEMO_BODY_POINTS] = -7;
        players[i].y[DEMO_BODY_POINTS] = -8;
    }
    srand(77);
    std::vector<int> r(1 + 8 * 7 + 2);
    for (int &v : r)
        v = rand();
    srand(77);
    start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);

    const int n = r[0] % 4 + 3;
    EXPECT_EQ(demo_num_players, n);
    const int h = 512 - 15 * n - 5;
    for (int i = 0; i < MAX_PLAYERS; i++) {
        SCOPED_TRACE(i);
        const int *d = &r[1 + 7 * i];
        const Vorlek &v = players[i];
        EXPECT_EQ(v.heading, (float)((d[0] % 628000) * 0.00001));
        EXPECT_EQ(v.index, i);
        EXPECT_EQ(v.x[0], (float)(d[1] % 512));
        EXPECT_EQ(v.y[0], (float)(d[2] % h));
        EXPECT_EQ(v.color, makecol(d[5] % 256, d[4] % 256, d[3] % 256));
        EXPECT_FALSE(v.dead);
        EXPECT_EQ(v.length, (float)(d[6] % 100 + 50));
        EXPECT_EQ(v.target_length, v.length);
        // Straight behind the head, against the heading, one pixel apart.
        const double back = std::atan2(v.y[159] - v.y[0], v.x[159] - v.x[0]);
        EXPECT_NEAR(std::remainder(back - v.heading - M_PI, 2 * M_PI), 0, 1e-3);
        EXPECT_NEAR(std::hypot(v.x[159] - v.x[0], v.y[159] - v.y[0]), 159, 1e-2);
        EXPECT_EQ(v.x[DEMO_BODY_POINTS], -7.0f);
        EXPECT_EQ(v.y[DEMO_BODY_POINTS], -8.0f);
    }
    EXPECT_EQ(food_x, r[57] % 512);
    EXPECT_EQ(food_y, r[58] % h);
    EXPECT_EQ(food_age, 0.0f);
}

TEST_F(IntroTest, DemoFieldAndStatusRowsOnAFace) {
    num_players = 1; // the match's setting plays no part in a demo
    srand(3);
    start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);
    demo_num_players = 6;
    const VorlekField field = demo_field(512, 512);
    EXPECT_EQ(field.width, 512);
    EXPECT_EQ(field.height, 417);
    EXPECT_EQ(field.slots, 6);
    EXPECT_TRUE(field.all_computer);

    // Six vorleks lying along the top, out of the way of the strip.
    for (int i = 0; i < MAX_PLAYERS; i++) {
        Vorlek &v = players[i];
        for (int k = 0; k < 300; k++) {
            v.x[k] = (float)(500 - k);
            v.y[k] = (float)(30 + 40 * i);
        }
        v.heading = 0;
        v.color = makecol(20 + 30 * i, 200, 100);
        v.length = v.target_length = 60;
    }
    players[6].color = players[7].color = makecol(255, 0, 255);
    food_x = 5;
    food_y = 400;
    food_age = 100;
    BITMAP *face = cube_textures[0];
    step_demo(face, 1);

    const int grey = makecol(128, 128, 128);
    EXPECT_EQ(count(face, grey, 0, 416, 511, 416), 0);
    EXPECT_EQ(getpixel(face, 5, 417), grey);
    EXPECT_EQ(getpixel(face, 511, 511), grey);
    for (int j = 0; j < 6; j++) {
        SCOPED_TRACE(j);
        const int row = 422 + 15 * j;
        EXPECT_EQ(status_row(512, demo_num_players, j), row);
        EXPECT_EQ(getpixel(face, 101, row), players[j].color);
        EXPECT_EQ(getpixel(face, 101, row + 10), players[j].color);
        EXPECT_EQ(getpixel(face, 101, row - 1), grey);
        EXPECT_EQ(getpixel(face, 101, row + 11), grey);
        EXPECT_GT(count(face, players[j].color, 0, 0, 511, 416), 100); // stepped and drawn
    }
    EXPECT_EQ(count(face, makecol(255, 0, 255)), 0); // slots 6 and 7 take no part
    EXPECT_FLOAT_EQ(demo_longest_length, 60);
}

TEST_F(IntroTest, DemoFoodReappearsInsideItsField) {
    srand(9);
    start_demo(CUBE_TEXTURE_SIZE, CUBE_TEXTURE_SIZE);
    const int h = demo_field(512, 512).height;
    for (int round = 0; round < 50; round++) {
        // The head of slot 0 right on the food.
        players[0].x[0] = (float)food_x;
        players[0].y[0] = (float)food_y;
        players[0].dead = false;
        step_demo(cube_textures[0], 0.01f);
        EXPECT_LT(food_x, 512);
        EXPECT_LT(food_y, h);
        EXPECT_FLOAT_EQ(food_age, (float)(0.01f * 0.8333334));
    }
}

// ---------------------------------------------------------------------------------------
// The worm

TEST_F(IntroTest, WormStartsAsAHorizontalLineWithItsTarget) {
    srand(21);
    const int r[5] = {rand(), rand(), rand(), rand(), rand()};
    srand(21);
    init_intro_worm();
    EXPECT_EQ(intro_worm.x[0], (float)(r[0] % SW));
    EXPECT_EQ(intro_worm.y[0], (float)(r[1] % SH));
    EXPECT_EQ(intro_worm.length, r[2] % 30 + 25);
    EXPECT_EQ(worm_target_x, r[3] % SW);
    EXPECT_EQ(worm_target_y, r[4] % SH);
    for (int i = 1; i < INTRO_WORM_POINTS; i++) {
        EXPECT_EQ(intro_worm.x[i], intro_worm.x[0] - i);
        EXPECT_EQ(intro_worm.y[i], intro_worm.y[0]);
    }
}

TEST_F(IntroTest, WormMovesAlongOneAxisByWholePixelDifferences) {
    struct Case {
        float hx;
        int tx, ty; // target, the head's y being 100
        float mx, my;
    };
    const Case cases[] = {
        {100, 107, 130, 0, 1},   // 7 away in x: along y
        {100, 108, 130, 1, 0},   // 8 away: along x first
        {100, 92, 70, -1, 0},    //
        {100, 103, 70, 0, -1},   //
        {100.9f, 93, 130, 0, 1}, // -7 once the head is truncated
        {99.1f, 107, 130, 1, 0}, // 8 from the truncated head, though 7.9 away
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hx << " " << c.tx << " " << c.ty);
        intro_worm.x[0] = c.hx;
        intro_worm.y[0] = 100;
        intro_worm.length = 30;
        worm_target_x = c.tx;
        worm_target_y = c.ty;
        step_intro_worm(0.01f); // one pixel
        EXPECT_EQ(intro_worm.length, 30);
        EXPECT_EQ(intro_worm.x[1], c.hx);
        EXPECT_NEAR(intro_worm.x[0], c.hx + c.mx, 1e-4);
        EXPECT_NEAR(intro_worm.y[0], 100 + c.my, 1e-4);
    }
}

TEST_F(IntroTest, WormGrowsByTenPerTargetUpTo255) {
    struct Case {
        int before, after;
    };
    const Case cases[] = {{25, 35}, {54, 64}, {244, 254}, {250, 255}, {255, 255}};
    for (const Case &c : cases) {
        intro_worm.x[0] = 300;
        intro_worm.y[0] = 300;
        intro_worm.length = c.before;
        worm_target_x = 310; // inclusive bounds
        worm_target_y = 290;
        step_intro_worm(0);
        EXPECT_EQ(intro_worm.length, c.after) << c.before;
        EXPECT_FALSE(worm_target_x == 310 && worm_target_y == 290);
    }
}

TEST_F(IntroTest, ALongWormJoinsOnlyItsStoredPoints) {
    for (int i = 0; i < INTRO_WORM_POINTS; i++) {
        intro_worm.x[i] = (float)(501 - i);
        intro_worm.y[i] = 300;
    }
    intro_worm.length = 255;
    worm_target_x = 100;
    worm_target_y = 100;
    clear_bitmap(back_buffer);
    step_intro_worm(0.01f);
    const int white = makecol(255, 255, 255);
    // The head moved from 501 to 500; the trail now ends at 501 - 62.
    EXPECT_EQ(count(back_buffer, white, 0, 300, SW - 1, 300), 63);
    EXPECT_EQ(getpixel(back_buffer, 439, 300), white);
    EXPECT_EQ(getpixel(back_buffer, 438, 300), 0);
    const int circles = count(back_buffer, white, 85, 85, 115, 115);
    EXPECT_GT(circles, 0);
    EXPECT_EQ(count(back_buffer, white), 63 + circles);
}

} // namespace
