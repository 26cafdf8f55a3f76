#include "menu_players.h"

#include <allegro.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>

#include "config.h"
#include "menu_layout.h"
#include "menu_state.h"
#include "vorlek.h"

int edit_player;
int rgb_edit;
int key_capture;
int predefined_colors[NUM_PREDEFINED_COLORS][3];

// Every combination of the levels 0, 127 and 255, blue changing fastest.
void build_predefined_colors() {
    for (int i = 0; i < NUM_PREDEFINED_COLORS; i++) {
        const int digits[3] = {i / 9, (i / 3) % 3, i % 3};
        for (int c = 0; c < 3; c++)
            predefined_colors[i][c] = int(digits[c] * 127.5);
    }
}

// The swatch shows the record's colour; the settings are what the next match builds from.
static void set_slot_color(int red, int green, int blue) {
    player_red[edit_player] = red;
    player_green[edit_player] = green;
    player_blue[edit_player] = blue;
    players[edit_player].color = makecol(red, green, blue);
}

int predefined_index(int slot) {
    for (int i = 0; i < NUM_PREDEFINED_COLORS; i++) {
        const int *rgb = predefined_colors[i];
        if (rgb[0] == player_red[slot] && rgb[1] == player_green[slot] &&
            rgb[2] == player_blue[slot])
            return i;
    }
    return -1;
}

static void take_predefined_color(int index) {
    const int *rgb = predefined_colors[index];
    set_slot_color(rgb[0], rgb[1], rgb[2]);
}

static int slot_method() {
    return player_color_method[edit_player];
}

// A method outside the four, possible only in a file edited by hand, counts as random.
static bool has_fixed_color() {
    return slot_method() >= COLOR_METHOD_RGB && slot_method() < COLOR_METHOD_ALWAYS_RANDOM;
}

static void players_label(char *text, int size) {
    snprintf(text, size, "Number of players: %d", num_players);
}

static void next_num_players() {
    num_players = num_players + 1 > MAX_PLAYERS ? 1 : num_players + 1;
}

static void slot_label(char *text, int size) {
    snprintf(text, size, "Player: %d", edit_player + 1);
}

// A slot above a lowered number of players stays editable until the next step.
static void next_slot() {
    edit_player = edit_player + 1 >= num_players ? 0 : edit_player + 1;
}

static void controller_label(char *text, int size) {
    snprintf(text, size, "Player is played by %s",
             player_is_computer[edit_player] ? "the computer" : "a human");
}

static void toggle_controller() {
    player_is_computer[edit_player] = !player_is_computer[edit_player];
}

static void method_label(char *text, int size) {
    static const char *const METHODS[] = {"RGB", "Predefined", "Generate random now"};
    snprintf(text, size, "Color configuration method: %s",
             has_fixed_color() ? METHODS[slot_method()] : "Always random");
}

static void next_method() {
    int &method = player_color_method[edit_player];
    method = method < COLOR_METHOD_RGB || method >= COLOR_METHOD_ALWAYS_RANDOM ? COLOR_METHOD_RGB
                                                                               : method + 1;
    if (method == COLOR_METHOD_PREDEFINED)
        take_predefined_color(0);
}

static void color_label(char *text, int size) {
    const int s = edit_player;
    // A predefined colour is named by its entry; one that equals no entry (possible only
    // in a file edited by hand) by its values, as they are the only true name it has.
    const int entry = slot_method() == COLOR_METHOD_PREDEFINED ? predefined_index(s) : -1;
    if (entry >= 0)
        snprintf(text, size, "Vorlek color: Predefined #%d", entry + 1);
    else if (has_fixed_color())
        snprintf(text, size, "Vorlek color: (%d; %d; %d)", player_red[s], player_green[s],
                 player_blue[s]);
    else
        snprintf(text, size, "Vorlek color: Random");
}

static int next_component(int value) {
    return value + 1 > 255 ? 0 : value + 1;
}

static void color_action() {
    const int s = edit_player;
    switch (slot_method()) {
    case COLOR_METHOD_RGB:
        // The first press only starts the editing; Up and Down then choose the component.
        if (rgb_edit == RGB_EDIT_NONE)
            rgb_edit = RGB_EDIT_RED;
        else if (rgb_edit == RGB_EDIT_RED)
            player_red[s] = next_component(player_red[s]);
        else if (rgb_edit == RGB_EDIT_GREEN)
            player_green[s] = next_component(player_green[s]);
        else
            player_blue[s] = next_component(player_blue[s]);
        set_slot_color(player_red[s], player_green[s], player_blue[s]);
        break;
    case COLOR_METHOD_PREDEFINED: {
        // On from the entry the slot holds; from a colour that none equals, entry 0.
        const int next = predefined_index(s) + 1;
        take_predefined_color(next >= NUM_PREDEFINED_COLORS ? 0 : next);
        break;
    }
    case COLOR_METHOD_RANDOM_NOW: {
        const int red = rand() % 256;
        const int green = rand() % 256;
        const int blue = rand() % 256;
        set_slot_color(red, green, blue);
        break;
    }
    default:
        // Always random: the match set-up draws a colour each time.
        break;
    }
}

// While a component is being edited the selected colour item stays white.
static bool editing_component() {
    return rgb_edit != RGB_EDIT_NONE;
}

static void left_label(char *text, int size) {
    snprintf(text, size, "Key for steering left: %s",
             scancode_to_name(player_keys[edit_player].left));
}

static void right_label(char *text, int size) {
    snprintf(text, size, "Key for steering right: %s",
             scancode_to_name(player_keys[edit_player].right));
}

static void faster_label(char *text, int size) {
    snprintf(text, size, "Key for going faster: %s",
             scancode_to_name(player_keys[edit_player].faster));
}

// The first press of a capture, handed from the library's input thread to the main
// thread: NOT_LISTENING outside a capture, NO_PRESS_YET from its start until a press
// comes, then that press's scancode, which later presses do not replace.
static constexpr int NOT_LISTENING = -1;
static constexpr int NO_PRESS_YET = 0;
static std::atomic<int> capture_press{NOT_LISTENING};
static_assert(std::atomic<int>::is_always_lock_free, "the input thread never waits");

// The library reports a press first and puts it in the key buffer after: the main thread
// may take the capture in between and clear the buffer before the copy arrives, which
// would then reach the menu as a command. So the copy of the press that the capture took
// is dropped on its way in. Set and read on the input thread only, for the press it has
// just reported; every later event clears it.
static std::atomic<int> press_taken{0};

// Called by the library on its input thread for every press and release (top bit set);
// scancode 0 is no key.
static void note_key_event(int event) {
    const int scancode = event & 0x7f;
    press_taken.store(0, std::memory_order_relaxed);
    if ((event & 0x80) != 0 || scancode == 0)
        return;
    int expected = NO_PRESS_YET;
    if (capture_press.compare_exchange_strong(expected, scancode, std::memory_order_relaxed))
        press_taken.store(scancode, std::memory_order_relaxed);
}

// Called by the library for each key on its way into the buffer.
static int drop_taken_press(int key, int *scancode) {
    if (*scancode == 0 || press_taken.exchange(0, std::memory_order_relaxed) != *scancode)
        return key;
    *scancode = 0;
    return 0;
}

void watch_key_presses() {
    capture_press.store(NOT_LISTENING, std::memory_order_relaxed);
    press_taken.store(0, std::memory_order_relaxed);
    keyboard_lowlevel_callback = note_key_event;
    keyboard_ucallback = drop_taken_press;
}

void unwatch_key_presses() {
    keyboard_ucallback = NULL;
    keyboard_lowlevel_callback = NULL;
    capture_press.store(NOT_LISTENING, std::memory_order_relaxed);
}

int key_pressed_for_capture() {
    const int scancode = capture_press.load(std::memory_order_relaxed);
    return scancode > 0 ? scancode : 0;
}

// Listening starts after the Enter or Space that began the capture, whose press it
// therefore never sees.
static void start_capture(int which) {
    key_capture = which;
    capture_press.store(NO_PRESS_YET, std::memory_order_relaxed);
}

static void capture_left() {
    start_capture(CAPTURE_LEFT);
}
static void capture_right() {
    start_capture(CAPTURE_RIGHT);
}
static void capture_faster() {
    start_capture(CAPTURE_FASTER);
}

// Any key is taken, Escape and the menu's own keys included; there is no cancelling.
void capture_key(int scancode) {
    PlayerKeys &keys = player_keys[edit_player];
    if (key_capture == CAPTURE_LEFT)
        keys.left = scancode;
    else if (key_capture == CAPTURE_RIGHT)
        keys.right = scancode;
    else if (key_capture == CAPTURE_FASTER)
        keys.faster = scancode;
    key_capture = CAPTURE_NONE;
    capture_press.store(NOT_LISTENING, std::memory_order_relaxed);
}

static constexpr MenuItem PLAYERS_ITEMS[] = {
    {NULL, players_label, "Adjusts the number of players in multiplayer mode", next_num_players,
     NULL},
    {NULL, slot_label, "Adjusts the player you want to configure", next_slot, NULL},
    {NULL, controller_label, "Adjusts if the player is a human or the computer", toggle_controller,
     NULL},
    {NULL, method_label, "Changes the color configuration method", next_method, NULL},
    {NULL, color_label, "Adjusts the vorlek's color", color_action, editing_component},
    {NULL, left_label, "Adjusts the key to steer to the left", capture_left, NULL},
    {NULL, right_label, "Adjusts the key to steer to the right", capture_right, NULL},
    {NULL, faster_label, "Adjusts the key to move faster", capture_faster, NULL},
    {"Back", NULL, "Back to the game menu", open_menu<MENU_GAME>, NULL},
};

// The colour item's position, found in the table so that the swatch follows the item.
static constexpr int color_item() {
    for (int k = 0; k < int(sizeof PLAYERS_ITEMS / sizeof PLAYERS_ITEMS[0]); k++) {
        if (PLAYERS_ITEMS[k].format == color_label)
            return k;
    }
    return -1;
}
static constexpr int COLOR_ITEM = color_item();
static_assert(COLOR_ITEM >= 0, "the players menu has a colour item");

// A patch of the slot's colour inside the right end of the colour item's box.
static void draw_swatch(BITMAP *area, int scroll) {
    if (!has_fixed_color())
        return;
    const int right = menu_box_right(SCREEN_W);
    const int h = area->h;
    rectfill(area, right - 40, menu_box_top(COLOR_ITEM, h) - scroll + 10, right - 10,
             menu_box_bottom(COLOR_ITEM, h) - scroll - 10, players[edit_player].color);
}

const Menu players_menu = menu_of(PLAYERS_ITEMS, true, draw_swatch);
