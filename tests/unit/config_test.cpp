/*
 * Checks how load_config_file reads the configuration file and how save_config_file writes it,
 * each test in a fresh scratch directory. A test builds a file from valid_values, 75 values after
 * the "0030" tag, and may change one value. load captures what the library printed. snapshot
 * gathers every setting so that two loads can be compared as a whole. The settings are
 * process-wide globals, so a test that checks a setting the file leaves alone first gives that
 * setting a known value.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "game/config.h"
#include "game/platform.h"
#include "support/support.h"

namespace {

// The whole text expected on stdout when no usable file is read; a good load prints nothing at
// all.
const char *const MESSAGE =
    "Error! Couldn't find the configuration file!\n Configuration will be set to default.";

// Every value the file holds, as one comparable object; first_run is kept apart because no line of
// the file holds it.
struct Settings {
    std::vector<int> values;
    bool first_run;
    bool operator==(const Settings &o) const {
        return values == o.values && first_run == o.first_run;
    }
};

// Same order as the file: the 11 general settings, then 8 per player slot, so values[i] is the
// setting read from line i + 2.
Settings snapshot() {
    Settings s{{antialias_level, gfx_card, gfx_width, gfx_height, gfx_depth, gfx_mode_index,
                show_fps, use_vsync, music_volume, sound_volume, num_players},
               first_run};
    for (int i = 0; i < MAX_PLAYERS; i++) {
        s.values.insert(s.values.end(), {player_color_method[i], player_red[i], player_green[i],
                                         player_blue[i], player_keys[i].left, player_keys[i].right,
                                         player_keys[i].faster, player_is_computer[i]});
    }
    return s;
}

// The 75 values after the tag of a valid file, slot s having colour (10+s, 20+s, 30+s).
std::vector<std::string> valid_values() {
    std::vector<std::string> v = {"2", "1146634563", "1024", "768", "32", "3",
                                  "1", "0",          "100",  "200", "6"};
    for (int s = 0; s < MAX_PLAYERS; s++) {
        for (int x : {s % 4, 10 + s, 20 + s, 30 + s, 1 + s, 40 + s, 60 + s, s % 2})
            v.push_back(std::to_string(x));
    }
    return v;
}

// Puts sep after every item, the last one included, so the text ends in a separator just as a
// saved file ends in a newline.
std::string join(const std::vector<std::string> &v, const std::string &sep) {
    std::string out;
    for (const std::string &s : v)
        out += s + sep;
    return out;
}

class ConfigTest : public ::testing::Test {
  protected:
    // Declared before dir and path, and members are built in declaration order, so the directory
    // exists before they copy its path.
    ScratchDir scratch;
    std::string dir = scratch.path();
    std::string path = dir + "/Config.cfg";

    // Binary mode so that separators such as "\r\n" reach the file byte for byte.
    void write(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Loads and returns what the game library printed (its message box, without a display).
    std::string load() {
        // Without a display the message box falls back to stdout; capturing it tells a defaulting
        // load from a silent one.
        testing::internal::CaptureStdout();
        load_config_file(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConfigTest, MissingFileTakesDefaultsWithOneMessage) {
    // Draws the 24 numbers the defaults take, then reseeds so that load's own rand calls repeat
    // the sequence: red, green, blue for each slot in turn.
    srand(7);
    std::vector<int> colours;
    for (int i = 0; i < 3 * MAX_PLAYERS; i++)
        colours.push_back(rand() % 256);
    srand(7);

    EXPECT_EQ(load(), MESSAGE);
    EXPECT_TRUE(first_run);
    EXPECT_EQ(antialias_level, 0);
    EXPECT_EQ(gfx_card, 1146634563);
    EXPECT_EQ(gfx_width, 800);
    EXPECT_EQ(gfx_height, 600);
    EXPECT_EQ(gfx_depth, 16);
    EXPECT_EQ(gfx_mode_index, 0);
    EXPECT_FALSE(show_fps);
    EXPECT_FALSE(use_vsync);
    EXPECT_EQ(music_volume, 255);
    EXPECT_EQ(sound_volume, 255);
    EXPECT_EQ(num_players, 4);
    for (int s = 0; s < MAX_PLAYERS; s++) {
        EXPECT_EQ(player_color_method[s], COLOR_METHOD_ALWAYS_RANDOM);
        EXPECT_EQ(player_red[s], colours[3 * s]);
        EXPECT_EQ(player_green[s], colours[3 * s + 1]);
        EXPECT_EQ(player_blue[s], colours[3 * s + 2]);
        EXPECT_EQ(player_keys[s].left, KEY_LEFT);
        EXPECT_EQ(player_keys[s].right, KEY_RIGHT);
        EXPECT_EQ(player_keys[s].faster, KEY_UP);
        EXPECT_FALSE(player_is_computer[s]);
    }
    // Loading never writes the file; the defaults saved give the documented first lines.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // Saving the defaults must give the tag on its own first line and exactly one newline per
    // config line.
    save_config_file(path.c_str());
    std::string text = read();
    EXPECT_EQ(text.substr(0, 5), "0030\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), CONFIG_LINES);
}

TEST_F(ConfigTest, ForeignHeadersAreTreatedAsMissing) {
    const std::string rest = "\n" + join(valid_values(), "\n");
    // Each is close to the tag but is not it: other digits, too few, trailing characters, a longer
    // number, an empty file and one very long token.
    const std::string headers[] = {"0031", "030", "0030x", "00300", "", std::string(5000, '0')};
    for (const std::string &header : headers) {
        SCOPED_TRACE(header.substr(0, 10));
        write(header.empty() ? "" : header + rest);
        // Moved off the default so that reading 800 afterwards proves this load applied the
        // defaults again.
        gfx_width = 1;
        EXPECT_EQ(load(), MESSAGE);
        EXPECT_TRUE(first_run);
        EXPECT_EQ(gfx_width, 800);
    }
    // A directory where the file should be.
    mkdir(path.c_str(), 0755);
    // A path that opens as a directory counts as a missing file.
    EXPECT_EQ(load(), MESSAGE);
    rmdir(path.c_str());
}

TEST_F(ConfigTest, SavedSettingsReadBackUnchanged) {
    write("0030\n" + join(valid_values(), "\n"));
    EXPECT_EQ(load(), "");
    Settings loaded = snapshot();
    EXPECT_FALSE(loaded.first_run);
    EXPECT_EQ(gfx_width, 1024);
    EXPECT_EQ(player_red[7], 17);
    EXPECT_EQ(player_keys[3].faster, 63);
    EXPECT_TRUE(player_is_computer[1]);

    save_config_file(path.c_str());
    EXPECT_EQ(read(), "0030\n" + join(valid_values(), "\n"));
    // Changed between the two loads so that equality afterwards shows the second load set them
    // again.
    antialias_level = num_players = player_blue[5] = 0;
    EXPECT_EQ(load(), "");
    EXPECT_EQ(snapshot(), loaded);
}

TEST_F(ConfigTest, AnyWhiteSpaceSeparatesValues) {
    write("0030\n" + join(valid_values(), "\n"));
    load();
    Settings expected = snapshot();
    // Leading spaces before the tag and every separator here must load the same values as plain
    // newlines.
    for (std::string sep : {" ", "\r\n", "\t \n\n", "\v\f"}) {
        write("  0030" + sep + join(valid_values(), sep));
        antialias_level = 0;
        EXPECT_EQ(load(), "");
        EXPECT_EQ(snapshot(), expected);
    }
}

TEST_F(ConfigTest, DriverZeroMeansFirstRun) {
    std::vector<std::string> v = valid_values();
    v[1] = "0";
    write("0030\n" + join(v, "\n"));
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(first_run);
    EXPECT_EQ(gfx_card, GFX_DIRECTX);
    EXPECT_EQ(gfx_width, 1024);
    EXPECT_EQ(player_green[7], 27);
}

// Reading stops at the first value it cannot read; that setting and the later ones keep
// what they held.
TEST_F(ConfigTest, ReadingStopsAtTheFirstBadValue) {
    struct Case {
        int line; // 2..76, the line holding the bad value (77: the file ends early)
        std::string value;
    };
    const Case cases[] = {
        {8, "2"},          {9, "-1"},   {5, "x"},  {13, ""},
        {4, "2147483648"}, {20, "1.5"}, {12, "-"}, {40, "9999999999999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " '" << c.value << "'");
        std::vector<std::string> v = valid_values();
        v[c.line - 2] = c.value;
        if (c.value.empty())
            v.resize(c.line - 2); // the file ends before this line
        write("0030\n" + join(v, "\n"));

        // Known values before loading: 99 everywhere.
        std::vector<int *> ints = {&antialias_level, &gfx_width,      &gfx_height,
                                   &gfx_depth,       &gfx_mode_index, &music_volume};
        for (int *p : ints)
            *p = 99;
        player_red[0] = player_red[3] = 99;
        show_fps = false;
        EXPECT_EQ(load(), "");
        EXPECT_EQ(antialias_level, 2);
        EXPECT_EQ(gfx_width, c.line > 4 ? 1024 : 99);
        EXPECT_EQ(gfx_depth, c.line > 6 ? 32 : 99);
        EXPECT_EQ(show_fps, c.line > 8);
        EXPECT_EQ(music_volume, c.line > 10 ? 100 : 99);
        EXPECT_EQ(player_red[0], c.line > 14 ? 10 : 99);
        EXPECT_EQ(player_red[3], c.line > 38 ? 13 : 99);
    }
}

TEST_F(ConfigTest, NumbersTakeSignsAndLeadingZeros) {
    std::vector<std::string> v = valid_values();
    v[0] = "+3";
    // The int extremes are kept as written, with no range check on the graphics size and depth.
    v[2] = "-2147483648";
    v[3] = "000768";
    v[4] = "2147483647";
    write("0030\n" + join(v, "\n"));
    load();
    EXPECT_EQ(antialias_level, 3);
    EXPECT_EQ(gfx_width, -2147483648);
    EXPECT_EQ(gfx_height, 768);
    EXPECT_EQ(gfx_depth, 2147483647);
    EXPECT_EQ(player_blue[7], 37);
}

TEST_F(ConfigTest, HeaderAloneLeavesEverythingAsItWas) {
    antialias_level = 3;
    gfx_width = 640;
    player_keys[2].left = 5;
    // Zero here means the repair to 4 can only come from the load.
    num_players = 0; // as at program start
    gfx_card = 0;
    write("0030");
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(first_run);
    // A header with no values still makes the zero card value a first run.
    EXPECT_EQ(gfx_card, GFX_DIRECTX);
    EXPECT_EQ(antialias_level, 3);
    EXPECT_EQ(gfx_width, 640);
    EXPECT_EQ(player_keys[2].left, 5);
    // Zero players would leave the match without a slot; the setting is repaired.
    EXPECT_EQ(num_players, 4);
}

// Values that the game uses as table indexes never leave their tables; reading goes on.
TEST_F(ConfigTest, OutOfRangeIndexValuesAreRepaired) {
    struct Case {
        int line;
        std::string value;
        int *setting;
        int expected;
    };
    const Case cases[] = {
        {12, "9", &num_players, 4},
        {12, "0", &num_players, 4},
        {12, "-3", &num_players, 4},
        {12, "8", &num_players, 8},
        {13, "4", &player_color_method[0], COLOR_METHOD_ALWAYS_RANDOM},
        {13 + 8, "-1", &player_color_method[1], COLOR_METHOD_ALWAYS_RANDOM},
        {14, "256", &player_red[0], 255},
        {15 + 16, "-1", &player_green[2], 0},
        {16, "1000", &player_blue[0], 255},
        {17, "127", &player_keys[0].left, KEY_LEFT},
        {18 + 8, "-5", &player_keys[1].right, KEY_RIGHT},
        {19, "2147483647", &player_keys[0].faster, KEY_UP},
        {19, "126", &player_keys[0].faster, 126},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " '" << c.value << "'");
        std::vector<std::string> v = valid_values();
        v[c.line - 2] = c.value;
        write("0030\n" + join(v, "\n"));
        EXPECT_EQ(load(), "");
        EXPECT_EQ(*c.setting, c.expected);
        EXPECT_EQ(player_blue[7], 37); // reading went on to the end
    }
}

TEST_F(ConfigTest, UnwritableFileIsSkippedAndNothingIsLost) {
    // No directory to write into.
    std::string nowhere = dir + "/missing/Config.cfg";
    // Saving into a directory that does not exist creates nothing and does not fail the test.
    save_config_file(nowhere.c_str());
    EXPECT_NE(access(nowhere.c_str(), F_OK), 0);

    // A directory in the way stays as it was, and no scratch file is left behind.
    mkdir(path.c_str(), 0755);
    // With a directory in the file's place, the save leaves that directory in place.
    save_config_file(path.c_str());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The save must not leave its ".new" scratch file beside the path.
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
    rmdir(path.c_str());
}

} // namespace
