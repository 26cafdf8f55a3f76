// The game's settings and the configuration file "Config.cfg" that keeps them.
// load_config runs once at start-up; save_config runs each time the menus return.
#pragma once

constexpr int MAX_PLAYERS = 8;
constexpr int CONFIG_LINES = 76;                // lines of "Config.cfg": the format tag,
constexpr int CONFIG_VALUES = CONFIG_LINES - 1; // then one setting a line
extern const char *const CONFIG_VERSION;

constexpr int ANTIALIAS_OFF = 0;
constexpr int ANTIALIAS_MAX = 4;

constexpr int COLOR_METHOD_RGB = 0;
constexpr int COLOR_METHOD_PREDEFINED = 1;
constexpr int COLOR_METHOD_RANDOM_NOW = 2;
constexpr int COLOR_METHOD_ALWAYS_RANDOM = 3;

// Scancodes of the game library's keyboard: indexes into its key state array.
struct PlayerKeys {
    int left;
    int right;
    int faster;
};

extern int antialias_level;
extern int gfx_card;
extern int gfx_width;
extern int gfx_height;
extern int gfx_depth;
extern int gfx_mode_index;
extern bool show_fps;
extern bool use_vsync;
extern int music_volume;
extern int sound_volume;
extern int num_players;
extern int player_color_method[MAX_PLAYERS];
extern int player_red[MAX_PLAYERS];
extern int player_green[MAX_PLAYERS];
extern int player_blue[MAX_PLAYERS];
extern PlayerKeys player_keys[MAX_PLAYERS];
extern bool player_is_computer[MAX_PLAYERS];

// Set when the defaults were taken or the file named driver 0; the intro clears it.
extern bool first_run;

// Reads "Config.cfg" next to the executable, or takes the defaults with a message box.
// Never fails. Values that the rest of the game uses as table indexes are repaired.
void load_config();

// Rewrites "Config.cfg" with every setting, as replace_file replaces a file; a file that
// cannot be written is skipped silently and leaves an existing file as it was.
void save_config();

// The same on a file of the caller's choice.
void load_config_file(const char *path);
void save_config_file(const char *path);
