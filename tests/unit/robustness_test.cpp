// What users hand the game: hostile configuration files and broken font files, and the
// inputs that the fuzzers once found troublesome.
#include <gtest/gtest.h>

#include <allegro.h>
#include <climits>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game/config.h"
#include "support/support.h"
#include "text/ttf_private.h"

namespace {

typedef std::vector<unsigned char> Bytes;

const char *const MESSAGE =
    "Error! Couldn't find the configuration file!\n Configuration will be set to default.";

Bytes read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The setting that line 2..76 of the file holds, as the file writes it.
int setting_at(int line) {
    const int head[] = {antialias_level, gfx_card,       gfx_width,  gfx_height,
                        gfx_depth,       gfx_mode_index, show_fps,   use_vsync,
                        music_volume,    sound_volume,   num_players};
    if (line < 13)
        return head[line - 2];
    const int s = (line - 13) / 8;
    const int slot[] = {player_color_method[s], player_red[s],        player_green[s],
                        player_blue[s],         player_keys[s].left,  player_keys[s].right,
                        player_keys[s].faster,  player_is_computer[s]};
    return slot[(line - 13) % 8];
}

// Two valid files whose values differ on every line, so that each setting shows which of
// them it was last read from.
std::vector<std::string> file_values(int variant) {
    std::vector<std::string> v = {"0", "1146634563", "640", "480", "16", "1",
                                  "0", "0",          "200", "100", "5"};
    if (variant == 1)
        v = {"3", "1179929634", "1280", "1024", "32", "2", "1", "1", "17", "18", "7"};
    for (int s = 0; s < MAX_PLAYERS; s++) {
        const int o = variant * 40;
        for (int x : {(s + variant) % 4, 10 + s + o, 20 + s + o, 30 + s + o, 1 + s + o, 40 + s + o,
                      60 + s + o, (s + variant) % 2})
            v.push_back(std::to_string(x));
    }
    return v;
}

std::string config_text(const std::vector<std::string> &values, const std::string &end = "\n") {
    std::string text = std::string(CONFIG_VERSION) + end;
    for (const std::string &v : values)
        text += v + end;
    return text;
}

class HostileConfig : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string dir = scratch.path();
    std::string path = dir + "/Config.cfg";

    // Loads the file and returns what the game library printed (its message box, without a
    // display).
    std::string load(const std::string &bytes) {
        write_bytes(path, bytes);
        testing::internal::CaptureStdout();
        load_config_file(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
    // Every setting as the file of that variant gives it.
    void expect_file(int variant, int from_line = 2) {
        const std::vector<std::string> v = file_values(variant);
        for (int line = from_line; line <= CONFIG_LINES; line++)
            EXPECT_EQ(setting_at(line), std::stoi(v[line - 2])) << "line " << line;
    }
    // Settings known before the file under test is read: those of variant 0.
    void preset() {
        EXPECT_EQ(load(config_text(file_values(0))), "");
        expect_file(0);
    }
};

TEST_F(HostileConfig, WhatFollowsTheLastValueIsIgnored) {
    static const char BINARY_TAIL[] = "\xff\xfe\x00\x01 -+ 12 9999999999999\n";
    const std::string valid = config_text(file_values(1));
    const std::string tails[] = {
        "garbage after the values\n",
        std::string(BINARY_TAIL, sizeof BINARY_TAIL - 1),
        "5\n6\n7\n", // a 77th value and more
        "1",         // no line end at all
        std::string(100000, '9'),
    };
    for (const std::string &tail : tails) {
        SCOPED_TRACE(tail.substr(0, 20));
        preset();
        EXPECT_EQ(load(valid + tail), "");
        expect_file(1);
        EXPECT_FALSE(first_run);
    }
}

TEST_F(HostileConfig, LineEndsOfOtherSystems) {
    const std::vector<std::string> v = file_values(1);
    // CR LF, CR alone, and CR LF with blanks around the values and no final line end.
    std::string spaced = " \t0030 \r\n";
    for (const std::string &s : v)
        spaced += "\t" + s + " \r\n";
    spaced.resize(spaced.size() - 2);
    for (const std::string &text : {config_text(v, "\r\n"), config_text(v, "\r"), spaced}) {
        preset();
        EXPECT_EQ(load(text), "");
        expect_file(1);
    }
}

TEST_F(HostileConfig, NoiseInsteadOfAFileMeansDefaults) {
    std::mt19937 random(12345);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = char(random());
    noise[0] = '\x80'; // no white space before the first token
    const std::string cases[] = {
        noise,
        "\xef\xbb\xbf" + config_text(file_values(1)), // a byte-order mark before the tag
        std::string("0030\0", 5) + "\n" + config_text(file_values(1)).substr(5),
        std::string(1 << 20, '\0'),
    };
    for (const std::string &text : cases) {
        preset();
        EXPECT_EQ(load(text), MESSAGE);
        EXPECT_TRUE(first_run);
        EXPECT_EQ(gfx_width, 800);
        EXPECT_EQ(gfx_height, 600);
        EXPECT_EQ(num_players, 4);
        EXPECT_EQ(player_keys[7].faster, KEY_UP);
    }
}

TEST_F(HostileConfig, NoiseAfterTheTagStopsReadingThere) {
    std::mt19937 random(54321);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = char(random() | 0x80); // never a digit, a sign or white space
    preset();
    EXPECT_EQ(load("0030\n" + noise), "");
    expect_file(0); // nothing after the tag was read
    EXPECT_FALSE(first_run);
}

// Each value in the way a hand-edited file may write it: read as a 32-bit number, or the
// value where reading stops (that setting and every later one keep what they held).
TEST_F(HostileConfig, NumbersInEveryShape) {
    const int KEPT = INT_MIN + 1; // marks: the line keeps its earlier value
    struct Case {
        int line;
        std::string text;
        int value;    // the setting after loading, or KEPT
        int stops_at; // the first line not read, 77 when the file is read to its end
    };
    const Case cases[] = {
        {4, "+1024", 1024, 77},
        {4, "+0", 0, 77},
        {4, "-0", 0, 77},
        {4, "0000000000000000000000000000001024", 1024, 77},
        {4, "-00000000000000002147483648", INT_MIN, 77},
        {4, "+2147483647", INT_MAX, 77},
        {4, "-2147483649", KEPT, 4},
        {4, "4294967295", KEPT, 4},
        {4, "4294967296", KEPT, 4},
        {4, "4294968320", KEPT, 4}, // 1024 once wrapped to 32 bits
        {4, "99999999999999999999999999999999999999", KEPT, 4},
        {4, "+-1", KEPT, 4},
        {4, "--1", KEPT, 4},
        {4, "+", KEPT, 4},
        {4, "+ 5", KEPT, 4},
        {4, "12abc", 12, 5},
        {4, "0x10", 0, 5},
        {4, "1e3", 1, 5},
        {4, "3.5", 3, 5},
        {8, "+1", 1, 77},
        {8, "01", 1, 77},
        {8, "-0", 0, 77},
        {8, "00000000000000000001", 1, 77},
        {8, "4294967297", KEPT, 8}, // 1 once wrapped to 32 bits
        {8, "-1", KEPT, 8},
        {76, "+1", 1, 77},
        {76, "2147483648", KEPT, 76},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " '" << c.text << "'");
        std::vector<std::string> v = file_values(1);
        v[c.line - 2] = c.text;
        preset();
        EXPECT_EQ(load(config_text(v)), "");
        EXPECT_EQ(setting_at(c.line),
                  c.value == KEPT ? std::stoi(file_values(0)[c.line - 2]) : c.value);
        if (c.stops_at <= CONFIG_LINES) {
            expect_file(0, c.stops_at);
        } else if (c.line < CONFIG_LINES) {
            EXPECT_EQ(setting_at(CONFIG_LINES), std::stoi(file_values(1).back()));
        }
    }
}

TEST_F(HostileConfig, ReadOnlyFileIsNeverReplaced) {
    // Root may write any file; the check runs as an unprivileged user in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        char templ[] = "/tmp/kelvorn-readonly-XXXXXX";
        if (!mkdtemp(templ))
            _exit(3);
        const std::string own = std::string(templ) + "/Config.cfg";
        const std::string kept = "0030\nkept as the user left it\n";
        write_bytes(own, kept);
        chmod(own.c_str(), 0444);
        num_players = 2;
        save_config_file(own.c_str());
        const Bytes after = read_bytes(own);
        const bool unchanged = std::string(after.begin(), after.end()) == kept;
        const bool no_scratch = access((own + ".new").c_str(), F_OK) != 0;
        chmod(own.c_str(), 0644);
        unlink(own.c_str());
        rmdir(templ);
        _exit(unchanged && no_scratch ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was replaced; 2, 3: set-up";
}

// Broken font files: opening fails, or the font that opens measures and draws without
// reading outside anything.
class BrokenFont : public ::testing::Test {
  protected:
    void SetUp() override {
        test_init_library();
        set_color_depth(32);
        target = create_bitmap(200, 100);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(ttf_init(), 0);
    }
    void TearDown() override {
        destroy_bitmap(target);
        ttf_exit();
    }
    // Opens the bytes from memory and from a file; both must agree on whether they open.
    void exercise(const Bytes &bytes) {
        const std::string file = dir + "/font";
        write_bytes(file, std::string(bytes.begin(), bytes.end()));
        TTF_FONT *from_memory = ttf_load_font_from_memory(bytes.data(), int(bytes.size()));
        TTF_FONT *from_file = ttf_load_font(file.c_str());
        EXPECT_EQ(from_memory != nullptr, from_file != nullptr);
        for (TTF_FONT *f : {from_memory, from_file}) {
            if (!f)
                continue;
            for (int h : {16, 14, 32, 256, 1}) {
                ttf_set_font_height(f, h);
                EXPECT_GE(ttf_text_length(f, TEXT), 0);
                ttf_textout_ex(target, f, TEXT, -5, 10, makecol(255, 255, 255), 0);
                ttf_textout_aa_ex(target, f, TEXT, 20, 50, makecol(255, 255, 255), -1);
                ttf_textout_aa_ex(target, f, TEXT, 150, 90, makecol(255, 0, 0), 0);
            }
            ttf_destroy_font(f);
        }
        unlink(file.c_str());
    }
    const char *const TEXT = "Player 1 \xc3\xa9\xc3\x9f \xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80";
    ScratchDir scratch;
    std::string dir = scratch.path();
    BITMAP *target = nullptr;
};

TEST_F(BrokenFont, EmptyAndForeignFilesDoNotOpen) {
    const std::string not_a_font = "this is not a font\n";
    const Bytes cases[] = {
        Bytes(),
        Bytes(not_a_font.begin(), not_a_font.end()),
        Bytes(65536, 0),
        Bytes(12, 0xFF),
    };
    for (const Bytes &b : cases) {
        SCOPED_TRACE(b.size());
        const std::string file = dir + "/font";
        write_bytes(file, std::string(b.begin(), b.end()));
        EXPECT_EQ(ttf_load_font(file.c_str()), nullptr);
        EXPECT_EQ(ttf_load_font_from_memory(b.data(), int(b.size())), nullptr);
    }
}

TEST_F(BrokenFont, TruncatedFilesOpenOrFailCleanly) {
    const char *const paths[] = {
        KELVORN_FONT_PATH,
        TEST_FIXED_FONT_PATH,
        "/usr/share/fonts/opentype/terminus/terminus-normal.otb",
    };
    for (const char *path : paths) {
        const Bytes whole = read_bytes(path);
        ASSERT_GT(whole.size(), 1000u) << path;
        const size_t n = whole.size();
        for (size_t size :
             {size_t(4), size_t(12), size_t(100), size_t(1000), n / 10, n / 2, n - 1000, n - 1}) {
            SCOPED_TRACE(testing::Message() << path << " cut to " << size);
            exercise(Bytes(whole.begin(), whole.begin() + long(size)));
        }
    }
}

// Found by the font fuzzer: a mutated DejaVu Sans whose 'g' had a box of 13973 x 10549
// pixels at a 40-pixel line took seconds to render and to draw, hundreds of megabytes each
// time. huge-glyph.ttf is a 364-byte TrueType font of the same kind: 64 units per em, its
// 'A' a rectangle 20000 x 15000 units, that is 12500 x 9375 pixels at pixel size 40.
TEST_F(BrokenFont, HugeGlyphStaysBlankAndKeepsItsAdvance) {
    TTF_FONT *f = ttf_load_font(TEST_DATA_DIR "/huge-glyph.ttf");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ttf_set_font_height(f, 40), 0);
    EXPECT_EQ(ttf_text_length(f, "AA"), 50);
    const TTF_GLYPH *a = ttf_glyph_entry(f, ttf_glyph_index(f, 'A'));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->cached);
    EXPECT_FALSE(a->has_mono);
    EXPECT_FALSE(a->has_gray);
    EXPECT_EQ(a->mono_pixels, nullptr);
    EXPECT_EQ(a->advance_x, 25);

    clear_bitmap(target);
    ttf_textout_ex(target, f, "AA", 0, 0, makecol(255, 255, 255), -1);
    ttf_textout_aa_ex(target, f, "AA", 0, 0, makecol(255, 255, 255), -1);
    int inked = 0;
    for (int y = 0; y < target->h; y++)
        for (int x = 0; x < target->w; x++)
            inked += getpixel(target, x, y) != 0;
    EXPECT_EQ(inked, 0);
    ttf_destroy_font(f);

    // The glyphs of a sound font are drawn at the game's largest size.
    TTF_FONT *sound = ttf_load_font(KELVORN_FONT_PATH);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(ttf_set_font_height(sound, 327), 0);
    for (int c : {int('W'), int('g'), int('!'), 0xC5}) {
        const TTF_GLYPH *e = ttf_glyph_entry(sound, ttf_glyph_index(sound, c));
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->has_mono && e->mono_pixels && e->has_gray && e->gray_pixels) << c;
    }
    ttf_destroy_font(sound);
}

} // namespace
