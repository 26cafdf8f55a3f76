// Measuring and drawing strings with real fonts onto real memory bitmaps.
#include "text/ttf_private.h"

#include "support/support.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Inclusive bounding box of the points passed to add; it starts inverted (x0 above x1) so empty()
// holds until the first point, and after add(3, 7) alone both corners are (3, 7).
struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool empty() const { return x0 > x1; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// The pixels that differ from the paper colour.
Box ink_box(BITMAP *bmp, int paper) {
    // Walks every pixel of the bitmap, so the result is empty when nothing differs from paper;
    // callers check empty() before reading the corners.
    Box b;
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++)
            if (getpixel(bmp, x, y) != paper)
                b.add(x, y);
    return b;
}

// Counts exact matches only, so a blended anti-aliased pixel counts neither as ink nor as paper.
int count_pixels(BITMAP *bmp, int color) {
    int n = 0;
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++)
            n += getpixel(bmp, x, y) == color;
    return n;
}

// Only a's width and height are walked, so b must be at least that large; every bitmap from page()
// here is the same size unless sizes are passed.
bool same_pixels(BITMAP *a, BITMAP *b) {
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++)
            if (getpixel(a, x, y) != getpixel(b, x, y))
                return false;
    return true;
}

// Mean column of the inked pixels in one row.
double row_centre(BITMAP *bmp, int y, int paper) {
    // Returns -1 for a row with no ink; ink at columns 4 and 6 gives 5.0, which lets the slash
    // test compare the lean of its top and bottom rows.
    double sum = 0;
    int n = 0;
    for (int x = 0; x < bmp->w; x++)
        if (getpixel(bmp, x, y) != paper) {
            sum += x;
            n++;
        }
    return n ? sum / n : -1;
}

// Fixture that owns two fonts, three colours and every bitmap made by page(); the sans face is set
// to 16 pixels while the fixed face keeps its own size, which the tests assume is 6 by 13 per
// cell.
class TtfDraw : public ::testing::Test {
  protected:
    void open_fonts(int depth) {
        // A fatal assertion here ends open_fonts, and since it runs from SetUp the test body is
        // then skipped.
        ASSERT_TRUE(test_set_mode(depth)) << "no " << depth << "-bit mode in the test display";
        ASSERT_EQ(ttf_init(), 0);
        sans = ttf_load_font(KELVORN_FONT_PATH);
        fixed = ttf_load_font(TEST_FIXED_FONT_PATH);
        ASSERT_TRUE(sans && fixed);
        ASSERT_EQ(ttf_set_font_height(sans, 16), 0);
        // The colours are made only after the mode is set because makecol packs for the current
        // colour depth; the three must differ so ink, box and paper pixels can be told apart.
        paper = makecol(20, 40, 60);
        ink = makecol(250, 200, 10);
        box = makecol(90, 0, 160);
    }
    void SetUp() override { open_fonts(32); }
    // Resets the default background to 0 and the drawing mode to solid, since tests change both
    // and they are global state that the next test would otherwise inherit.
    void TearDown() override {
        for (BITMAP *b : bitmaps)
            destroy_bitmap(b);
        ttf_destroy_font(sans);
        ttf_destroy_font(fixed);
        ttf_exit();
        ttf_set_default_bg(0);
        solid_mode();
    }
    // The page is cleared to paper so any pixel that is not paper was written by the call under
    // test, and it is destroyed in TearDown.
    BITMAP *page(int w = 320, int h = 80) {
        BITMAP *b = create_bitmap(w, h);
        clear_to_color(b, paper);
        bitmaps.push_back(b);
        return b;
    }
    // Caches the glyph for character c and hands back a reference into the font's glyph table, so
    // tests can read its bitmaps or overwrite its metrics before drawing again.
    TTF_GLYPH &entry(TTF_FONT *f, int c) {
        int g = ttf_glyph_index(f, c);
        ttf_cache_glyph(f, g);
        return f->glyphs[g];
    }
    // Replaces a cached glyph's grey bitmap with one row of given coverages, standing
    // on the top of the line at the pen.
    void plant_gray_row(TTF_FONT *f, int c, const std::vector<unsigned char> &row) {
        // The row is gray_width pixels wide with gray_left 0, so coverage k lands at column pen x
        // + k and the pixel for each planted value can be read back directly.
        TTF_GLYPH &e = entry(f, c);
        free(e.gray_pixels);
        e.gray_pixels = (unsigned char *)malloc(row.size());
        std::copy(row.begin(), row.end(), e.gray_pixels);
        e.has_gray = 1;
        e.gray_width = (int)row.size();
        e.gray_rows = 1;
        e.gray_left = 0;
        e.gray_top = f->ascent;
    }
    TTF_FONT *sans = NULL;
    TTF_FONT *fixed = NULL;
    int paper = 0, ink = 0, box = 0;
    std::vector<BITMAP *> bitmaps;
};

// Same fixture, opened at the colour depth given by the test parameter instead of 32 bits.
class TtfDrawDepth : public TtfDraw, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override { open_fonts(GetParam()); }
};

// Names each instance by its depth, such as 15bpp, so a failure shows which pixel format broke.
INSTANTIATE_TEST_SUITE_P(Depths, TtfDrawDepth, ::testing::Values(15, 16, 32),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::to_string(p.param) + "bpp";
                         });

// The fixed face advances 6 pixels per character, so five letters give 30 and two spaces 12.
TEST_F(TtfDraw, WidthsAndSpacing) {
    EXPECT_EQ(ttf_text_length(fixed, ""), 0);
    EXPECT_EQ(ttf_text_length(fixed, "Hello"), 30);
    EXPECT_EQ(ttf_text_length(fixed, "  "), 12);
    ttf_set_spacing(fixed, 2);
    // Spacing is added once per glyph: 30 plus five times 2 gives 40.
    EXPECT_EQ(ttf_text_length(fixed, "Hello"), 40);

    int a = ttf_text_length(sans, "A"), v = ttf_text_length(sans, "V");
    EXPECT_GT(a, 0);
    // The width of a pair is the plain sum of the two advances, with no pair adjustment.
    EXPECT_EQ(ttf_text_length(sans, "AV"), a + v) << "no kerning";
    EXPECT_LT(ttf_text_length(sans, "iiii"), ttf_text_length(sans, "MMMM"));
    ttf_set_spacing(sans, 5);
    // Spacing 5 on two glyphs adds 10 to the same sum.
    EXPECT_EQ(ttf_text_length(sans, "AV"), a + v + 10);
    // A combining accent advances by nothing, not even the spacing.
    EXPECT_EQ(ttf_text_length(sans, "e\xCC\x81"), ttf_text_length(sans, "e"));
}

// The expected count is the number of set pixels in the 1-bit bitmaps of the five glyphs, with 'l'
// counted twice; equality holds only if each set pixel becomes exactly one ink pixel and no two
// glyphs ink the same spot.
TEST_P(TtfDrawDepth, OneBitInksExactlyTheGlyphPixels) {
    for (TTF_FONT *f : {fixed, sans}) {
        BITMAP *bmp = page();
        ttf_textout_ex(bmp, f, "Hello", 10, 20, ink, -1);
        int expected = 0;
        for (char c : std::string("Hello")) {
            const TTF_GLYPH &e = entry(f, c);
            for (int i = 0; i < e.mono_width * e.mono_rows; i++)
                expected += e.mono_pixels[i] != 0;
        }
        int inked = count_pixels(bmp, ink);
        EXPECT_GT(inked, 0);
        EXPECT_EQ(inked, expected);
        // With background -1 no box is filled and the 1-bit renderer blends nothing, so each pixel
        // is either ink or untouched paper.
        EXPECT_EQ(inked + count_pixels(bmp, paper), bmp->w * bmp->h) << "nothing else touched";
        Box b = ink_box(bmp, paper);
        if (f == fixed) {
            // Every glyph stays inside its 6x13 cell.
            EXPECT_GE(b.x0, 10);
            // Five 6-pixel cells from x 10 end before column 40, and one 13-row line from y 20
            // ends before row 33.
            EXPECT_LT(b.x1, 10 + 30);
            EXPECT_GE(b.y0, 20);
            EXPECT_LT(b.y1, 20 + 13);
        }
    }
}

// Runs both renderers, but the anti-aliased one only on sans, since the fixed face supplies no
// grey bitmaps to draw.
TEST_P(TtfDrawDepth, GlyphsStandUprightOnTheBaseline) {
    for (bool aa : {false, true}) {
        // The strike has no grey bitmaps to draw.
        for (TTF_FONT *f :
             aa ? std::vector<TTF_FONT *>{sans} : std::vector<TTF_FONT *>{fixed, sans}) {
            SCOPED_TRACE(std::string(aa ? "aa " : "1-bit ") + (f == fixed ? "fixed" : "sans"));
            // Each string gets a fresh page so its ink box is measured alone.
            auto draw = [&](const char *s) {
                BITMAP *bmp = page();
                if (aa)
                    ttf_textout_aa_ex(bmp, f, s, 10, 10, ink, -1);
                else
                    ttf_textout_ex(bmp, f, s, 10, 10, ink, -1);
                return bmp;
            };
            // A slash leans right: its top row lies right of its bottom row.
            BITMAP *slash = draw("/");
            Box s = ink_box(slash, paper);
            ASSERT_FALSE(s.empty());
            EXPECT_GT(row_centre(slash, s.y0, paper), row_centre(slash, s.y1, paper));
            // Capitals end on the row above the baseline; descenders go below it.
            EXPECT_EQ(ink_box(draw("H"), paper).y1, 10 + f->ascent - 1);
            EXPECT_GT(ink_box(draw("g"), paper).y1, 10 + f->ascent - 1);
        }
    }
}

// Centring moves the text left by half its width (integer division) and right alignment by the
// whole width, so every edge of the ink box shifts by exactly that amount.
TEST_P(TtfDrawDepth, CentreAndRightShiftByHalfAndWholeWidth) {
    const char *text = "Hello, World";
    int w = ttf_text_length(sans, text);
    ASSERT_GT(w, 0);
    BITMAP *left = page(), *centre = page(), *right = page();
    ttf_textout_ex(left, sans, text, 200, 10, ink, -1);
    ttf_textout_centre_ex(centre, sans, text, 200, 10, ink, -1);
    ttf_textout_right_ex(right, sans, text, 200, 10, ink, -1);
    Box l = ink_box(left, paper), c = ink_box(centre, paper), r = ink_box(right, paper);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(c.x0, l.x0 - w / 2);
    EXPECT_EQ(c.x1, l.x1 - w / 2);
    EXPECT_EQ(r.x0, l.x0 - w);
    EXPECT_EQ(r.x1, l.x1 - w);
    EXPECT_EQ(c.y0, l.y0);
    EXPECT_EQ(r.y1, l.y1);

    // A text 7 pixels wide centred on 100 starts at 97, right-aligned at 93.
    ttf_set_spacing(fixed, 1);
    ASSERT_EQ(ttf_text_length(fixed, "A"), 7);
    BITMAP *seven = page();
    // The box colour shows the text's full extent whatever the glyph inks; 7 / 2 truncates to 3,
    // so the centred box covers 97 to 103 and the right-aligned one 93 to 99.
    ttf_textout_centre_ex(seven, fixed, "A", 100, 10, ink, box);
    ttf_textout_aa_right_ex(seven, fixed, "A", 100, 40, ink, box);
    EXPECT_EQ(getpixel(seven, 96, 10), paper);
    EXPECT_EQ(getpixel(seven, 97, 10), box);
    EXPECT_EQ(getpixel(seven, 103, 10), box);
    EXPECT_EQ(getpixel(seven, 104, 10), paper);
    EXPECT_EQ(getpixel(seven, 92, 40), paper);
    EXPECT_EQ(getpixel(seven, 93, 40), box);
    EXPECT_EQ(getpixel(seven, 99, 40), box);
    EXPECT_EQ(getpixel(seven, 100, 40), paper);
}

// For both renderers and both faces, the background box must be exactly ttf_text_length wide and
// the font's height tall, starting at the pen; strings of only spaces and the empty string test
// the box without ink.
TEST_P(TtfDrawDepth, BackgroundBoxIsTheLineHighAndTheTextWide) {
    using Draw = std::function<void(BITMAP *, TTF_FONT *, const char *, int)>;
    const Draw renderers[] = {
        [&](BITMAP *b, TTF_FONT *f, const char *s, int bg) {
            ttf_textout_ex(b, f, s, 20, 10, ink, bg);
        },
        [&](BITMAP *b, TTF_FONT *f, const char *s, int bg) {
            ttf_textout_aa_ex(b, f, s, 20, 10, ink, bg);
        },
    };
    for (const Draw &draw : renderers) {
        for (TTF_FONT *f : {fixed, sans}) {
            for (const char *s : {" ", "  Hi", ""}) {
                SCOPED_TRACE(std::string(f == fixed ? "fixed " : "sans ") + "'" + s + "'");
                BITMAP *bmp = page();
                draw(bmp, f, s, box);
                int w = ttf_text_length(f, s);
                // The empty string's box still covers columns x - 1 and x.
                int x0 = w ? 20 : 19, x1 = w ? 20 + w - 1 : 20;
                for (int y = 0; y < bmp->h; y++)
                    for (int x = 0; x < bmp->w; x++) {
                        int p = getpixel(bmp, x, y);
                        // Pixels outside the expected box must stay paper; inside it the box
                        // colour is required except where glyph ink or its blend falls.
                        bool inside = x >= x0 && x <= x1 && y >= 10 && y < 10 + f->height;
                        if (!inside) {
                            ASSERT_EQ(p, paper) << x << "," << y;
                        } else if (p != box) {
                            // Only a string with characters may leave anything but box colour
                            // inside its box.
                            ASSERT_TRUE(s[0]) << "ink in an empty string's box";
                        }
                    }
                // Checks the two opposite corners, so the box reaches its first column on the top
                // row and its last column on the bottom row.
                EXPECT_EQ(getpixel(bmp, x0, 10), box);
                EXPECT_EQ(getpixel(bmp, x1, 10 + f->height - 1), box);
            }
        }
    }
}

// Calls without _ex use the default background; a fixed-face space fills columns 10 to 15 and rows
// 10 to 22 with it, and column 16 stays paper.
TEST_F(TtfDraw, DefaultBackgroundIsZeroUntilChanged) {
    BITMAP *bmp = page();
    ttf_textout(bmp, fixed, " ", 10, 10, ink);
    ttf_textout_aa(bmp, fixed, " ", 10, 40, ink);
    EXPECT_EQ(getpixel(bmp, 10, 10), 0);
    EXPECT_EQ(getpixel(bmp, 15, 22), 0);
    EXPECT_EQ(getpixel(bmp, 15, 52), 0);
    EXPECT_EQ(getpixel(bmp, 16, 10), paper);

    // ttf_set_default_bg returns the previous default, so the calls here report 0, then -1, then
    // box in turn.
    EXPECT_EQ(ttf_set_default_bg(-1), 0);
    BITMAP *none = page();
    ttf_textout(none, fixed, " ", 10, 10, ink);
    ttf_textout_aa(none, fixed, " ", 10, 40, ink);
    // With default -1 no box is drawn and a space has no ink, so the page stays all paper.
    EXPECT_EQ(count_pixels(none, paper), none->w * none->h);

    EXPECT_EQ(ttf_set_default_bg(box), -1);
    BITMAP *boxed = page();
    ttf_textout_centre(boxed, fixed, " ", 10, 10, ink);
    // A 6-pixel space centred on 10 starts at 10 - 3 = 7.
    EXPECT_EQ(getpixel(boxed, 7, 10), box);
    EXPECT_EQ(ttf_set_default_bg(0), box);
}

// Runs only at the fixture's 32 bits, where each channel is 8 bits and the blend can be checked
// exactly.
TEST_F(TtfDraw, ColourRampFromBackgroundToText) {
    // One row of coverages planted in the cache, drawn over a background at 32 bits.
    const std::vector<unsigned char> coverage = {0, 1, 64, 128, 254, 255};
    plant_gray_row(sans, 'A', coverage);
    struct Channel {
        int bg, text;
        int expected[6];
    };
    // Expected channel values: zero coverage keeps the background, coverage 128 gives the midpoint
    // (100 to 200 gives 150), and when the text is darker than the background the top coverages
    // stop one short of it (255 to 0 gives 1).
    const Channel cases[] = {
        {0, 255, {0, 1, 64, 128, 254, 255}},        {255, 0, {255, 254, 191, 128, 2, 1}},
        {100, 200, {100, 100, 125, 150, 200, 200}}, {200, 100, {200, 199, 175, 150, 101, 101}},
        {77, 77, {77, 77, 77, 77, 77, 77}},
    };
    // Each case in each channel, the other two channels holding other cases.
    const int n = sizeof(cases) / sizeof(cases[0]);
    // Rotating the cases puts each one in red, green and blue across the five pages; for i = 4,
    // red uses case 4, green case 0 and blue case 1.
    for (int i = 0; i < n; i++) {
        const Channel &r = cases[i], &g = cases[(i + 1) % n], &b = cases[(i + 2) % n];
        BITMAP *bmp = page();
        int bg = makecol(r.bg, g.bg, b.bg);
        ttf_textout_aa_ex(bmp, sans, "A", 30, 10, makecol(r.text, g.text, b.text), bg);
        for (int k = 0; k < 6; k++) {
            // The planted row stands on the top of the line, so coverage k is read at column 30 +
            // k of row 10.
            int p = getpixel(bmp, 30 + k, 10);
            EXPECT_EQ(getr(p), r.expected[k]) << "case " << i << " entry " << (int)coverage[k];
            EXPECT_EQ(getg(p), g.expected[k]) << "case " << i << " entry " << (int)coverage[k];
            EXPECT_EQ(getb(p), b.expected[k]) << "case " << i << " entry " << (int)coverage[k];
        }
    }
}

// Without a background the anti-aliased renderer blends over whatever is on the bitmap; the bounds
// are loose because 15- and 16-bit pixels hold fewer levels per channel.
TEST_P(TtfDrawDepth, TranslucentWithoutBackgroundThenSolid) {
    plant_gray_row(sans, 'A', {255, 128, 0, 64});
    int black = makecol(0, 0, 0), white = makecol(255, 255, 255);
    BITMAP *bmp = create_bitmap(80, 40);
    bitmaps.push_back(bmp);
    clear_to_color(bmp, black);
    ttf_textout_aa_ex(bmp, sans, "A", 10, 5, white, -1);
    EXPECT_EQ(getpixel(bmp, 10, 5), white) << "full coverage is solid";
    int half = getpixel(bmp, 11, 5);
    for (int v : {getr(half), getg(half), getb(half)}) {
        EXPECT_GT(v, 100);
        EXPECT_LT(v, 150);
    }
    EXPECT_EQ(getpixel(bmp, 12, 5), black) << "no coverage, no change";
    int quarter = getr(getpixel(bmp, 13, 5));
    EXPECT_GT(quarter, 40);
    EXPECT_LT(quarter, 90);
    // The renderer sets translucent mode for the blend and must leave solid mode behind, or the
    // plain putpixel that follows would be blended too.
    EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
    int grey = makecol(96, 96, 96);
    putpixel(bmp, 40, 20, grey);
    EXPECT_EQ(getpixel(bmp, 40, 20), grey) << "later drawing is solid";

    // With a background, and with the 1-bit renderer, the caller's mode stays.
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 128);
    ttf_textout_aa_ex(bmp, sans, "A", 10, 20, white, box);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_TRANS);
    ttf_textout_ex(bmp, sans, "A", 10, 20, white, -1);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_TRANS);
    solid_mode();
}

// The fixed face has no grey bitmaps, so only the box appears: five 6 by 13 cells give 30 * 13 =
// 390 pixels and no ink.
TEST_F(TtfDraw, StrikeWithoutGreyDrawsOnlyTheBoxWhenAntialiased) {
    BITMAP *bmp = page();
    ttf_textout_aa_ex(bmp, fixed, "Hello", 10, 10, ink, box);
    EXPECT_EQ(count_pixels(bmp, ink), 0);
    EXPECT_EQ(count_pixels(bmp, box), 30 * 13);
}

// A fresh font per renderer starts with nothing cached, so each glyph's cached flag shows whether
// the draw call reached it; spacing 20 keeps the pens far apart.
TEST_P(TtfDrawDepth, DrawingStopsRightOfTheClip) {
    for (bool aa : {false, true}) {
        TTF_FONT *f = ttf_load_font(KELVORN_FONT_PATH);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ttf_set_font_height(f, 16), 0);
        ttf_set_spacing(f, 20);
        // The third glyph's pen lies exactly on cr, the fourth right of it.
        BITMAP *bmp = page();
        // The clip's right edge is inclusive, while cr is one past it, which the assertion
        // confirms equals the third glyph's pen.
        set_clip_rect(bmp, 0, 0, 10 + ttf_text_length(f, "AB") - 1, bmp->h - 1);
        ASSERT_EQ(bmp->cr, 10 + ttf_text_length(f, "AB"));
        if (aa)
            ttf_textout_aa_ex(bmp, f, "ABCDE", 10, 10, ink, -1);
        else
            ttf_textout_ex(bmp, f, "ABCDE", 10, 10, ink, -1);
        EXPECT_TRUE(f->glyphs[ttf_glyph_index(f, 'C')].cached) << "pen at cr is still drawn";
        EXPECT_FALSE(f->glyphs[ttf_glyph_index(f, 'D')].cached);
        EXPECT_FALSE(f->glyphs[ttf_glyph_index(f, 'E')].cached);
        Box b = ink_box(bmp, paper);
        ASSERT_FALSE(b.empty());
        // Glyph C's pen is at cr, so it is clipped away and the ink stays left of cr.
        EXPECT_LT(b.x1, bmp->cr);
        ttf_destroy_font(f);
    }
}

// Each case loads a fresh font, so the cached flag of 'W' tells whether that draw got past the
// quick test.
TEST_F(TtfDraw, QuickRejection) {
    BITMAP *bmp = page(200, 100);
    set_clip_rect(bmp, 50, 50, 149, 79); // ct 50, cb 80, cr 150
    struct Case {
        int x, y;
        bool drawn;
    } cases[] = {
        {151, 60, false}, {150, 60, true}, {0, 60, true}, // left of the clip is not tested
        {60, 36, false},  {60, 37, true},                 // y + height against ct
        {60, 80, true},   {60, 81, false},                // cb against y
    };
    // With the 13-row fixed font, y 36 gives 36 + 13 = 49, short of ct 50, and is rejected, while
    // 37 reaches it; x and y equal to cr and cb are still drawn, one more is not.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TTF_FONT *f = ttf_load_font(TEST_FIXED_FONT_PATH);
        ASSERT_NE(f, nullptr);
        // A call that goes on measures its text for the box; a rejected one touches
        // nothing, so its glyph stays unfilled.
        for (bool aa : {false, true}) {
            if (aa)
                ttf_textout_aa_ex(bmp, f, "W", c.x, c.y, ink, box);
            else
                ttf_textout_ex(bmp, f, "W", c.x, c.y, ink, box);
            EXPECT_EQ((bool)f->glyphs[ttf_glyph_index(f, 'W')].cached, c.drawn) << aa;
        }
        ttf_destroy_font(f);
    }
}

// Planting a vertical advance on the cached 'A' after the first draw changes where the following
// glyph is drawn but not the measured width: (6 + 2) * 2 = 16.
TEST_F(TtfDraw, PenMovesByAdvancesPlusSpacing) {
    ttf_set_spacing(fixed, 2);
    BITMAP *flat = page();
    ttf_textout_ex(flat, fixed, "AB", 10, 10, ink, -1);
    entry(fixed, 'A').advance_y = 5;
    EXPECT_EQ(ttf_text_length(fixed, "AB"), 16) << "only horizontal advances count";
    BITMAP *down = page();
    ttf_textout_ex(down, fixed, "AB", 10, 10, ink, -1);
    // B's cell starts at 10 + 6 + 2 in both, seven rows lower in the second.
    for (int y = 0; y + 7 < flat->h; y++)
        for (int x = 18; x < 24; x++)
            ASSERT_EQ(getpixel(flat, x, y), getpixel(down, x, y + 7)) << x << "," << y;

    // A glyph that does not advance leaves the pen where it is, spacing and all.
    entry(fixed, 'A').advance_x = 0;
    entry(fixed, 'A').advance_y = 0;
    BITMAP *stacked = page(), *overlaid = page();
    ttf_textout_ex(stacked, fixed, "AB", 10, 10, ink, -1);
    ttf_textout_ex(overlaid, fixed, "A", 10, 10, ink, -1);
    ttf_textout_ex(overlaid, fixed, "B", 10, 10, ink, -1);
    EXPECT_TRUE(same_pixels(stacked, overlaid));
}

// Each convenience member must produce exactly the pixels of the plain _ex call it stands for: the
// forms without _ex use the default background, set to box here, centre moves left by w / 2, right
// by w, and the printf forms format "%d-%s" to the same "42-ab".
TEST_F(TtfDraw, EveryMemberDrawsThroughItsRenderer) {
    ttf_set_default_bg(box);
    const int bg = makecol(0, 90, 0);
    const char *text = "42-ab";
    auto w = [&]() { return ttf_text_length(sans, text); };
    using Draw = std::function<void(BITMAP *)>;
    // The returned closures copy x and b, so each reference draw keeps its own position and
    // background after one() or aa() returns.
    auto one = [&](int x, int b) {
        return [=](BITMAP *m) { ttf_textout_ex(m, sans, text, x, 10, ink, b); };
    };
    auto aa = [&](int x, int b) {
        return [=](BITMAP *m) { ttf_textout_aa_ex(m, sans, text, x, 10, ink, b); };
    };
    const int x = 160;
    struct Case {
        const char *name;
        Draw member, reference;
    } cases[] = {
        {"textout", [&](BITMAP *m) { ttf_textout(m, sans, text, x, 10, ink); }, one(x, box)},
        {"textout_centre", [&](BITMAP *m) { ttf_textout_centre(m, sans, text, x, 10, ink); },
         one(x - w() / 2, box)},
        {"textout_centre_ex",
         [&](BITMAP *m) { ttf_textout_centre_ex(m, sans, text, x, 10, ink, bg); },
         one(x - w() / 2, bg)},
        {"textout_right", [&](BITMAP *m) { ttf_textout_right(m, sans, text, x, 10, ink); },
         one(x - w(), box)},
        {"textout_right_ex",
         [&](BITMAP *m) { ttf_textout_right_ex(m, sans, text, x, 10, ink, bg); }, one(x - w(), bg)},
        {"textout_aa", [&](BITMAP *m) { ttf_textout_aa(m, sans, text, x, 10, ink); }, aa(x, box)},
        {"textout_aa_centre", [&](BITMAP *m) { ttf_textout_aa_centre(m, sans, text, x, 10, ink); },
         aa(x - w() / 2, box)},
        {"textout_aa_centre_ex",
         [&](BITMAP *m) { ttf_textout_aa_centre_ex(m, sans, text, x, 10, ink, bg); },
         aa(x - w() / 2, bg)},
        {"textout_aa_right", [&](BITMAP *m) { ttf_textout_aa_right(m, sans, text, x, 10, ink); },
         aa(x - w(), box)},
        {"textout_aa_right_ex",
         [&](BITMAP *m) { ttf_textout_aa_right_ex(m, sans, text, x, 10, ink, bg); },
         aa(x - w(), bg)},
        {"textprintf", [&](BITMAP *m) { ttf_textprintf(m, sans, x, 10, ink, "%d-%s", 42, "ab"); },
         one(x, box)},
        {"textprintf_ex",
         [&](BITMAP *m) { ttf_textprintf_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab"); },
         one(x, bg)},
        {"textprintf_centre",
         [&](BITMAP *m) { ttf_textprintf_centre(m, sans, x, 10, ink, "%d-%s", 42, "ab"); },
         one(x - w() / 2, box)},
        {"textprintf_centre_ex",
         [&](BITMAP *m) { ttf_textprintf_centre_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab"); },
         one(x - w() / 2, bg)},
        {"textprintf_right",
         [&](BITMAP *m) { ttf_textprintf_right(m, sans, x, 10, ink, "%d-%s", 42, "ab"); },
         one(x - w(), box)},
        {"textprintf_right_ex",
         [&](BITMAP *m) { ttf_textprintf_right_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab"); },
         one(x - w(), bg)},
        {"textprintf_aa",
         [&](BITMAP *m) { ttf_textprintf_aa(m, sans, x, 10, ink, "%d-%s", 42, "ab"); }, aa(x, box)},
        {"textprintf_aa_ex",
         [&](BITMAP *m) { ttf_textprintf_aa_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab"); },
         aa(x, bg)},
        {"textprintf_aa_centre",
         [&](BITMAP *m) { ttf_textprintf_aa_centre(m, sans, x, 10, ink, "%d-%s", 42, "ab"); },
         aa(x - w() / 2, box)},
        {"textprintf_aa_centre_ex",
         [&](BITMAP *m) {
             ttf_textprintf_aa_centre_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab");
         },
         aa(x - w() / 2, bg)},
        {"textprintf_aa_right",
         [&](BITMAP *m) { ttf_textprintf_aa_right(m, sans, x, 10, ink, "%d-%s", 42, "ab"); },
         aa(x - w(), box)},
        {"textprintf_aa_right_ex",
         [&](BITMAP *m) { ttf_textprintf_aa_right_ex(m, sans, x, 10, ink, bg, "%d-%s", 42, "ab"); },
         aa(x - w(), bg)},
    };
    // An untouched page, so a member that draws nothing is caught even if its reference also drew
    // nothing.
    BITMAP *plain = page();
    for (const Case &c : cases) {
        BITMAP *got = page(), *want = page();
        c.member(got);
        c.reference(want);
        EXPECT_FALSE(same_pixels(got, plain)) << c.name << " drew nothing";
        EXPECT_TRUE(same_pixels(got, want)) << c.name;
    }
}

// The formatted text is cut before measuring, so the right-aligned box is also 511 cells wide: it
// covers columns 3999 - 3066 = 933 to 3998.
TEST_F(TtfDraw, LongFormattedTextIsCutToTheBuffer) {
    std::string long_text(600, 'x');
    BITMAP *bmp = page(4000, 20);
    ttf_textprintf_ex(bmp, fixed, 0, 0, ink, box, "%s", long_text.c_str());
    // 511 characters and the terminator fit: 511 cells of 6 pixels.
    EXPECT_EQ(getpixel(bmp, 511 * 6 - 1, 0), box);
    EXPECT_EQ(getpixel(bmp, 511 * 6, 0), paper);
    BITMAP *right = page(4000, 20);
    ttf_textprintf_right_ex(right, fixed, 3999, 0, ink, box, "%s", long_text.c_str());
    EXPECT_EQ(getpixel(right, 3999 - 511 * 6, 0), box);
    EXPECT_EQ(getpixel(right, 3999 - 511 * 6 - 1, 0), paper);
}

// Clearing the face's character map makes each character code act directly as a glyph index; a
// code with no glyph entry has no advance and no ink.
TEST_F(TtfDraw, CharactersWithoutACacheEntryMeasureAndDrawNothing) {
    // Without a character map the code is the glyph index; this face has 224 glyphs.
    fixed->face->charmap = NULL;
    ASSERT_LT(ttf_num_glyphs(fixed), 255);
    EXPECT_EQ(ttf_glyph_index(fixed, 'A'), 'A');
    EXPECT_EQ(ttf_text_length(fixed, "\xC3\xBF"), 0);
    int a = ttf_text_length(fixed, "A");
    EXPECT_GT(a, 0);
    // The unmapped characters before and after 'A' add no width.
    EXPECT_EQ(ttf_text_length(fixed, "\xC3\xBF"
                                     "A\xC3\xBF"),
              a);
    BITMAP *with = page(), *without = page();
    ttf_textout_ex(with, fixed,
                   "\xC3\xBF"
                   "A\xC3\xBF",
                   10, 10, ink, box);
    ttf_textout_ex(without, fixed, "A", 10, 10, ink, box);
    EXPECT_TRUE(same_pixels(with, without));
    // Drawing only unmapped characters with no background leaves the page unchanged.
    ttf_textout_aa_ex(with, fixed, "\xC3\xBF\xC3\xBF", 10, 40, ink, -1);
    EXPECT_TRUE(same_pixels(with, without));
}

} // namespace
