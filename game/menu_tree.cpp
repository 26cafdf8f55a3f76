// The main, options, graphics, sound and game menus, and the resolution change.
#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>

#include "config.h"
#include "menu_items.h"
#include "platform.h"
#include "video.h"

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
    const bool known = antialias_level >= ANTIALIAS_OFF && antialias_level <= ANTIALIAS_MAX;
    snprintf(text, size, "Antialiasing: %s", known ? LEVELS[antialias_level] : "Off");
}

// The filter never writes the screen's outer rows and columns: clearing it keeps them black.
static void next_antialias_level() {
    antialias_level = antialias_level + 1 > ANTIALIAS_MAX ? ANTIALIAS_OFF : antialias_level + 1;
    clear_bitmap(screen);
}

static void resolution_label(char *text, int size) {
    snprintf(text, size, "Resolution: %dx%dx%d", gfx_width, gfx_height, gfx_depth);
}

static void driver_label(char *text, int size) {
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

const Menu main_menu = menu_of(MAIN_ITEMS, false);
const Menu options_menu = menu_of(OPTIONS_ITEMS, false);
const Menu graphics_menu = menu_of(GRAPHICS_ITEMS, true);
const Menu sound_menu = menu_of(SOUND_ITEMS, false);
const Menu game_menu = menu_of(GAME_ITEMS, false);

const Menu &menu_by_id(int id) {
    static const Menu *const MENUS[NUM_MENUS] = {&main_menu,  &options_menu, &graphics_menu,
                                                 &sound_menu, &game_menu,    &players_menu};
    return id >= 0 && id < NUM_MENUS ? *MENUS[id] : main_menu;
}

// --- resolution change

// At least 640 x 400 at 15 bits per pixel: the menus need the room and the translucent
// drawing needs a true-colour depth.
bool mode_qualifies(const GFX_MODE &mode) {
    return mode.width > 639 && mode.height > 399 && mode.bpp > 14;
}

int next_mode_index(const GFX_MODE_LIST *list, int index) {
    if (!list || !list->mode)
        return -1;
    int count = 0;
    while (list->mode[count].width != 0)
        count++;
    // A position outside the list comes from a file written for another display: the
    // item then changes nothing rather than guess.
    if (count == 0 || index < -1 || index >= count)
        return -1;
    const int start = (index + 1) % count;
    for (int i = 0; i < count; i++) {
        const int position = (start + i) % count;
        if (mode_qualifies(list->mode[position]))
            return position;
    }
    return -1;
}

// The sub-bitmap goes before its parent.
static void rebuild_buffers() {
    destroy_bitmap(menu_area);
    destroy_back_buffer();
    create_back_buffer();
    menu_area = create_menu_area();
}

void cycle_mode_list(const GFX_MODE_LIST *list) {
    const int position = next_mode_index(list, gfx_mode_index);
    if (position < 0)
        return;
    const GFX_MODE mode = list->mode[position];
    switch_mode(mode.width, mode.height, mode.bpp);
    rebuild_buffers();
    // Kept after a refusal too, so the next press goes on past the refused mode.
    gfx_mode_index = position;
}

void change_resolution() {
    GFX_MODE_LIST *list = get_gfx_mode_list(platform_list_driver(gfx_card));
    cycle_mode_list(list);
    if (list)
        destroy_gfx_mode_list(list);
}
