// A menu as a table of items that the menu loop walks: the records, the menus' ids, and
// the room for a label.
#pragma once

struct BITMAP;

// By id: menu_by_id (game/menu_tree.h) and current_menu (game/menu_state.h).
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
