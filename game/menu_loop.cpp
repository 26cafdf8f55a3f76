#include "menu_loop.h"

#include <algorithm>
#include <allegro.h>
#include <stdio.h>

#include "../text/ttf.h"
#include "config.h"
#include "fonts.h"
#include "frame.h"
#include "frame_clock.h"
#include "menu_layout.h"
#include "menu_players.h"
#include "menu_state.h"
#include "menu_tree.h"
#include "video.h"

static const char *const TITLE = "Kelvorn";
static const char *const COPYRIGHT_LINE = "(c) 2026 the Kelvorn developers";

// Rows from the title's top to the end of its ink, measured on entry.
static int title_ink_rows;

void menu_enter() {
    current_menu = MENU_MAIN;
    menu_done = false;
    help_timer = 0;
    edit_player = 0;
    rgb_edit = RGB_EDIT_NONE;
    key_capture = CAPTURE_NONE;

    menu_area = create_menu_area();
    build_predefined_colors();
    title_ink_rows = text_ink_rows(fonts[FONT_TITLE], TITLE);
    watch_key_presses();
    // Keys typed during the match or the intro are not meant for the menus.
    clear_keybuf();
}

void menu_leave() {
    unwatch_key_presses();
    save_config();
    destroy_bitmap(menu_area);
    menu_area = NULL;
}

void draw_menu_button(BITMAP *bmp, int x1, int y1, int x2, int y2, const char *label, bool white) {
    rectfill(bmp, x1, y1, x2, y2, makecol(128, 128, 128));
    const int colour = white ? makecol(255, 255, 255) : 0;
    ttf_textout_centre_ex(bmp, fonts[FONT_LABEL], label, (x1 + x2) / 2, ((y1 + y2) >> 1) - 4,
                          colour, -1);
}

void menu_item_label(const Menu &menu, int index, char *text, int size) {
    const MenuItem &item = menu.items[index];
    if (item.format)
        item.format(text, size);
    else
        snprintf(text, size, "%s", item.label);
}

void handle_menu_key() {
    if (key_capture != CAPTURE_NONE) {
        // The first press since the capture began, even of a key that the buffer never
        // receives; else a key put in the buffer unreported, as simulate_keypress does.
        const int pressed = key_pressed_for_capture();
        if (pressed)
            capture_key(pressed);
        else if (keypressed())
            capture_key(readkey() >> 8);
        return;
    }
    if (!keypressed())
        return;
    const Menu &menu = menu_by_id(current_menu);
    switch (readkey() >> 8) {
    case KEY_ENTER:
    case KEY_SPACE:
        if (menu_selection >= 0 && menu_selection < menu.count && menu.items[menu_selection].action)
            menu.items[menu_selection].action();
        break;
    case KEY_UP:
        if (rgb_edit != RGB_EDIT_NONE)
            rgb_edit--;
        else
            menu_selection--;
        help_timer = 0;
        break;
    case KEY_DOWN:
        if (rgb_edit != RGB_EDIT_NONE)
            rgb_edit = rgb_edit == RGB_EDIT_BLUE ? RGB_EDIT_NONE : rgb_edit + 1;
        else
            menu_selection++;
        help_timer = 0;
        break;
    default:
        break;
    }
}

// One step, not a remainder: a selection carried over from a longer menu becomes 0.
void wrap_menu_selection() {
    const int last = menu_by_id(current_menu).count - 1;
    if (menu_selection > last)
        menu_selection = 0;
    else if (menu_selection < 0)
        menu_selection = last;
}

// Pulls the offset by the fraction 2 T of the remaining distance: toward the selected box's
// bottom lying 50 pixels above the list's bottom while the next box is hidden below that
// line, and toward its top lying a unit plus 50 pixels below the list's top.
void update_menu_scroll(double previous_frame_time) {
    const int s = menu_selection;
    const int h = menu_list_height(SCREEN_H);
    const double t = previous_frame_time;

    if (double(menu_scroll) + h < menu_box_bottom(s + 1, h) + MENU_BAND_HEIGHT) {
        const int target = menu_box_bottom(s, h) - h + MENU_BAND_HEIGHT;
        menu_scroll = float(menu_scroll + 2 * t * (target - double(menu_scroll)));
    }
    const int top_target = menu_unit(3 * s, h) - MENU_BAND_HEIGHT;
    if (menu_scroll > top_target)
        menu_scroll = float(menu_scroll - 2 * t * (double(menu_scroll) - top_target));
    if (menu_scroll < 0)
        menu_scroll = 0;
}

static void draw_items(const Menu &menu) {
    const int w = SCREEN_W;
    const int h = menu_area->h;
    const int scroll = menu.scrolled ? int(menu_scroll) : 0;
    const int left = menu_box_left(w);
    const int right = menu_box_right(w);
    char label[LABEL_SIZE];
    for (int k = 0; k < menu.count; k++) {
        const int top = menu_box_top(k, h) - scroll;
        const int bottom = menu_box_bottom(k, h) - scroll;
        const MenuItem &item = menu.items[k];
        const bool white = k != menu_selection || (item.keeps_white && item.keeps_white());
        menu_item_label(menu, k, label, sizeof label);
        draw_menu_button(menu_area, left, top, right, bottom, label, white);
    }
    if (menu.draw_extra)
        menu.draw_extra(menu_area, scroll);
}

bool menu_frame() {
    frame_begin();

    // Taken before this frame's key can restart the fade.
    const int grey = int((help_timer - 2) * 255);

    handle_menu_key();
    clear_keybuf();
    wrap_menu_selection();
    update_menu_scroll(get_frame_time());

    const int white = makecol(255, 255, 255);
    const int title_height = ttf_get_font_height(fonts[FONT_TITLE]);
    // Centred in the top seventeenth, the title reaches into the list on tall screens,
    // where scrolled boxes cover its foot: there it rises just enough to clear the list.
    const int title_top =
        std::min(SCREEN_H / 17 - title_height / 2, MENU_BAND_HEIGHT - title_ink_rows);
    ttf_textprintf_centre_ex(back_buffer, fonts[FONT_TITLE], SCREEN_W / 2, title_top, white, -1,
                             "%s", TITLE);

    const Menu &menu = menu_by_id(current_menu);
    draw_items(menu);

    const int help_colour = help_timer > 2 ? makecol(grey, grey, grey) : makecol(0, 0, 0);
    ttf_textprintf_centre_ex(back_buffer, fonts[FONT_HELP], SCREEN_W / 2, SCREEN_H - 30,
                             help_colour, -1, "%s", menu.items[menu_selection].help);

    draw_fps_text("FPS: %.2lf");
    ttf_textprintf_right_ex(back_buffer, fonts[FONT_HELP], SCREEN_W,
                            SCREEN_H - ttf_get_font_height(fonts[FONT_HELP]), white, -1, "%s",
                            COPYRIGHT_LINE);

    end_frame(SCREENSHOT_THEN_PRESENT, use_vsync);
    help_timer = float(help_timer + 4 * get_frame_time());
    if (help_timer > 3)
        help_timer = 3;
    return menu_done;
}
