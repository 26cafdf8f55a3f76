// The menu system: main, options, graphics, sound, game and players menus in one frame
// loop of their own; main calls run_menu between matches.
#pragma once

// The main menu's items; run_menu returns one of the three that leave the menus.
constexpr int MAIN_SINGLEPLAYER = 0;
constexpr int MAIN_MULTIPLAYER = 1;
constexpr int MAIN_OPTIONS = 2;
constexpr int MAIN_EXIT = 3;

// Runs the menus until a main-menu item leaves them, saves the configuration and returns
// that item: MAIN_SINGLEPLAYER, MAIN_MULTIPLAYER or MAIN_EXIT. A quit request leaves as
// "Exit" does, at the end of the frame, or at once when it came before the menus opened.
int run_menu();
