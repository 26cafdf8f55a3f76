/*
 * Defines the state shared by the menu loop and item actions, and builds the list's drawing area
 * inside back_buffer.
 */
#include "menu_state.h"

#include <allegro.h>

#include "menu_layout.h"
#include "video.h"

int menu_selection;
float menu_scroll;

int current_menu;
bool menu_done;
float help_timer;
BITMAP *menu_area;

BITMAP *create_menu_area() {
    BITMAP *area =
        create_sub_bitmap(back_buffer, 0, MENU_BAND_HEIGHT, SCREEN_W, menu_list_height(SCREEN_H));
    clear_bitmap(area);
    return area;
}
