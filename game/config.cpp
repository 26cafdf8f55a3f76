#include "config.h"

#include <allegro.h>
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "paths.h"
#include "platform.h"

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

// As many links as the kernel follows in one path.
static const int MAX_LINKS = 40;

// Follows a chain of symlinks from path to the name it ends at, which may not exist yet, and
// tells what is there. False for a loop, a link that cannot be read, or a name that does not
// fit PATH_SIZE: a path cut short could name another file.
static bool resolve_links(const char *path, char *target, PlatformFileKind *kind) {
    if (strlen(path) >= size_t(PATH_SIZE))
        return false;
    strcpy(target, path);
    for (int links = 0;; links++) {
        *kind = platform_file_kind(target);
        if (*kind != PLATFORM_FILE_SYMLINK)
            return true;
        char link[PATH_SIZE];
        if (links == MAX_LINKS || platform_read_link(target, link, PATH_SIZE) < 0)
            return false;
        // A relative link starts from the directory that holds the link.
        const char *slash = strrchr(target, '/');
        size_t dir = link[0] == '/' || !slash ? 0 : size_t(slash - target + 1);
        if (dir + strlen(link) >= size_t(PATH_SIZE))
            return false;
        strcpy(target + dir, link);
    }
}

// The side file, new. One left by a save that was cut short is removed first; anything
// else of that name is not ours and stays (a symlink there is never written through), and
// the save is skipped. On failure error holds the reason.
static int create_side_file(const char *side, bool private_mode, int *error) {
    if (platform_file_kind(side) == PLATFORM_FILE_REGULAR && remove(side) != 0) {
        *error = errno;
        return -1;
    }
    int fd = platform_create_new(side, private_mode);
    if (fd < 0)
        *error = errno;
    return fd;
}

// The directory will never hold the side file, or never let it take the old file's place:
// a mount on the file itself, the file another user's in a sticky directory (as opposed to
// a full disk or a stranger in the side file's place, where writing in place would only
// risk the old settings).
static bool directory_refuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
           error == EBUSY || error == EXDEV;
}

void save_config_file(const char *path) {
    // A symlinked file is replaced where its target lies, so the links stay links.
    char target[PATH_SIZE];
    PlatformFileKind kind;
    if (!resolve_links(path, target, &kind))
        return;
    if (kind != PLATFORM_FILE_MISSING && kind != PLATFORM_FILE_REGULAR)
        return;
    // Moving a new file over the old one would replace a file that the user made
    // read-only; opening it for writing refuses that.
    int old_file = -1;
    if (kind == PLATFORM_FILE_REGULAR && (old_file = platform_open_existing(target)) < 0)
        return;
    char text[CONFIG_TEXT_SIZE];
    int size = format_config(text);

    // Written aside and moved over the old file, so a failed write never loses it; the
    // side file is private until it has the old file's permissions.
    char side[PATH_SIZE + 4];
    snprintf(side, sizeof side, "%s.new", target);
    int error = 0;
    int file = create_side_file(side, old_file >= 0, &error);
    bool saved = false;
    if (file >= 0) {
        bool written = (old_file < 0 || platform_copy_permissions(file, old_file)) &&
                       platform_write_all(file, text, size) && platform_sync(file);
        written = platform_close(file) && written;
        if (written && rename(side, target) == 0)
            saved = true;
        else
            error = written ? errno : 0; // after a failed write, in place would only risk more
    }
    if (!saved && old_file >= 0 && directory_refuses(error)) {
        // The directory takes no new file in the old one's place, but the old one may be
        // written: rewritten in place. The only way here that a failed write (a full disk,
        // a crash) can cut the old settings short, as there is nowhere else to put the new
        // ones first.
        if (platform_truncate(old_file) && platform_write_all(old_file, text, size))
            platform_sync(old_file);
    }
    if (file >= 0 && !saved)
        remove(side);
    if (old_file >= 0)
        platform_close(old_file);
}
