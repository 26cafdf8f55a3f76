// The players menu: how many slots play, and per slot who plays it, its colour and its
// three steering keys; with its own state, which the menu loop resets on entry and
// consults for Up, Down and a key being captured.
#pragma once

#include "menu_table.h"

extern const Menu players_menu;

// The component that Enter raises under the RGB method; Up and Down step through them
// while one is chosen.
constexpr int RGB_EDIT_NONE = 0;
constexpr int RGB_EDIT_RED = 1;
constexpr int RGB_EDIT_GREEN = 2;
constexpr int RGB_EDIT_BLUE = 3;

// Which key of the slot the next key press becomes.
constexpr int CAPTURE_NONE = 0;
constexpr int CAPTURE_LEFT = 1;
constexpr int CAPTURE_RIGHT = 2;
constexpr int CAPTURE_FASTER = 3;

extern int edit_player; // the slot shown, 0-based
extern int rgb_edit;    // an RGB_EDIT_ value
extern int key_capture; // a CAPTURE_ value

constexpr int NUM_PREDEFINED_COLORS = 27;
extern int predefined_colors[NUM_PREDEFINED_COLORS][3];

// The first predefined colour equal to the slot's colour settings, or -1: the colour item
// names it and goes on from it.
int predefined_index(int slot);

// Fills predefined_colors; the menu loop calls it on entry.
void build_predefined_colors();

// Stores scancode as the slot's key that key_capture names and ends the capture; the
// menu loop hands it the next key while a capture is pending.
void capture_key(int scancode);

// The first key pressed since the pending capture began, 0 while none came. It sees the
// keys that the key buffer never receives (Shift, Ctrl, Alt, AltGr, the Windows and menu
// keys, the locks) as well as the others: the library reports every press to the menus
// from the moment the menu loop calls watch_key_presses on entry until unwatch_key_presses.
// A press taken so never reaches the buffer.
int key_pressed_for_capture();
void watch_key_presses();
void unwatch_key_presses();
