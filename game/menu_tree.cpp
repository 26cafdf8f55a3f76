/*
 * Builds the item tables of the main, options, graphics, sound and game menus, and maps menu ids
 * to menus. Each item either formats its label from a configuration global, or shows fixed text.
 * An item's action steps that global, switches current_menu through open_menu, or sets menu_done
 * so that run_menu returns. The loop finds the table to walk through menu_by_id.
 */
#include "menu_tree.h"

#include <allegro.h>
#include <stdio.h>

#include "config.h"
#include "menu_players.h"
#include "menu_resolution.h"
#include "menu_state.h"

// Singleplayer, Multiplayer and Exit all share this action, so the flag alone does not record
// which of them was chosen.
static void leave_menus() {
    menu_done = true;
}

static const MenuItem MAIN_ITEMS[] = {
    {"Singleplayer", NULL, "Start a new singleplayer game; not supported, yet", leave_menus, NULL},
    {"Multiplayer", NULL, "Start a new multiplayer game", leave_menus, NULL},
    {"Options", NULL, "Configure graphics, sound and the game", open_menu<MENU_OPTIONS>, NULL},
    {"Exit", NULL, "Exit to the OS", leave_menus, NULL},
};

static const MenuItem OPTIONS_ITEMS[] = {
    {"GFX", NULL, "Configure graphics", open_menu<MENU_GRAPHICS>, NULL},
    {"SFX", NULL, "Configure sound", open_menu<MENU_SOUND>, NULL},
    {"Game", NULL, "Configure the game", open_menu<MENU_GAME>, NULL},
    {"Back", NULL, "Back to the main menu", open_menu<MENU_MAIN>, NULL},
};

// --- graphics menu

static void antialias_label(char *text, int size) {
    static const char *const LEVELS[] = {"Off", "1x", "2x", "3x", "4x"};
    // A level outside the range, as a hand-edited file could hold, is shown as Off instead of
    // indexing past LEVELS.
    const bool known = antialias_level >= ANTIALIAS_OFF && antialias_level <= ANTIALIAS_MAX;
    snprintf(text, size, "Antialiasing: %s", known ? LEVELS[antialias_level] : "Off");
}

// The filter never writes the screen's outer rows and columns: clearing it keeps them black.
static void next_antialias_level() {
    // Steps up to ANTIALIAS_MAX, then wraps to ANTIALIAS_OFF; a value already above the maximum
    // also lands on ANTIALIAS_OFF.
    antialias_level = antialias_level + 1 > ANTIALIAS_MAX ? ANTIALIAS_OFF : antialias_level + 1;
    clear_bitmap(screen);
}

// The library's current mode, so the label follows each switch that change_resolution makes.
static void resolution_label(char *text, int size) {
    snprintf(text, size, "Resolution: %dx%dx%d", gfx_width, gfx_height, gfx_depth);
}

static void driver_label(char *text, int size) {
    // Before any mode is set gfx_driver can be NULL, and the label then shows no name.
    snprintf(text, size, "Driver: %s", gfx_driver ? gfx_driver->name : "");
}

static void show_fps_label(char *text, int size) {
    snprintf(text, size, "Show FPS: %s", show_fps ? "Yes" : "No");
}

static void toggle_show_fps() {
    show_fps = !show_fps;
}

static void vsync_label(char *text, int size) {
    snprintf(text, size, "Vsync: %s", use_vsync ? "On" : "Off");
}

static void toggle_vsync() {
    use_vsync = !use_vsync;
}

// The driver item has a NULL action, so Enter or Space leaves it unchanged.
static const MenuItem GRAPHICS_ITEMS[] = {
    {NULL, antialias_label, "Adjusts antialiasing", next_antialias_level, NULL},
    {NULL, resolution_label, "Changes the resolution", change_resolution, NULL},
    {NULL, driver_label, "This yet does nothing", NULL, NULL},
    {NULL, show_fps_label, "Turns the FPS display on or off", toggle_show_fps, NULL},
    {NULL, vsync_label, "Turns the vertical retrace on or off", toggle_vsync, NULL},
    {"Back", NULL, "Back to the options menu", open_menu<MENU_OPTIONS>, NULL},
};

// --- sound menu: the volumes are only stored

static int next_volume(int volume) {
    // Each press raises the volume by one, so 255 wraps to 0; a stored value above 255 also
    // becomes 0.
    return volume + 1 > 255 ? 0 : volume + 1;
}

static void music_label(char *text, int size) {
    snprintf(text, size, "Music volume: %d", music_volume);
}

static void raise_music() {
    music_volume = next_volume(music_volume);
}

static void sound_label(char *text, int size) {
    snprintf(text, size, "Sound volume: %d", sound_volume);
}

static void raise_sound() {
    sound_volume = next_volume(sound_volume);
}

static const MenuItem SOUND_ITEMS[] = {
    {NULL, music_label, "Adjusts the music volume", raise_music, NULL},
    {NULL, sound_label, "Adjusts the sound effects volume", raise_sound, NULL},
    {"Back", NULL, "Back to the options menu", open_menu<MENU_OPTIONS>, NULL},
};

static const MenuItem GAME_ITEMS[] = {
    {"Players", NULL, "Adjusts the players", open_menu<MENU_PLAYERS>, NULL},
    {"Back", NULL, "Back to the options menu", open_menu<MENU_OPTIONS>, NULL},
};

// Among these tables only the graphics list moves with menu_scroll.
const Menu main_menu = menu_of(MAIN_ITEMS, false);
const Menu options_menu = menu_of(OPTIONS_ITEMS, false);
const Menu graphics_menu = menu_of(GRAPHICS_ITEMS, true);
const Menu sound_menu = menu_of(SOUND_ITEMS, false);
const Menu game_menu = menu_of(GAME_ITEMS, false);

const Menu &menu_by_id(int id) {
    // The order must match the MENU_ ids 0 to 5, since the id indexes this array directly.
    static const Menu *const MENUS[NUM_MENUS] = {&main_menu,  &options_menu, &graphics_menu,
                                                 &sound_menu, &game_menu,    &players_menu};
    // Any id outside the table, a negative one included, gets the main menu, so a stray
    // current_menu never reads past MENUS.
    return id >= 0 && id < NUM_MENUS ? *MENUS[id] : main_menu;
}
