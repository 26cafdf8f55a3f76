// What the menu loop and the menus share: every menu as a table of items walked by one
// generic loop, the state of one call of run_menu, and the pieces of the loop's frame.
#pragma once

#include "menu.h"

struct BITMAP;
struct GFX_MODE;
struct GFX_MODE_LIST;

constexpr int MENU_MAIN = 0;
constexpr int MENU_OPTIONS = 1;
constexpr int MENU_GRAPHICS = 2;
constexpr int MENU_SOUND = 3;
constexpr int MENU_GAME = 4;
constexpr int MENU_PLAYERS = 5;
constexpr int NUM_MENUS = 6;

// Room for any label, formatted values included.
constexpr int LABEL_SIZE = 128;

struct MenuItem {
    const char *label;                    // shown as it stands when format is NULL
    void (*format)(char *text, int size); // the label from the current values
    const char *help;
    void (*action)();      // Enter or Space; NULL does nothing
    bool (*keeps_white)(); // while true the label stays white even when selected
};

struct Menu {
    const MenuItem *items;
    int count;
    bool scrolled;                                // the list moves with menu_scroll
    void (*draw_extra)(BITMAP *area, int scroll); // drawn after the items, or NULL
};

template <int N>
constexpr Menu menu_of(const MenuItem (&items)[N], bool scrolled,
                       void (*draw_extra)(BITMAP *, int) = nullptr) {
    return {items, N, scrolled, draw_extra};
}

extern const Menu main_menu;
extern const Menu options_menu;
extern const Menu graphics_menu;
extern const Menu sound_menu;
extern const Menu game_menu;
extern const Menu players_menu;

// By menu id.
const Menu &menu_by_id(int id);

// State of one call of run_menu, set afresh on entry.
extern int current_menu;
extern bool menu_done;
extern float help_timer;  // 4 a second up to 3; the help text fades in above 2
extern BITMAP *menu_area; // the list's part of back_buffer, between the title and help bands

// A cleared sub-bitmap of back_buffer for the list, at the screen's current size.
BITMAP *create_menu_area();

// The action of an item that opens another menu; the selection is kept.
template <int ID> void open_menu() {
    current_menu = ID;
}

// The players menu's part of that state.
constexpr int RGB_EDIT_NONE = 0;
constexpr int RGB_EDIT_RED = 1;
constexpr int RGB_EDIT_GREEN = 2;
constexpr int RGB_EDIT_BLUE = 3;

constexpr int CAPTURE_NONE = 0;
constexpr int CAPTURE_LEFT = 1;
constexpr int CAPTURE_RIGHT = 2;
constexpr int CAPTURE_FASTER = 3;

extern int edit_player;      // the slot shown, 0-based
extern int predefined_index; // the predefined colour reached last, shared by all slots
extern int rgb_edit;         // the component that Enter raises under RGB
extern int key_capture;      // which key of the slot the next key press becomes

constexpr int NUM_PREDEFINED_COLORS = 27;
extern int predefined_colors[NUM_PREDEFINED_COLORS][3];
void build_predefined_colors();

// Stores scancode as the slot's key that key_capture names and ends the capture.
void capture_key(int scancode);

// The loop in pieces: run_menu is menu_enter, menu_frame until it returns true, then
// menu_leave.
void menu_enter();
bool menu_frame(); // one whole frame; true once an item asked the menus to return
void menu_leave(); // saves the configuration and releases menu_area

// Frame steps: at most one key from the buffer; the one-step wrap of the selection into
// the current menu; the scroll's pull toward the selected item, with the previous frame's
// duration.
void handle_menu_key();
void wrap_menu_selection();
void update_menu_scroll(double previous_frame_time);

void menu_item_label(const Menu &menu, int index, char *text, int size);

// The resolution change behind the graphics menu's resolution item.
bool mode_qualifies(const GFX_MODE &mode);

// The position of the first qualifying entry after index, wrapping at the terminator and
// examining every entry once; -1 when there is no list or no qualifying entry. An index
// outside the list starts the walk at its first entry.
int next_mode_index(const GFX_MODE_LIST *list, int index);

// Takes the next qualifying mode of list; changes nothing when there is none.
void cycle_mode_list(const GFX_MODE_LIST *list);

// get_gfx_mode_list for the configured driver, then cycle_mode_list.
void change_resolution();
