// The menu system: main, options, graphics, sound, game and players menus in one frame
// loop of their own.
#pragma once

struct BITMAP;

// The main menu's items; run_menu returns one of the three that leave the menus.
constexpr int MAIN_SINGLEPLAYER = 0;
constexpr int MAIN_MULTIPLAYER = 1;
constexpr int MAIN_OPTIONS = 2;
constexpr int MAIN_EXIT = 3;

// Kept from one call of run_menu to the next: the selected item (one for all menus) and
// the list's vertical offset in pixels.
extern int menu_selection;
extern float menu_scroll;

// Runs the menus until a main-menu item leaves them, saves the configuration and returns
// that item: MAIN_SINGLEPLAYER, MAIN_MULTIPLAYER or MAIN_EXIT.
int run_menu();

// One item: a grey box from (x1, y1) to (x2, y2) with its label centred in it, white or,
// for the selected item, black.
void draw_menu_button(BITMAP *bmp, int x1, int y1, int x2, int y2, const char *label, bool white);
