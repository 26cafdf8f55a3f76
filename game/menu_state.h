// The state of the menus that the menu loop and the items' actions share.
#pragma once

struct BITMAP;

// Kept from one call of run_menu to the next: the selected item (one for all menus) and
// the list's vertical offset in pixels.
extern int menu_selection;
extern float menu_scroll;

// State of one call of run_menu, set afresh on entry by menu_enter.
extern int current_menu;  // a menu id of game/menu_table.h
extern bool menu_done;    // an item asked run_menu to return
extern float help_timer;  // 4 a second up to 3; the help text fades in above 2
extern BITMAP *menu_area; // the list's part of back_buffer, between the title and help bands

// A cleared sub-bitmap of back_buffer for the list, at the screen's current size; the
// loop makes it on entry, the resolution change after each mode switch.
BITMAP *create_menu_area();

// The action of an item that opens another menu; the selection is kept.
template <int ID> void open_menu() {
    current_menu = ID;
}
