// The menu loop's pieces, for run_menu and the tests: run_menu is menu_enter, menu_frame
// until it returns true, then menu_leave.
#pragma once

#include "menu_table.h"

struct BITMAP;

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

// One item: a grey box from (x1, y1) to (x2, y2) with its label centred in it, white or,
// for the selected item, black.
void draw_menu_button(BITMAP *bmp, int x1, int y1, int x2, int y2, const char *label, bool white);
