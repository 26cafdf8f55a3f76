#include "config.h"

#include <allegro.h>
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "paths.h"
#include "platform.h"
#include "replace_file.h"

const char *const CONFIG_VERSION = "0030";
static const char *const CONFIG_FILE = "Config.cfg";

int antialias_level;
int gfx_card;
int gfx_width;
int gfx_height;
int gfx_depth;
int gfx_mode_index;
bool show_fps;
bool use_vsync;
int music_volume;
int sound_volume;
int num_players;
int player_color_method[MAX_PLAYERS];
int player_red[MAX_PLAYERS];
int player_green[MAX_PLAYERS];
int player_blue[MAX_PLAYERS];
PlayerKeys player_keys[MAX_PLAYERS];
bool player_is_computer[MAX_PLAYERS];
bool first_run;

static const int DEFAULT_NUM_PLAYERS = 4;
static const PlayerKeys DEFAULT_KEYS = {KEY_LEFT, KEY_RIGHT, KEY_UP};

static void set_defaults() {
    antialias_level = ANTIALIAS_OFF;
    gfx_card = GFX_DIRECTX;
    gfx_width = 800;
    gfx_height = 600;
    gfx_depth = 16;
    show_fps = false;
    use_vsync = false;
    music_volume = 255;
    sound_volume = 255;
    num_players = DEFAULT_NUM_PLAYERS;
    for (int s = 0; s < MAX_PLAYERS; s++) {
        player_color_method[s] = COLOR_METHOD_ALWAYS_RANDOM;
        player_red[s] = rand() % 256;
        player_green[s] = rand() % 256;
        player_blue[s] = rand() % 256;
        player_keys[s] = DEFAULT_KEYS;
        player_is_computer[s] = false;
    }
}

static int skip_space(FILE *file) {
    int c;
    do {
        c = fgetc(file);
    } while (c != EOF && isspace(c));
    return c;
}

// The first token must be exactly the format tag; a longer one is never stored whole.
static bool read_header(FILE *file) {
    char token[5];
    int length = 0;
    for (int c = skip_space(file); c != EOF && !isspace(c); c = fgetc(file)) {
        if (length < 4)
            token[length] = char(c);
        length++;
    }
    if (length != 4)
        return false;
    token[4] = '\0';
    return strcmp(token, CONFIG_VERSION) == 0;
}

// An optional sign and decimal digits that fit 32 bits, after any white space.
static bool read_int(FILE *file, int *value) {
    int c = skip_space(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = fgetc(file);
    }
    if (c == EOF || !isdigit(c)) {
        if (c != EOF)
            ungetc(c, file);
        return false;
    }
    const int64_t limit = negative ? -int64_t(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    bool fits = true;
    for (; c != EOF && isdigit(c); c = fgetc(file)) {
        if (fits) {
            magnitude = magnitude * 10 + (c - '0');
            fits = magnitude <= limit;
        }
    }
    if (c != EOF)
        ungetc(c, file);
    if (!fits)
        return false;
    *value = int(negative ? -magnitude : magnitude);
    return true;
}

// One setting per line after the format tag, in file order.
struct ConfigValue {
    int *number; // an integer setting, or
    bool *flag;  // a flag, written and read as 0 or 1
};

static constexpr int config_values(ConfigValue *values) {
    int n = 0;
    auto number = [&](int *setting) { values[n++] = {setting, nullptr}; };
    auto flag = [&](bool *setting) { values[n++] = {nullptr, setting}; };
    number(&antialias_level);
    number(&gfx_card);
    number(&gfx_width);
    number(&gfx_height);
    number(&gfx_depth);
    number(&gfx_mode_index);
    flag(&show_fps);
    flag(&use_vsync);
    number(&music_volume);
    number(&sound_volume);
    number(&num_players);
    for (int s = 0; s < MAX_PLAYERS; s++) {
        number(&player_color_method[s]);
        number(&player_red[s]);
        number(&player_green[s]);
        number(&player_blue[s]);
        number(&player_keys[s].left);
        number(&player_keys[s].right);
        number(&player_keys[s].faster);
        flag(&player_is_computer[s]);
    }
    return n;
}

// The table is built at compile time here, so a setting added without its line, or a line
// without its setting, does not build.
static constexpr int counted_config_values() {
    ConfigValue values[CONFIG_VALUES] = {};
    return config_values(values);
}
static_assert(counted_config_values() == CONFIG_VALUES, "one line per setting after the tag");

// Stops at the first value that cannot be read: it and every later setting keep their
// values.
static void read_values(FILE *file) {
    ConfigValue values[CONFIG_VALUES];
    int count = config_values(values);
    for (int i = 0; i < count; i++) {
        int v;
        if (!read_int(file, &v))
            return;
        if (values[i].flag) {
            if (v != 0 && v != 1)
                return;
            *values[i].flag = v == 1;
        } else {
            *values[i].number = v;
        }
    }
}

static int clamp_component(int value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

static int valid_key(int value, int fallback) {
    return value >= 0 && value < KEY_MAX ? value : fallback;
}

// The game indexes its slot, colour-method, colour and key tables with these values, so a
// hand-edited file must not bring one outside its table.
static void repair_settings() {
    if (num_players < 1 || num_players > MAX_PLAYERS)
        num_players = DEFAULT_NUM_PLAYERS;
    for (int s = 0; s < MAX_PLAYERS; s++) {
        if (player_color_method[s] < COLOR_METHOD_RGB ||
            player_color_method[s] > COLOR_METHOD_ALWAYS_RANDOM)
            player_color_method[s] = COLOR_METHOD_ALWAYS_RANDOM;
        player_red[s] = clamp_component(player_red[s]);
        player_green[s] = clamp_component(player_green[s]);
        player_blue[s] = clamp_component(player_blue[s]);
        player_keys[s].left = valid_key(player_keys[s].left, DEFAULT_KEYS.left);
        player_keys[s].right = valid_key(player_keys[s].right, DEFAULT_KEYS.right);
        player_keys[s].faster = valid_key(player_keys[s].faster, DEFAULT_KEYS.faster);
    }
}

void load_config() {
    char path[PATH_SIZE];
    exe_file_path(path, CONFIG_FILE);
    load_config_file(path);
}

void save_config() {
    char path[PATH_SIZE];
    // Without its whole path the file cannot be named, and nothing else is written.
    if (exe_file_path(path, CONFIG_FILE))
        save_config_file(path);
}

void load_config_file(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file || !read_header(file)) {
        if (file)
            fclose(file);
        platform_message("Error! Couldn't find the configuration file!\n Configuration will be "
                         "set to default.");
        first_run = true;
        set_defaults();
        return;
    }

    read_values(file);
    // Driver 0 marks a first run; this also holds when reading stopped before that line.
    if (gfx_card == 0) {
        first_run = true;
        gfx_card = GFX_DIRECTX;
    } else {
        first_run = false;
    }
    fclose(file);
    repair_settings();
}

// The longest line is "-2147483648\n".
static const int CONFIG_TEXT_SIZE = CONFIG_LINES * 12 + 1;

// The whole file, as save_config writes it; returns its length.
static int format_config(char *text) {
    int n = snprintf(text, CONFIG_TEXT_SIZE, "%s\n", CONFIG_VERSION);
    ConfigValue values[CONFIG_VALUES];
    int count = config_values(values);
    for (int i = 0; i < count; i++)
        n += snprintf(text + n, CONFIG_TEXT_SIZE - n, "%d\n",
                      values[i].flag ? int(*values[i].flag) : *values[i].number);
    return n;
}

void save_config_file(const char *path) {
    char text[CONFIG_TEXT_SIZE];
    replace_file(path, text, format_config(text));
}
