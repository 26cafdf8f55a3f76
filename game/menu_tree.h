// The menu tree: the main, options, graphics, sound and game menus, and every menu by id
// (the players menu is game/menu_players.h's).
#pragma once

#include "menu_table.h"

extern const Menu main_menu;
extern const Menu options_menu;
extern const Menu graphics_menu;
extern const Menu sound_menu;
extern const Menu game_menu;

// The menu of a MENU_ id; the main menu for any other value. The loop looks up
// current_menu with it every frame.
const Menu &menu_by_id(int id);
