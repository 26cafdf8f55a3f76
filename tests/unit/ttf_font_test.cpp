// Font objects and the glyph cache, against real font files through FreeType.
#include "text/ttf_private.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Reads the whole file as bytes. A path that cannot be opened gives an empty vector, because the
// iterator over a stream with no open file starts at its end.
Bytes read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a big-endian 16-bit value, the byte order TrueType stores integers in: bytes 0x01 0x02
// give 258. The caller must keep at + 1 inside the vector.
unsigned be16(const Bytes &b, size_t at) {
    return b[at] << 8 | b[at + 1];
}
// Reads a big-endian 32-bit value as two 16-bit halves, the high half first.
unsigned be32(const Bytes &b, size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}
// Writes the low 16 bits of v big-endian. A negative value lands in two's complement, so -300
// becomes 0xFE 0xD4, which a signed 16-bit field reads back as -300.
void put16(Bytes &b, size_t at, int v) {
    b[at] = (v >> 8) & 0xFF;
    b[at + 1] = v & 0xFF;
}

// Offset of a table in a TrueType file, 0 when it has none.
size_t table_offset(const Bytes &b, const char *tag) {
    // Walks the table directory. The table count sits at byte 4, and each 16-byte record from byte
    // 12 holds the tag first and the table's offset at byte 8. The count is read again on each
    // pass, and the vector must hold the whole directory.
    for (unsigned i = 0; i < be16(b, 4); i++) {
        size_t record = 12 + 16 * i;
        if (memcmp(&b[record], tag, 4) == 0)
            return be32(b, record + 8);
    }
    return 0;
}

// The real font with its vertical metrics replaced: the horizontal header's ascender and
// descender, and OS/2's typographic and Windows ones zeroed so that FreeType cannot fall
// back to them.
Bytes font_with_metrics(int ascender, int descender) {
    // Each call reads a fresh copy of the file, so these edits never reach the file on disk or
    // another test's bytes.
    Bytes b = read_file(KELVORN_FONT_PATH);
    size_t hhea = table_offset(b, "hhea");
    size_t os2 = table_offset(b, "OS/2");
    // The horizontal header keeps its ascender at byte 4 and its descender at byte 6, both in
    // signed font units.
    put16(b, hhea + 4, ascender);
    put16(b, hhea + 6, descender);
    // Only these four OS/2 fields change. Every other field of the table keeps the value read from
    // the file.
    for (size_t field : {68, 70, 74, 76})
        put16(b, os2 + field, 0);
    return b;
}

// The line (ascender plus descender, whole pixels) of a face at pixel size n.
struct LineProbe {
    FT_Library lib = NULL;
    FT_Face face = NULL;
    // bytes is declared last, but the constructor body runs only after every member is built, so
    // bytes.data() already points at the probe's copy. FreeType reads from that buffer for the
    // face's whole life, and the member is destroyed only after FT_Done_Face runs in the
    // destructor.
    explicit LineProbe(const Bytes &font) : bytes(font) {
        FT_Init_FreeType(&lib);
        FT_New_Memory_Face(lib, bytes.data(), (FT_Long)bytes.size(), 0, &face);
    }
    ~LineProbe() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // Width 0 tells FreeType to use the height for both. The metrics are 26.6 fixed point, so the
    // shift floors toward negative infinity. An ascender of 992 (15.5 px) gives 15 and a descender
    // of -240 (-3.75 px) gives -4, a line of 19.
    long line(int n) {
        FT_Set_Pixel_Sizes(face, 0, n);
        const FT_Size_Metrics &m = face->size->metrics;
        return labs(m.ascender >> 6) + labs(m.descender >> 6);
    }
    // Returns the ascender alone, floored the same way. Tests compare it with the font's ascent at
    // the pixel size the font chose.
    long ascent(int n) {
        FT_Set_Pixel_Sizes(face, 0, n);
        return face->size->metrics.ascender >> 6;
    }
    Bytes bytes;
};

// Each test starts the layer. At the end, every font opened through open() is destroyed before the
// layer closes. A font loaded directly must be pushed onto fonts by hand to be freed.
class TtfFont : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ttf_init(), 0); }
    void TearDown() override {
        for (TTF_FONT *f : fonts)
            ttf_destroy_font(f);
        ttf_exit();
    }
    // A null result is never kept, so TearDown only destroys fonts that actually loaded.
    TTF_FONT *open(const char *path) {
        TTF_FONT *f = ttf_load_font(path);
        if (f)
            fonts.push_back(f);
        return f;
    }
    TTF_FONT *open(const Bytes &b) {
        TTF_FONT *f = ttf_load_font_from_memory(b.data(), (int)b.size());
        if (f)
            fonts.push_back(f);
        return f;
    }
    // Caches the glyph for character c and returns a reference to its slot in the font's glyph
    // array, not a copy. Tests keep the reference and read it again after a height change to see
    // whether the slot was emptied. It stays valid only while the font and its glyph array live.
    const TTF_GLYPH &entry(TTF_FONT *f, int c) {
        int g = ttf_glyph_index(f, c);
        ttf_cache_glyph(f, g);
        return f->glyphs[g];
    }
    std::vector<TTF_FONT *> fonts;
};

// This test uses no fixture, since it drives init and exit itself. A second init keeps the same
// library, and one exit then resets the layer. A second exit and destroying a null font change
// nothing.
TEST(TtfLayer, InitTwiceExitTwiceAndDestroyNull) {
    ASSERT_EQ(ttf_init(), 0);
    FT_Library first = ttf_library;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ttf_initialized, 1);
    EXPECT_EQ(ttf_init(), 0);
    EXPECT_EQ(ttf_library, first);
    ttf_exit();
    EXPECT_EQ(ttf_initialized, 0);
    EXPECT_EQ(ttf_library, nullptr);
    ttf_exit();
    EXPECT_EQ(ttf_initialized, 0);
    ttf_destroy_font(NULL);
    // Without the layer nothing opens.
    EXPECT_EQ(ttf_load_font(KELVORN_FONT_PATH), nullptr);
}

// A scalable face opens at 8 pixels, with no spacing, no copied data and an empty cache. The
// yes/no queries answer -1 for yes and 0 for no. The fixed-size list of a scalable face holds only
// its -1 terminator, in the same array on each call.
TEST_F(TtfFont, ScalableFaceOpensAtEightPixels) {
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ttf_get_font_height(f), 8);
    EXPECT_EQ(ttf_text_height(f), 8);
    EXPECT_GT(f->pixel_size, 0);
    EXPECT_EQ(f->spacing, 0);
    EXPECT_EQ(f->data, nullptr);
    EXPECT_EQ(f->data_size, 0);
    EXPECT_EQ(ttf_get_num_fixed_sizes(f), -1);
    EXPECT_EQ(ttf_is_scalable(f), -1);
    EXPECT_EQ(ttf_is_fixed_size(f), 0);
    int *sizes = ttf_get_fixed_sizes(f);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes[0], -1);
    EXPECT_EQ(ttf_get_fixed_sizes(f), sizes);
    // Every slot is checked, which shows that nothing is cached or rendered at open time.
    ASSERT_EQ(ttf_num_glyphs(f), f->face->num_glyphs);
    for (int i = 0; i < ttf_num_glyphs(f); i++)
        ASSERT_FALSE(f->glyphs[i].cached || f->glyphs[i].mono_pixels || f->glyphs[i].gray_pixels);
}

// A face with a single bitmap strike opens at that strike's size, 13, and its ascent comes from
// that strike.
TEST_F(TtfFont, FixedFaceTakesItsStrike) {
    TTF_FONT *f = open(TEST_FIXED_FONT_PATH);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ttf_get_num_fixed_sizes(f), 1);
    EXPECT_EQ(ttf_is_scalable(f), 0);
    EXPECT_EQ(ttf_is_fixed_size(f), -1);
    int *sizes = ttf_get_fixed_sizes(f);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes[0], 13);
    EXPECT_EQ(sizes[1], -1);
    EXPECT_EQ(ttf_get_font_height(f), 13);
    EXPECT_EQ(f->pixel_size, 13);
    EXPECT_EQ(f->ascent, 11);

    // The list is rewritten from the face on every call, in the same object.
    sizes[0] = 99;
    sizes[1] = 7;
    EXPECT_EQ(ttf_get_fixed_sizes(f), sizes);
    EXPECT_EQ(sizes[0], 13);
    EXPECT_EQ(sizes[1], -1);

    // A 1-bit strike gives a 1-bit bitmap only, of the cell's size.
    const TTF_GLYPH &a = entry(f, 'A');
    EXPECT_TRUE(a.cached);
    EXPECT_EQ(a.has_mono, 1);
    EXPECT_EQ(a.has_gray, 0);
    EXPECT_EQ(a.gray_pixels, nullptr);
    EXPECT_EQ(a.advance_x, 6);
    EXPECT_EQ(a.advance_y, 0);
    EXPECT_EQ(a.mono_width, 6);
    EXPECT_EQ(a.mono_rows, 13);
    EXPECT_NE(a.mono_pixels, nullptr);
}

// The strikes are visited from the largest down, so every call switches away from the current
// size. a is taken before the switch so that its slot shows the emptying. The cache then refills
// at the new strike, and three A's measure three cell widths.
TEST_F(TtfFont, FixedFaceWithSeveralStrikesSwitchesBetweenThem) {
    // Terminus (fonts-terminus-otb) ships nine 1-bit strikes in one face.
    TTF_FONT *f = open("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
    ASSERT_NE(f, nullptr) << "install fonts-terminus-otb";
    const int strikes[] = {12, 14, 16, 18, 20, 22, 24, 28, 32};
    ASSERT_EQ(ttf_get_num_fixed_sizes(f), 9);
    int *sizes = ttf_get_fixed_sizes(f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(sizes[i], strikes[i]);
    EXPECT_EQ(sizes[9], -1);
    EXPECT_EQ(ttf_get_font_height(f), 12);

    const int cell_width[] = {6, 8, 8, 10, 10, 11, 12, 14, 16};
    for (int i = 8; i >= 0; i--) {
        SCOPED_TRACE(strikes[i]);
        const TTF_GLYPH &a = entry(f, 'A');
        ASSERT_EQ(ttf_set_font_height(f, strikes[i]), 0);
        EXPECT_EQ(f->pixel_size, strikes[i]);
        EXPECT_FALSE(a.cached) << "switching strikes empties the cache";
        EXPECT_EQ(entry(f, 'A').mono_width, cell_width[i]);
        EXPECT_EQ(entry(f, 'A').has_gray, 0);
        EXPECT_EQ(ttf_text_length(f, "AAA"), 3 * cell_width[i]);
    }
    // 13 lies between strikes, so the call fails and the last strike set, 12, stays.
    EXPECT_EQ(ttf_set_font_height(f, 13), -1);
    EXPECT_EQ(ttf_get_font_height(f), 12);
}

// Heights the one-strike face lacks fail. The strike is still selected again on each call, and the
// cached glyph keeps the very same bitmap.
TEST_F(TtfFont, OtherHeightsOfAFixedFaceFailAndKeepTheStrike) {
    TTF_FONT *f = open(TEST_FIXED_FONT_PATH);
    ASSERT_NE(f, nullptr);
    const TTF_GLYPH &a = entry(f, 'A');
    const unsigned char *pixels = a.mono_pixels;
    for (int h : {12, 14, 26}) {
        EXPECT_EQ(ttf_set_font_height(f, h), -1) << h;
        EXPECT_EQ(ttf_get_font_height(f), 13);
        EXPECT_EQ(f->pixel_size, 13);
        EXPECT_EQ(f->ascent, 11);
        EXPECT_EQ(f->face->size->metrics.y_ppem, 13) << "the strike is set again";
        EXPECT_TRUE(a.cached);
        EXPECT_EQ(a.mono_pixels, pixels);
    }
}

// Each of these opens returns null: a missing file, bytes that are not a font, a size of zero or
// below, and a null block.
TEST_F(TtfFont, OpeningFailures) {
    EXPECT_EQ(open("/nonexistent/font.ttf"), nullptr);
    Bytes junk(4096, 0x5A);
    EXPECT_EQ(open(junk), nullptr);
    EXPECT_EQ(ttf_load_font_from_memory(junk.data(), 0), nullptr);
    EXPECT_EQ(ttf_load_font_from_memory(junk.data(), -1), nullptr);
    EXPECT_EQ(ttf_load_font_from_memory(NULL, 100), nullptr);
}

// The memory loader must copy the block. The font's data pointer differs from the caller's, and
// after the block is zeroed and freed the font still renders 'g' at 24 pixels byte for byte like
// the same font opened from its file.
TEST_F(TtfFont, MemoryFontOutlivesTheCallersBlock) {
    Bytes file = read_file(KELVORN_FONT_PATH);
    ASSERT_GT(file.size(), 1000u);
    unsigned char *block = (unsigned char *)malloc(file.size());
    memcpy(block, file.data(), file.size());
    TTF_FONT *m = ttf_load_font_from_memory(block, (int)file.size());
    ASSERT_NE(m, nullptr);
    // This font was loaded directly, so it is pushed here for TearDown to free.
    fonts.push_back(m);
    EXPECT_NE(m->data, block);
    EXPECT_EQ(m->data_size, (int)file.size());
    memset(block, 0, file.size());
    free(block);

    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ttf_set_font_height(m, 24), 0);
    ASSERT_EQ(ttf_set_font_height(f, 24), 0);
    EXPECT_EQ(m->pixel_size, f->pixel_size);
    EXPECT_EQ(m->ascent, f->ascent);
    const TTF_GLYPH &gm = entry(m, 'g');
    const TTF_GLYPH &gf = entry(f, 'g');
    ASSERT_TRUE(gm.has_mono && gm.mono_pixels && gm.has_gray && gm.gray_pixels);
    ASSERT_EQ(gm.gray_width, gf.gray_width);
    ASSERT_EQ(gm.gray_rows, gf.gray_rows);
    EXPECT_EQ(memcmp(gm.gray_pixels, gf.gray_pixels, (size_t)gm.gray_width * gm.gray_rows), 0);
    ASSERT_EQ(gm.mono_width * gm.mono_rows, gf.mono_width * gf.mono_rows);
    EXPECT_EQ(memcmp(gm.mono_pixels, gf.mono_pixels, (size_t)gm.mono_width * gm.mono_rows), 0);
}

// The chosen pixel size n against the face's lines around it: a size whose line is h
// ends the search, a taller line descends to the first size no taller than h, a shorter
// one climbs and keeps the last size before the line grows past h.
void expect_search_result(LineProbe &probe, int h, int n) {
    long start = probe.line(h);
    if (start == h) {
        EXPECT_EQ(n, h);
    } else if (start > h) {
        EXPECT_LT(n, h);
        EXPECT_LE(probe.line(n), h);
        for (int m = n + 1; m <= h; m++)
            EXPECT_GT(probe.line(m), h) << "size " << m;
    } else {
        EXPECT_GT(n, h);
        EXPECT_LE(probe.line(n), h);
        for (int m = h; m < n; m++)
            EXPECT_LT(probe.line(m), h) << "size " << m;
        if (probe.line(n) != h) {
            EXPECT_GT(probe.line(n + 1), h);
        }
    }
}

// ttf_get_font_height returns the requested height, not the pixel size found. The FreeType face is
// left at the chosen size, and the ascent equals FreeType's floored ascender at that size.
TEST_F(TtfFont, HeightSearchDescendsForTallLines) {
    Bytes file = read_file(KELVORN_FONT_PATH);
    LineProbe probe(file);
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    for (int h : {2, 9, 14, 16, 17, 32, 57, 100}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(ttf_set_font_height(f, h), 0);
        EXPECT_EQ(ttf_get_font_height(f), h);
        EXPECT_EQ((int)f->face->size->metrics.y_ppem, f->pixel_size);
        EXPECT_EQ(f->ascent, probe.ascent(f->pixel_size));
        expect_search_result(probe, h, f->pixel_size);
    }
}

// Runs the same checks as the descending test, on a copy whose metrics make each line shorter than
// its pixel size.
TEST_F(TtfFont, HeightSearchClimbsForShortLines) {
    // Ascender and descender add up to about half the em, so sizes above h are needed.
    Bytes file = font_with_metrics(700, -300);
    LineProbe probe(file);
    TTF_FONT *f = open(file);
    ASSERT_NE(f, nullptr);
    for (int h : {5, 10, 16, 31, 64}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(ttf_set_font_height(f, h), 0);
        EXPECT_EQ(ttf_get_font_height(f), h);
        EXPECT_EQ((int)f->face->size->metrics.y_ppem, f->pixel_size);
        EXPECT_EQ(f->ascent, probe.ascent(f->pixel_size));
        expect_search_result(probe, h, f->pixel_size);
    }
}

// Heights of 1 and below find no size. A failed search restores the previous FreeType size as well
// as the font's fields, and it keeps the cache and its bitmaps.
TEST_F(TtfFont, HeightSearchWithoutASizeFailsAndRestores) {
    // DejaVu's smallest line is 2 pixels, so nothing from 1 down serves.
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ttf_set_font_height(f, 20), 0);
    int pixel_size = f->pixel_size, ascent = f->ascent;
    const TTF_GLYPH &a = entry(f, 'A');
    const unsigned char *gray = a.gray_pixels;
    for (int h : {1, 0, -1, -100, INT_MIN}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(ttf_set_font_height(f, h), -1);
        EXPECT_EQ(ttf_get_font_height(f), 20);
        EXPECT_EQ(f->pixel_size, pixel_size);
        EXPECT_EQ(f->ascent, ascent);
        EXPECT_EQ((int)f->face->size->metrics.y_ppem, pixel_size);
        EXPECT_TRUE(a.cached);
        EXPECT_EQ(a.gray_pixels, gray);
    }
}

// The upward search must stop even when no size ever reaches h, INT_MAX included. A font whose
// opening height already failed reports 0 for both height and pixel size.
TEST_F(TtfFont, UpwardSearchIsBounded) {
    // With no vertical metrics at all the line is 0 at every size.
    Bytes file = font_with_metrics(0, 0);
    TTF_FONT *flat = open(file);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(ttf_get_font_height(flat), 0) << "the initial request fails";
    EXPECT_EQ(flat->pixel_size, 0);
    for (int h : {8, 16, 1000, 100000, INT_MAX}) {
        EXPECT_EQ(ttf_set_font_height(flat, h), -1) << h;
        EXPECT_EQ(ttf_get_font_height(flat), 0);
    }

    // A real face whose line at FreeType's largest pixel size is still short of h.
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    // The failed search keeps the opening height of 8.
    EXPECT_EQ(ttf_set_font_height(f, 200000), -1);
    EXPECT_EQ(ttf_get_font_height(f), 8);
}

// Asking for the current height again leaves the cache alone. A different height frees both
// bitmaps of every cached slot and clears cached.
TEST_F(TtfFont, HeightChangeEmptiesTheCacheAndTheSameHeightKeepsIt) {
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ttf_set_font_height(f, 16), 0);
    const TTF_GLYPH &a = entry(f, 'A');
    const TTF_GLYPH &b = entry(f, 'B');
    ASSERT_TRUE(a.cached && a.mono_pixels && a.gray_pixels);
    const unsigned char *mono = a.mono_pixels;
    int width16 = a.gray_width;

    EXPECT_EQ(ttf_set_font_height(f, 16), 0);
    EXPECT_TRUE(a.cached);
    EXPECT_EQ(a.mono_pixels, mono);
    EXPECT_TRUE(b.cached);

    ASSERT_EQ(ttf_set_font_height(f, 40), 0);
    for (const TTF_GLYPH *e : {&a, &b}) {
        EXPECT_FALSE(e->cached);
        EXPECT_EQ(e->mono_pixels, nullptr);
        EXPECT_EQ(e->gray_pixels, nullptr);
    }
    EXPECT_GT(entry(f, 'A').gray_width, width16) << "refilled at the new size";

    // Spacing does not touch the cache.
    ttf_set_spacing(f, 3);
    EXPECT_TRUE(a.cached);
}

// Spacing is clamped into 0..4096. Negatives, INT_MIN included, become 0, and anything above 4096
// becomes 4096.
TEST_F(TtfFont, SpacingIsClamped) {
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    const int cases[][2] = {{-5, 0},      {INT_MIN, 0}, {0, 0},         {7, 7},
                            {4096, 4096}, {4097, 4096}, {INT_MAX, 4096}};
    for (const auto &c : cases) {
        ttf_set_spacing(f, c[0]);
        EXPECT_EQ(ttf_get_spacing(f), c[1]) << c[0];
    }
}

TEST_F(TtfFont, CacheEntries) {
    TTF_FONT *f = open(KELVORN_FONT_PATH);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ttf_set_font_height(f, 24), 0);

    // A space has both bitmaps, with no ink, and an advance. (FreeType's 1-bit renderer
    // makes a blank 1x1 bitmap of an empty outline; the grey one has no pixels.)
    const TTF_GLYPH &space = entry(f, ' ');
    EXPECT_TRUE(space.cached);
    EXPECT_EQ(space.has_mono, 1);
    EXPECT_EQ(space.has_gray, 1);
    for (int i = 0; i < space.mono_width * space.mono_rows; i++)
        EXPECT_EQ(space.mono_pixels[i], 0);
    EXPECT_EQ(space.gray_pixels, nullptr);
    EXPECT_EQ(space.gray_width * space.gray_rows, 0);
    EXPECT_GT(space.advance_x, 0);

    // A combining accent inks but does not advance.
    const TTF_GLYPH &acute = entry(f, 0x301);
    EXPECT_TRUE(acute.gray_pixels && acute.mono_pixels);
    EXPECT_EQ(acute.advance_x, 0);

    // Each 1-bit byte is the mask of its source bit, most significant bit first.
    for (TTF_FONT *font : {f, open(TEST_FIXED_FONT_PATH)}) {
        ASSERT_NE(font, nullptr);
        for (int c : {'A', 'W', '@', '%'}) {
            const TTF_GLYPH &e = entry(font, c);
            ASSERT_TRUE(e.has_mono && e.mono_pixels) << c;
            int inked = 0;
            for (int r = 0; r < e.mono_rows; r++)
                for (int k = 0; k < e.mono_width; k++) {
                    unsigned char v = e.mono_pixels[r * e.mono_width + k];
                    if (v) {
                        // The bit for column k sits at position k % 8 of its source byte. An inked
                        // pixel in column 10 must therefore hold 0x80 >> 2, which is 0x20.
                        EXPECT_EQ(v, 0x80 >> (k % 8)) << c << " at " << k << "," << r;
                        inked++;
                    }
                }
            EXPECT_GT(inked, 0);
        }
    }

    // Outlines render with 256 levels, kept as they are: full coverage is 255.
    const TTF_GLYPH &block = entry(f, 0x2588);
    ASSERT_TRUE(block.has_gray && block.gray_pixels);
    // This is the middle pixel of the bitmap, away from any anti-aliased edge.
    int centre = (block.gray_rows / 2) * block.gray_width + block.gray_width / 2;
    EXPECT_EQ(block.gray_pixels[centre], 255);
}

// Indices below 0, or at or past the glyph count, neither cache anything nor give an entry, and no
// slot of the font is touched.
TEST_F(TtfFont, GlyphIndicesOutsideTheCacheAreIgnored) {
    TTF_FONT *f = open(TEST_FIXED_FONT_PATH);
    ASSERT_NE(f, nullptr);
    int n = ttf_num_glyphs(f);
    for (int g : {-1, n, n + 1, INT_MAX, INT_MIN}) {
        ttf_cache_glyph(f, g);
        EXPECT_EQ(ttf_glyph_entry(f, g), nullptr) << g;
    }
    for (int i = 0; i < n; i++)
        ASSERT_FALSE(f->glyphs[i].cached);
}

// maxp keeps the glyph count at byte 4. Zeroing it gives a face that still opens, with no glyph
// array and a text length of 0.
TEST_F(TtfFont, FaceWithoutGlyphsOpensEmpty) {
    Bytes file = read_file(KELVORN_FONT_PATH);
    put16(file, table_offset(file, "maxp") + 4, 0);
    TTF_FONT *f = open(file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ttf_num_glyphs(f), 0);
    EXPECT_EQ(f->glyphs, nullptr);
    EXPECT_EQ(ttf_text_length(f, "Hello"), 0);
}

} // namespace
