// Where the menus stand on the screen: a band at the top of back_buffer for the title,
// one at the bottom for the help text and the copyright line, and between them the item
// list (menu_area), laid out in thirteenths of its height: item k's box spans units 3k + 1
// to 3k + 3, one unit lying between two boxes. The loop draws and scrolls by it; a menu's
// extra drawing finds its items' boxes by it.
#pragma once

constexpr int MENU_BAND_HEIGHT = 50;
constexpr int MENU_LIST_UNITS = 13;
constexpr int MENU_BOX_HALF_WIDTH = 200;

// The list's height on a screen height pixels high.
constexpr int menu_list_height(int height) {
    return height - 2 * MENU_BAND_HEIGHT;
}

// Unit line u of a list h pixels high, counted from the list's top.
constexpr int menu_unit(int u, int h) {
    return u * h / MENU_LIST_UNITS;
}

// Item k's box in a list h pixels high, before scrolling: its top and bottom rows...
constexpr int menu_box_top(int k, int h) {
    return menu_unit(3 * k + 1, h);
}
constexpr int menu_box_bottom(int k, int h) {
    return menu_unit(3 * k + 3, h);
}

// ... and its left and right columns on a screen width pixels wide, the same for all.
constexpr int menu_box_left(int width) {
    return (width >> 1) - MENU_BOX_HALF_WIDTH;
}
constexpr int menu_box_right(int width) {
    return (width >> 1) + MENU_BOX_HALF_WIDTH;
}
