/*
 * Tests for the menus, driven one frame at a time through menu_frame, with results checked in the
 * shared settings globals and in the pixels each frame leaves on the screen. MenuTest sets a mode,
 * loads the fonts, fills the settings as start-up would and calls menu_enter. Each test then picks
 * a menu and item directly and hands single key presses to frames. ResolutionTest adds a check
 * that the back buffer and its menu sub-bitmap follow every mode change. FullScreenTest starts a
 * private Xvfb server as a fixture member, so it exists before SetUp sets a mode and outlives
 * TearDown's allegro_exit. The players-menu tests feed the library's low-level key callback
 * directly, so that keys which never reach the key buffer can be captured.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game/config.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/menu.h"
#include "game/menu_loop.h"
#include "game/menu_players.h"
#include "game/menu_resolution.h"
#include "game/menu_state.h"
#include "game/menu_table.h"
#include "game/menu_tree.h"
#include "game/platform.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "support/support.h"
#include "text/ttf.h"

namespace {

// A driver id built from four characters that the library does not know, so every mode set through
// it fails; the refused-mode and fallback tests depend on that.
const int GFX_NONE_SUCH = platform_driver_id('N', 'O', 'N', 'E');

// Labels are rendered from the current settings each time they are read, so a test can change a
// global and read the new label at once without running a frame.
std::string label_of(const Menu &menu, int index) {
    char text[LABEL_SIZE];
    menu_item_label(menu, index, text, sizeof text);
    return text;
}

// Both corners are inclusive; for example, 300..500 by 0..49 covers 201 x 50 pixels. Works on the
// screen or any memory bitmap.
int count_pixels(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour) {
    int n = 0;
    for (int y = y1; y <= y2; y++) {
        for (int x = x1; x <= x2; x++)
            n += getpixel(bmp, x, y) == colour;
    }
    return n;
}

// Fonts, back buffer and settings as start-up leaves them, and one entry of the menus.
class MenuTest : public ::testing::Test {
  protected:
    // The order matters: the mode comes first because create_bitmap, SCREEN_W and makecol depend
    // on it, and menu_enter comes last because it builds menu_area as a sub-bitmap of back_buffer.
    // The fixed frame time of 0.025 seconds keeps the timer and scroll steps predictable.
    void SetUp() override {
        ASSERT_TRUE(set_up_mode());
        ttf_init();
        for (TTF_FONT *&f : fonts) {
            f = ttf_load_font(KELVORN_FONT_PATH);
            ASSERT_NE(f, nullptr);
        }
        // Only the first three fonts get their sizes here; the others keep whatever height the
        // loader gives them.
        ttf_set_font_height(fonts[0], 16);
        ttf_set_font_height(fonts[1], 14);
        ttf_set_font_height(fonts[2], 32);
        back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
        clear_bitmap(back_buffer);
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        perf_frequency = double(f.QuadPart);
        set_frame_time(0.025);

        // This display's windowed driver, so that mode changes stay in a window.
        gfx_card = GFX_XWINDOWS;
        // The settings mirror the real screen, so label and mode-walk checks compare against what
        // is actually shown.
        gfx_width = SCREEN_W;
        gfx_height = SCREEN_H;
        gfx_depth = bitmap_color_depth(screen);
        gfx_mode_index = 0;
        num_players = 4;
        for (int s = 0; s < MAX_PLAYERS; s++) {
            player_color_method[s] = COLOR_METHOD_ALWAYS_RANDOM;
            // Every slot starts with the arrow keys, which the expected labels "Left", "Right" and
            // "Up" rely on.
            player_keys[s] = {KEY_LEFT, KEY_RIGHT, KEY_UP};
        }
        // Both are cleared before menu_enter because menu_enter keeps the selection and scroll it
        // finds.
        menu_selection = 0;
        menu_scroll = 0;
        menu_enter();
    }

    // Virtual so that FullScreenTest can make SetUp fail when its private server did not start.
    virtual bool set_up_mode() { return test_set_mode(16, 800, 600); }

    // menu_area is a sub-bitmap of back_buffer, so it is destroyed first. The fonts go before
    // ttf_exit.
    void TearDown() override {
        destroy_bitmap(menu_area);
        destroy_bitmap(back_buffer);
        for (TTF_FONT *&f : fonts)
            ttf_destroy_font(f);
        ttf_exit();
    }

    // One frame with the given key, if any, waiting in the buffer.
    bool frame(int scancode = 0) {
        // The key buffer holds the scancode in the high byte; 0 puts nothing in the buffer, so the
        // frame runs with no key.
        if (scancode)
            simulate_keypress(scancode << 8);
        // The result is true only when the chosen item leaves the menus, such as starting a game
        // or exiting.
        return menu_frame();
    }

    // Jumps straight to a menu and item without the transitions or help-timer resets that Enter
    // would cause; menu_scroll is left as it is.
    void open(int menu, int selection) {
        current_menu = menu;
        menu_selection = selection;
    }

    // The screen's box of item k, as drawn with scroll s (1 inset against the edges).
    struct Box {
        // Inclusive corners in screen coordinates.
        int x1, y1, x2, y2;
    };
    // The list area starts at row 50 and is H = SCREEN_H - 100 tall, and item k spans (3k+1)H/13
    // to (3k+3)H/13 minus the scroll. At 800 x 600 with k = 0 that gives rows 50+38+1 = 89 to
    // 50+115-1 = 164 and columns 201..599.
    Box item_box(int k, int s = 0) {
        const int h = SCREEN_H - 100;
        return {SCREEN_W / 2 - 199, 50 + (3 * k + 1) * h / 13 - s + 1, SCREEN_W / 2 + 199,
                50 + (3 * k + 3) * h / 13 - s - 1};
    }
    // Counts on the screen rather than the back buffer, so only what the frame presented is
    // checked.
    int pixels_in(const Box &b, int colour) {
        return count_pixels(screen, b.x1, b.y1, b.x2, b.y2, colour);
    }
};

// None of these keys leaves the menus, so every frame returns false. "graphics back" lands on item
// 0 of options, while the other Back items keep or map the index as listed.
TEST_F(MenuTest, NavigationFollowsTheMenuTree) {
    struct Case {
        const char *what;
        int menu, selection;
        std::vector<int> keys;
        int expected_menu, expected_selection;
    };
    const Case cases[] = {
        {"down", MENU_MAIN, 0, {KEY_DOWN}, MENU_MAIN, 1},
        {"up from the first wraps", MENU_MAIN, 0, {KEY_UP}, MENU_MAIN, 3},
        {"down from the last wraps", MENU_MAIN, 3, {KEY_DOWN}, MENU_MAIN, 0},
        {"options keeps the index", MENU_MAIN, 2, {KEY_ENTER}, MENU_OPTIONS, 2},
        {"space acts as enter", MENU_MAIN, 2, {KEY_SPACE}, MENU_OPTIONS, 2},
        {"options back", MENU_OPTIONS, 3, {KEY_ENTER}, MENU_MAIN, 3},
        {"gfx", MENU_OPTIONS, 0, {KEY_ENTER}, MENU_GRAPHICS, 0},
        {"sfx", MENU_OPTIONS, 1, {KEY_ENTER}, MENU_SOUND, 1},
        {"game", MENU_OPTIONS, 2, {KEY_ENTER}, MENU_GAME, 0},
        {"graphics back lies beyond options", MENU_GRAPHICS, 5, {KEY_ENTER}, MENU_OPTIONS, 0},
        {"sound back", MENU_SOUND, 2, {KEY_ENTER}, MENU_OPTIONS, 2},
        {"players", MENU_GAME, 0, {KEY_ENTER}, MENU_PLAYERS, 0},
        {"game back", MENU_GAME, 1, {KEY_ENTER}, MENU_OPTIONS, 1},
        {"players back", MENU_PLAYERS, 8, {KEY_ENTER}, MENU_GAME, 0},
        {"up from the first of players", MENU_PLAYERS, 0, {KEY_UP}, MENU_PLAYERS, 8},
        {"escape does nothing", MENU_GRAPHICS, 3, {KEY_ESC}, MENU_GRAPHICS, 3},
        {"nor do the keypad's enter and letters",
         MENU_MAIN,
         2,
         {KEY_ENTER_PAD, KEY_A},
         MENU_MAIN,
         2},
        {"a walk",
         MENU_MAIN,
         0,
         {KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_UP, KEY_UP, KEY_ENTER},
         MENU_GRAPHICS,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // open skips the normal transitions, so each case starts from exactly its own menu and
        // selection.
        open(c.menu, c.selection);
        for (int k : c.keys)
            EXPECT_FALSE(frame(k));
        EXPECT_EQ(current_menu, c.expected_menu);
        EXPECT_EQ(menu_selection, c.expected_selection);
    }
}

// Both presses wait in the buffer before the first frame. That frame acts on one and empties the
// buffer, so the second frame finds nothing and the selection stays at 1.
TEST_F(MenuTest, OneKeyPerFrameTheRestIsDropped) {
    simulate_keypress(KEY_DOWN << 8);
    simulate_keypress(KEY_DOWN << 8);
    frame();
    EXPECT_EQ(menu_selection, 1);
    frame();
    EXPECT_EQ(menu_selection, 1);
}

// The old menu_area is destroyed because menu_enter makes a new one. A key buffered before entry
// must not move the selection.
TEST_F(MenuTest, KeysTypedBeforeTheMenusOpenAreDropped) {
    destroy_bitmap(menu_area);
    simulate_keypress(KEY_DOWN << 8);
    menu_enter();
    frame();
    EXPECT_EQ(menu_selection, 0);
}

// For leaving items the selection stays on the item, so the caller can read which one was chosen.
// menu_done is cleared before each case, as menu_enter would, so one leave does not carry into the
// next.
TEST_F(MenuTest, MainMenuItemsThatLeave) {
    const int leaving[] = {MAIN_SINGLEPLAYER, MAIN_MULTIPLAYER, MAIN_EXIT};
    for (int item : leaving) {
        menu_done = false;
        open(MENU_MAIN, item);
        EXPECT_TRUE(frame(KEY_ENTER));
        EXPECT_EQ(menu_selection, item);
    }
    menu_done = false;
    open(MENU_MAIN, MAIN_OPTIONS);
    EXPECT_FALSE(frame(KEY_ENTER));
}

// Every per-call state is set to a non-default value first, so each reset that follows shows up,
// while selection and scroll must come through unchanged.
TEST_F(MenuTest, EntryResetsTheCallButKeepsSelectionAndScroll) {
    current_menu = MENU_PLAYERS;
    menu_done = true;
    help_timer = 3;
    edit_player = 2;
    // Slot 1 holds predefined colour #6.
    player_color_method[0] = COLOR_METHOD_PREDEFINED;
    // With entries ordered as red*9 + green*3 + blue over the levels 0, 127 and 255, (0, 127, 255)
    // is entry 0*9 + 1*3 + 2 = 5, shown as #6.
    player_red[0] = 0, player_green[0] = 127, player_blue[0] = 255;
    rgb_edit = RGB_EDIT_BLUE;
    key_capture = CAPTURE_LEFT;
    menu_selection = 1;
    menu_scroll = 12.5f;
    destroy_bitmap(menu_area);
    menu_enter();
    EXPECT_EQ(current_menu, MENU_MAIN);
    EXPECT_FALSE(menu_done);
    EXPECT_EQ(help_timer, 0);
    EXPECT_EQ(edit_player, 0);
    // The colour label follows the slot's colour, not a number reset on entry.
    EXPECT_EQ(label_of(players_menu, 4), "Vorlek color: Predefined #6");
    EXPECT_EQ(rgb_edit, RGB_EDIT_NONE);
    EXPECT_EQ(key_capture, CAPTURE_NONE);
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(menu_scroll, 12.5f);
    // Entry rebuilds menu_area as a full-width band of the back buffer, SCREEN_H - 100 rows tall.
    EXPECT_TRUE(is_sub_bitmap(menu_area));
    EXPECT_EQ(menu_area->w, SCREEN_W);
    EXPECT_EQ(menu_area->h, SCREEN_H - 100);
}

// Three frames at 0.025 seconds are enough to lift the timer above 0 from its reset value.
TEST_F(MenuTest, HelpTimerGrowsToThreeAndUpDownRestartIt) {
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_GT(help_timer, 0);
    // Four a second of the frame's own duration, at most 3.
    help_timer = 1;
    frame();
    // The frame measures its own duration, so the expected value is taken from get_frame_time
    // after it has run.
    EXPECT_FLOAT_EQ(help_timer, float(1 + 4 * get_frame_time()));
    help_timer = 3;
    frame();
    EXPECT_EQ(help_timer, 3);
    frame(KEY_DOWN);
    // Down restarts the timer from 0, and one short frame adds far less than 0.5.
    EXPECT_LT(help_timer, 0.5f);
    help_timer = 3;
    open(MENU_MAIN, MAIN_OPTIONS);
    frame(KEY_ENTER);
    // Entering a submenu with Enter does not restart the timer; only Up and Down do.
    EXPECT_EQ(help_timer, 3);
}

// With help_timer at 0 the help line stays blank, so the region checks below cannot be confused by
// help text.
TEST_F(MenuTest, DrawsTitleBoxesLabelsHelpAndCopyright) {
    const int white = makecol(255, 255, 255);
    const int grey = makecol(128, 128, 128);
    help_timer = 0;
    frame();
    // Title band.
    EXPECT_GT(count_pixels(screen, 300, 0, 500, 49, white), 20);
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        Box b = item_box(k);
        // Each box is 399 x 74 pixels inside the inset, so more than 20000 grey pixels means the
        // box is filled, with room for its label.
        EXPECT_GT(pixels_in(b, grey), 400 * 50);
        // The selected label is black on the grey box, the others white.
        EXPECT_EQ(pixels_in(b, white) > 0, k != 0);
        EXPECT_EQ(pixels_in(b, 0) > 0, k == 0);
        // Nothing outside the boxes.
        EXPECT_EQ(count_pixels(screen, 0, b.y1, 199, b.y2, grey), 0);
    }
    // Help text still invisible; the copyright line at the bottom right.
    EXPECT_EQ(count_pixels(screen, 0, 565, 450, 590, white), 0);
    EXPECT_GT(count_pixels(screen, 600, 586, 799, 599, white), 20);

    help_timer = 3;
    frame();
    EXPECT_GT(count_pixels(screen, 200, 565, 600, 590, white), 50);
}

// The grey comes from the timer as the frame began, not after the frame adds to it; for example
// 2.5 gives (2.5 - 2) * 255 = 127.5, drawn as 127.
TEST_F(MenuTest, HelpFadesInAfterHalfASecond) {
    struct Case {
        float timer;
        int grey; // of the help text; -1 for none drawn
    };
    // Invisible up to 2, then grey (timer - 2) * 255 as the frame began.
    const Case cases[] = {{1.9f, -1}, {2.0f, -1}, {2.5f, 127}, {3.0f, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timer);
        help_timer = c.timer;
        frame();
        int ink = 0;
        for (int x = 200; x <= 600; x++) {
            for (int y = 565; y <= 585; y++)
                ink += getpixel(screen, x, y) != 0;
        }
        if (c.grey < 0) {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 50);
            // Every inked pixel must be exactly that one grey, so the help text is drawn in a
            // single flat colour.
            EXPECT_EQ(count_pixels(screen, 200, 565, 600, 585, makecol(c.grey, c.grey, c.grey)),
                      ink);
        }
    }
}

TEST_F(MenuTest, FrameRateTextFollowsItsToggleAtOnce) {
    const int white = makecol(255, 255, 255);
    // fps is stored atomically, since the frame reads it; 59.5 gives text to look for.
    fps.store(59.5f);
    open(MENU_GRAPHICS, 3);
    frame();
    // Item 3 of graphics is the Show FPS toggle, which starts off, so the top-right corner is
    // empty.
    EXPECT_EQ(count_pixels(screen, 600, 5, 795, 30, white), 0);
    frame(KEY_ENTER);
    EXPECT_TRUE(show_fps);
    // The same frame that handled Enter already draws the rate, and the right-most nine columns
    // stay clear of it.
    EXPECT_GT(count_pixels(screen, 600, 5, 795, 30, white), 20);
    EXPECT_EQ(count_pixels(screen, 791, 5, 799, 30, white), 0);
}

// The offset settles where the selected box's bottom meets the list's bottom with a 50-pixel
// margin. For item 8, (3*8+3)*500/13 = 1038, and 1038 - 500 + 50 = 588. An item already in view
// keeps its offset.
TEST_F(MenuTest, ScrollSettlesOnTheSelectedItem) {
    struct Case {
        const char *what;
        int selection;
        float from;
        float expected;
    };
    // H = 500 at 800 x 600.
    const Case cases[] = {
        {"players, last item", 8, 0, (27 * 500) / 13 - 500 + 50},
        {"graphics, last item", 5, 0, (18 * 500) / 13 - 500 + 50},
        {"back to the first item", 0, 588, 0},
        {"an item in view leaves the offset", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menu_selection = c.selection;
        menu_scroll = c.from;
        // 500 steps of 0.02 seconds, ten seconds in all, are enough to settle within half a pixel.
        for (int i = 0; i < 500; i++)
            update_menu_scroll(0.02);
        EXPECT_NEAR(menu_scroll, c.expected, 0.5);
    }
}

// Each call moves by 2 * dt times the remaining distance: dt 0.1 gives 0.2 * 588 = 117.6. The
// factor is not clamped, so dt 0.75 overshoots to 100 + 1.5 * 488 = 832.
TEST_F(MenuTest, ScrollStepIsTwiceTheFrameTimeOfTheDistance) {
    menu_selection = 8;
    menu_scroll = 0;
    update_menu_scroll(0.1);
    EXPECT_FLOAT_EQ(menu_scroll, 0.2f * 588);
    // Half a second reaches the target in one step; more swings past it.
    menu_scroll = 0;
    update_menu_scroll(0.5);
    EXPECT_FLOAT_EQ(menu_scroll, 588);
    menu_scroll = 100;
    update_menu_scroll(0.75);
    EXPECT_FLOAT_EQ(menu_scroll, 100 + 1.5f * 488);
}

TEST_F(MenuTest, OnlyTheGraphicsAndPlayersListsMove) {
    const int grey = makecol(128, 128, 128);
    // The top edge of box k: 50 + (3k + 1) H / 13 - s on the screen.
    menu_scroll = 100;
    // The sound menu ignores menu_scroll: box 0's top stays at 50 + 500/13 = 88 even with an
    // offset of 100.
    open(MENU_SOUND, 0);
    frame();
    EXPECT_EQ(getpixel(screen, 210, 50 + 38), grey);
    EXPECT_NE(getpixel(screen, 210, 50 + 37), grey);

    // The scroll moves by the last frame's time: the sound menu's frame, however long a busy
    // machine made it, must not decide how far.
    set_frame_time(0.025);
    menu_scroll = 100;
    open(MENU_GRAPHICS, 0);
    frame();
    // The offset ran down a little during the frame; the boxes moved up by what it was.
    const int s = int(menu_scroll);
    ASSERT_GT(s, 60);
    // Box 2 (3k+1 = 7) has its top at 50 + 3500/13 = 50 + 269, less the scroll the frame drew
    // with.
    const int top = 50 + 7 * 500 / 13 - s;
    EXPECT_EQ(getpixel(screen, 210, top), grey);
    EXPECT_NE(getpixel(screen, 210, top - 1), grey);
}

// Each case sets its starting state through a lambda, reads the label, presses Enter once, and
// checks that the menu and selection stay put while the label follows the new value.
TEST_F(MenuTest, GraphicsAndSoundItems) {
    struct Case {
        const char *what;
        int menu, item;
        void (*before)();
        const char *label_before;
        const char *label_after;
    };
    const Case cases[] = {
        {"antialias up", MENU_GRAPHICS, 0, [] { antialias_level = 0; }, "Antialiasing: Off",
         "Antialiasing: 1x"},
        {"antialias wraps", MENU_GRAPHICS, 0, [] { antialias_level = 4; }, "Antialiasing: 4x",
         "Antialiasing: Off"},
        {"antialias out of range", MENU_GRAPHICS, 0, [] { antialias_level = 7; },
         "Antialiasing: Off", "Antialiasing: Off"},
        {"driver does nothing", MENU_GRAPHICS, 2, [] {}, "Driver: X11 window",
         "Driver: X11 window"},
        {"fps on", MENU_GRAPHICS, 3, [] { show_fps = false; }, "Show FPS: No", "Show FPS: Yes"},
        {"fps off", MENU_GRAPHICS, 3, [] { show_fps = true; }, "Show FPS: Yes", "Show FPS: No"},
        {"vsync on", MENU_GRAPHICS, 4, [] { use_vsync = false; }, "Vsync: Off", "Vsync: On"},
        {"music", MENU_SOUND, 0, [] { music_volume = 3; }, "Music volume: 3", "Music volume: 4"},
        {"music wraps", MENU_SOUND, 0, [] { music_volume = 255; }, "Music volume: 255",
         "Music volume: 0"},
        {"sound wraps", MENU_SOUND, 1, [] { sound_volume = 255; }, "Sound volume: 255",
         "Sound volume: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        open(c.menu, c.item);
        EXPECT_EQ(label_of(menu_by_id(c.menu), c.item), c.label_before);
        frame(KEY_ENTER);
        EXPECT_EQ(current_menu, c.menu);
        EXPECT_EQ(menu_selection, c.item);
        EXPECT_EQ(label_of(menu_by_id(c.menu), c.item), c.label_after);
        // Vsync is turned off after every case, so each case starts with it off.
        use_vsync = false;
    }
    // The last case that touched antialiasing started at the out-of-range 7, which Enter maps to
    // Off.
    EXPECT_EQ(antialias_level, 0);
    // The resolution label comes from gfx_width, gfx_height and gfx_depth, as SetUp copied them
    // from the screen.
    EXPECT_EQ(label_of(graphics_menu, 1), "Resolution: 800x600x16");
}

// The screen is painted red first. After the change it must be cleared, because the level-1 pass
// alone would leave the red edges.
TEST_F(MenuTest, AntialiasChangeClearsTheScreen) {
    antialias_level = 0;
    rectfill(screen, 0, 0, SCREEN_W - 1, SCREEN_H - 1, makecol(255, 0, 0));
    open(MENU_GRAPHICS, 0);
    frame(KEY_ENTER);
    // The filter's level 1 never writes the outermost rows and columns.
    EXPECT_EQ(getpixel(screen, 0, 0), 0);
    EXPECT_EQ(getpixel(screen, SCREEN_W - 1, SCREEN_H - 1), 0);
}

// The defaults set below fix the values that the setting labels show.
TEST_F(MenuTest, TheHelpTextsAndLabelsStandAsWritten) {
    struct Case {
        const Menu &menu;
        int item;
        const char *label;
        const char *help;
    };
    const Case cases[] = {
        {main_menu, 0, "Singleplayer", "Start a new singleplayer game; not supported, yet"},
        {main_menu, 1, "Multiplayer", "Start a new multiplayer game"},
        {main_menu, 2, "Options", "Configure graphics, sound and the game"},
        {main_menu, 3, "Exit", "Exit to the OS"},
        {options_menu, 0, "GFX", "Configure graphics"},
        {options_menu, 1, "SFX", "Configure sound"},
        {options_menu, 2, "Game", "Configure the game"},
        {options_menu, 3, "Back", "Back to the main menu"},
        {graphics_menu, 0, "Antialiasing: Off", "Adjusts antialiasing"},
        {graphics_menu, 1, "Resolution: 800x600x16", "Changes the resolution"},
        {graphics_menu, 2, "Driver: X11 window", "This yet does nothing"},
        {graphics_menu, 3, "Show FPS: No", "Turns the FPS display on or off"},
        {graphics_menu, 4, "Vsync: Off", "Turns the vertical retrace on or off"},
        {graphics_menu, 5, "Back", "Back to the options menu"},
        {sound_menu, 0, "Music volume: 255", "Adjusts the music volume"},
        {sound_menu, 1, "Sound volume: 255", "Adjusts the sound effects volume"},
        {sound_menu, 2, "Back", "Back to the options menu"},
        {game_menu, 0, "Players", "Adjusts the players"},
        {game_menu, 1, "Back", "Back to the options menu"},
        {players_menu, 0, "Number of players: 4",
         "Adjusts the number of players in multiplayer mode"},
        {players_menu, 1, "Player: 1", "Adjusts the player you want to configure"},
        {players_menu, 2, "Player is played by a human",
         "Adjusts if the player is a human or the computer"},
        {players_menu, 3, "Color configuration method: Always random",
         "Changes the color configuration method"},
        {players_menu, 4, "Vorlek color: Random", "Adjusts the vorlek's color"},
        {players_menu, 5, "Key for steering left: Left", "Adjusts the key to steer to the left"},
        {players_menu, 6, "Key for steering right: Right", "Adjusts the key to steer to the right"},
        {players_menu, 7, "Key for going faster: Up", "Adjusts the key to move faster"},
        {players_menu, 8, "Back", "Back to the game menu"},
    };
    antialias_level = 0;
    show_fps = use_vsync = false;
    music_volume = sound_volume = 255;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label_of(c.menu, c.item), c.label);
        EXPECT_STREQ(c.menu.items[c.item].help, c.help);
    }
    // The number of items for each menu id, in the order of the ids.
    const int counts[NUM_MENUS] = {4, 4, 6, 3, 2, 9};
    for (int id = 0; id < NUM_MENUS; id++)
        EXPECT_EQ(menu_by_id(id).count, counts[id]);
}

// --- mode list walk

GFX_MODE_LIST *make_list(std::vector<GFX_MODE> modes) {
    // A library-style list: num_modes entries followed by a zeroed terminator, all on the heap, to
    // be released with free_list. The vector is taken by value, so the push_back does not touch
    // the caller's copy.
    GFX_MODE_LIST *list = new GFX_MODE_LIST;
    list->num_modes = int(modes.size());
    modes.push_back({0, 0, 0});
    list->mode = new GFX_MODE[modes.size()];
    for (size_t i = 0; i < modes.size(); i++)
        list->mode[i] = modes[i];
    return list;
}

// Matches the new[] of the entries and the new of the list itself.
void free_list(GFX_MODE_LIST *list) {
    delete[] list->mode;
    delete list;
}

// Each case falls short by one on a single bound: width, height or bits per pixel.
TEST(ModeWalk, QualifyingEntriesAreAtLeast640x400At15Bits) {
    EXPECT_TRUE(mode_qualifies({640, 400, 15}));
    EXPECT_FALSE(mode_qualifies({639, 480, 16}));
    EXPECT_FALSE(mode_qualifies({640, 399, 16}));
    EXPECT_FALSE(mode_qualifies({1024, 768, 8}));
}

// The walk starts after the given index, wraps at the terminator and returns the first qualifying
// entry, or -1 when none qualifies. In "wraps at the terminator", entry 4 is 8-bit, so the walk
// wraps, passes 8-bit entry 0 and stops at 1.
TEST(ModeWalk, FindsTheNextQualifyingEntryAndEndsWithoutOne) {
    struct Case {
        const char *what;
        std::vector<GFX_MODE> modes;
        int index;
        int expected;
    };
    const std::vector<GFX_MODE> mixed = {
        {1024, 768, 8}, {640, 480, 16}, {320, 200, 32}, {1024, 768, 32}, {800, 600, 8}};
    // "only the current entry" shows the starting entry itself is tried last, after the wrap.
    const Case cases[] = {
        {"next", mixed, 1, 3},
        {"passes over the unqualified", mixed, 0, 1},
        {"wraps at the terminator", mixed, 3, 1},
        {"from the last entry", mixed, 4, 1},
        {"before the first entry", mixed, -1, 1},
        // A position outside the list starts the walk afresh, as from -1.
        {"at the end", mixed, 5, 1},
        {"beyond the end", mixed, 12, 1},
        {"negative", mixed, -7, 1},
        {"beyond the end, the first entry qualifying", {{800, 600, 16}, {640, 480, 32}}, 9, 0},
        {"beyond the end, nothing qualifies", {{320, 200, 16}, {1024, 768, 8}}, 9, -1},
        {"the first entry after a wrap", {{800, 600, 16}, {320, 200, 8}}, 1, 0},
        {"only the current entry", {{800, 600, 8}, {800, 600, 16}}, 1, 1},
        {"nothing qualifies", {{320, 200, 16}, {1024, 768, 8}}, 0, -1},
        {"empty", {}, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GFX_MODE_LIST *list = make_list(c.modes);
        EXPECT_EQ(next_mode_index(list, c.index), c.expected);
        free_list(list);
    }
    // A null list counts as a list with no modes.
    EXPECT_EQ(next_mode_index(nullptr, 0), -1);
}

// --- the resolution change in a window of this display

class ResolutionTest : public MenuTest {
  protected:
    // menu_area must be a sub-bitmap starting at row 50 of the new back buffer, which the shared
    // line pointer proves.
    void expect_buffers_match_screen() {
        EXPECT_EQ(back_buffer->w, SCREEN_W);
        EXPECT_EQ(back_buffer->h, SCREEN_H);
        EXPECT_EQ(bitmap_color_depth(back_buffer), bitmap_color_depth(screen));
        EXPECT_TRUE(is_sub_bitmap(menu_area));
        EXPECT_EQ(menu_area->w, SCREEN_W);
        EXPECT_EQ(menu_area->h, SCREEN_H - 100);
        EXPECT_EQ(menu_area->line[0], back_buffer->line[50]);
    }
};

// SetUp leaves the index at 0, the unqualified 320 x 200 entry, so the first call reaches 1, then
// 2, and the third wraps back to 1.
TEST_F(ResolutionTest, CyclesThroughTheQualifyingModes) {
    GFX_MODE_LIST *list = make_list({{320, 200, 16}, {640, 480, 32}, {1024, 768, 15}});
    struct Step {
        int width, height, depth, index;
    };
    for (Step s : {Step{640, 480, 32, 1}, Step{1024, 768, 15, 2}, Step{640, 480, 32, 1}}) {
        SCOPED_TRACE(s.index);
        cycle_mode_list(list);
        EXPECT_EQ(SCREEN_W, s.width);
        EXPECT_EQ(SCREEN_H, s.height);
        EXPECT_EQ(bitmap_color_depth(screen), s.depth);
        EXPECT_EQ(gfx_width, s.width);
        EXPECT_EQ(gfx_height, s.height);
        EXPECT_EQ(gfx_depth, s.depth);
        EXPECT_EQ(gfx_mode_index, s.index);
        expect_buffers_match_screen();
    }
    free_list(list);
}

// 3 equals num_modes, so it lies just past the list, like 40 and -2; all three restart the walk
// and reach entry 1.
TEST_F(ResolutionTest, APositionOutsideTheListReachesTheFirstQualifyingMode) {
    GFX_MODE_LIST *list = make_list({{320, 200, 16}, {640, 480, 32}, {1024, 768, 15}});
    for (int stored : {3, 40, -2}) {
        SCOPED_TRACE(stored);
        gfx_mode_index = stored;
        cycle_mode_list(list);
        EXPECT_EQ(SCREEN_W, 640);
        EXPECT_EQ(gfx_depth, 32);
        EXPECT_EQ(gfx_mode_index, 1);
        expect_buffers_match_screen();
    }
    free_list(list);
}

// The item's effect is applied by calling cycle_mode_list directly with a hand-made list; the
// following frame must then draw in the new size.
TEST_F(ResolutionTest, TheMenuDrawsAtOnceInTheNewMode) {
    GFX_MODE_LIST *list = make_list({{1024, 768, 32}});
    gfx_mode_index = 0;
    open(MENU_GRAPHICS, 1);
    // What the item does, with a hand-made list; then the rest of a frame.
    cycle_mode_list(list);
    frame();
    free_list(list);
    EXPECT_EQ(current_menu, MENU_GRAPHICS);
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(label_of(graphics_menu, 1), "Resolution: 1024x768x32");
    const int s = int(menu_scroll);
    const Box b = item_box(1, s);
    // At width 1024 the box starts at 512 - 199 = 313.
    EXPECT_EQ(b.x1, 313);
    EXPECT_GT(pixels_in(b, makecol(128, 128, 128)), 390 * 50);
    EXPECT_GT(pixels_in(b, 0), 0); // the selected label
}

// Title tops are 480/17 - 16 = 12 and 600/17 - 16 = 19. At 768 rows, a fully scrolled list reaches
// row 50, so the title must end above it.
TEST_F(ResolutionTest, TheTitleStandsClearOfTheScrolledList) {
    struct Case {
        int width, height;
        int top; // of the title's line; -1: high enough that its ink ends on row 49
    };
    // Up to 800 x 600 the title stays centred in the top seventeenth, where it always stood.
    const Case cases[] = {{640, 480, 480 / 17 - 16}, {800, 600, 600 / 17 - 16}, {1024, 768, -1}};
    const int white = makecol(255, 255, 255);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        GFX_MODE_LIST *list = make_list({{c.width, c.height, 16}});
        cycle_mode_list(list);
        free_list(list);
        ASSERT_EQ(SCREEN_H, c.height);
        // The players menu scrolled to its last item; at 1024 x 768 a box's foot then lies
        // at the list's top, right under the title.
        open(MENU_PLAYERS, 8);
        for (int i = 0; i < 1000; i++)
            update_menu_scroll(0.02);
        frame();
        if (c.height == 768) {
            // This confirms a box really touches row 50, so the pixel check below means something.
            ASSERT_EQ(getpixel(screen, SCREEN_W / 2, 50), makecol(128, 128, 128));
        }

        // The title alone, as the band shows it when nothing covers it.
        BITMAP *title = create_bitmap(SCREEN_W, 100);
        clear_bitmap(title);
        int top = c.top;
        // For -1, the title is first drawn at row 0 to find its last inked row, then moved so that
        // row lands on 49.
        if (top < 0) {
            ttf_textout_centre_ex(title, fonts[FONT_TITLE], "Kelvorn", SCREEN_W / 2, 0, white, -1);
            int last = 0;
            for (int y = 0; y < 100; y++)
                last = count_pixels(title, 0, y, SCREEN_W - 1, y, white) ? y : last;
            top = 49 - last;
            clear_bitmap(title);
        }
        ttf_textout_centre_ex(title, fonts[FONT_TITLE], "Kelvorn", SCREEN_W / 2, top, white, -1);
        const int ink = count_pixels(title, 0, 0, SCREEN_W - 1, 99, white);
        ASSERT_GT(ink, 100);
        // Whole above the list, pixel for pixel.
        EXPECT_EQ(count_pixels(title, 0, 0, SCREEN_W - 1, 49, white), ink);
        // Rows 0..49 of the screen must match the lone title exactly, so no part of a box may show
        // above the list.
        int same = 0;
        for (int y = 0; y < 50; y++) {
            for (int x = 0; x < SCREEN_W; x++)
                same += getpixel(screen, x, y) == getpixel(title, x, y);
        }
        EXPECT_EQ(same, SCREEN_W * 50);
        destroy_bitmap(title);
    }
}

// Both pointers are saved, so the checks below can prove that nothing was recreated.
TEST_F(ResolutionTest, NoListOrNoQualifyingEntryChangesNothing) {
    BITMAP *const buffer = back_buffer;
    BITMAP *const area = menu_area;
    // This display's windowed driver lists no modes.
    gfx_card = GFX_XWINDOWS;
    gfx_mode_index = 3;
    open(MENU_GRAPHICS, 1);
    // Enter on the resolution item with a driver that lists no modes must leave everything as it
    // was.
    frame(KEY_ENTER);
    GFX_MODE_LIST *list = make_list({{320, 200, 16}, {1024, 768, 8}});
    cycle_mode_list(list);
    free_list(list);
    EXPECT_EQ(back_buffer, buffer);
    EXPECT_EQ(menu_area, area);
    EXPECT_EQ(SCREEN_W, 800);
    EXPECT_EQ(gfx_width, 800);
    EXPECT_EQ(gfx_depth, 16);
    // The stored index is kept too, even though 3 lies past the hand-made list.
    EXPECT_EQ(gfx_mode_index, 3);
    EXPECT_EQ(menu_selection, 1);
}

// The failed set must restore 800 x 600 x 16 and rebuild the buffers for it, yet still advance the
// index.
TEST_F(ResolutionTest, RefusedModePutsThePreviousOneBack) {
    // A driver id that this library does not know refuses every mode.
    gfx_card = GFX_NONE_SUCH;
    GFX_MODE_LIST *list = make_list({{640, 480, 32}, {1024, 768, 32}});
    cycle_mode_list(list);
    EXPECT_EQ(SCREEN_W, 800);
    EXPECT_EQ(SCREEN_H, 600);
    EXPECT_EQ(bitmap_color_depth(screen), 16);
    EXPECT_EQ(gfx_width, 800);
    EXPECT_EQ(gfx_height, 600);
    EXPECT_EQ(gfx_depth, 16);
    // The walk goes on past the refused entry next time.
    EXPECT_EQ(gfx_mode_index, 1);
    expect_buffers_match_screen();
    // And the game draws on.
    frame();
    EXPECT_GT(count_pixels(screen, 300, 0, 500, 49, makecol(255, 255, 255)), 20);

    gfx_card = GFX_XWINDOWS;
    // From index 1 the walk wraps to entry 0, 640 x 480 x 32, which the known driver accepts.
    cycle_mode_list(list);
    EXPECT_EQ(SCREEN_W, 640);
    expect_buffers_match_screen();
    free_list(list);
}

// --- modes that take the whole display: a private X server

class PrivateDisplay {
  public:
    // The child execs Xvfb with -displayfd pointing at the pipe's write end, so the server reports
    // the display number it picked. If the pipe, fork or exec fails, no number arrives and started
    // stays false.
    explicit PrivateDisplay(const char *screen_spec) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child keeps only the write end, so the parent's read ends when the server writes
            // or dies.
            close(fds[0]);
            // The server goes with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // stdout and stderr go to /dev/null, so server messages stay out of the test output.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            char fd[16];
            snprintf(fd, sizeof fd, "%d", fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", screen_spec, "-nolisten",
                   "tcp", (char *)NULL);
            // _exit skips the parent's atexit handlers and stdio buffers copied into the failed
            // child.
            _exit(127);
        }
        // The parent closes its copy of the write end; otherwise the read below would never see
        // end of file.
        close(fds[1]);
        // The server writes its number and a line end, not always at once.
        std::string number;
        char c;
        // Reads one byte at a time up to the newline or end of file.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) {
            // Later mode sets in this process connect to the private server through DISPLAY.
            setenv("DISPLAY", (":" + number).c_str(), 1);
            started = true;
        }
    }
    // Only a forked child is stopped and then reaped; pid stays -1 when pipe failed.
    ~PrivateDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, NULL, 0);
        }
    }
    bool started = false;

  private:
    pid_t pid = -1;
};

class FullScreenTest : public ResolutionTest {
  protected:
    // A member, so it is built in the fixture's constructor, before SetUp calls set_up_mode.
    PrivateDisplay display{"1024x768x24"};
    // Fails SetUp when the server did not start, rather than opening a mode on another display.
    bool set_up_mode() override { return display.started && test_set_mode(16, 800, 600); }
    // The member's destructor kills the server only after TearDown returns, so the library is shut
    // down first.
    void TearDown() override {
        MenuTest::TearDown();
        // Before the server goes away.
        allegro_exit();
    }
};

TEST_F(FullScreenTest, ConfiguredWindowsDriverWalksTheDisplaysModes) {
    // The configured driver is not one of this display's windowed drivers; the walk must still
    // land in the X11 full-screen driver and use the display's mode list.
    gfx_card = GFX_DIRECTX;
    gfx_mode_index = 0;
    // The display lists its one size at 8, 15, 16, 24 and 32 bits; 8 never qualifies.
    const int depths[] = {15, 16, 24, 32, 15};
    for (int depth : depths) {
        SCOPED_TRACE(depth);
        change_resolution();
        EXPECT_STREQ(gfx_driver->name, "X11 fullscreen");
        EXPECT_EQ(SCREEN_W, 1024);
        EXPECT_EQ(SCREEN_H, 768);
        EXPECT_EQ(bitmap_color_depth(screen), depth);
        EXPECT_EQ(gfx_depth, depth);
        // The fifth step wraps past the 8-bit entry at index 0 and lands on index 1 again.
        EXPECT_EQ(gfx_mode_index, depth == 15 ? 1 : depth == 16 ? 2 : depth == 24 ? 3 : 4);
        expect_buffers_match_screen();
    }
}

// Restoring 640 x 480 x 16 through the unknown driver fails, so the start-up fallback sets 800 x
// 600 x 32 here and the settings take those values.
TEST_F(FullScreenTest, WithoutThePreviousModeTheStartUpFallbackServes) {
    gfx_width = 640;
    restore_screen(GFX_NONE_SUCH, 640, 480, 16);
    EXPECT_EQ(SCREEN_W, 800);
    EXPECT_EQ(SCREEN_H, 600);
    EXPECT_EQ(bitmap_color_depth(screen), 32);
    EXPECT_EQ(gfx_width, 800);
    EXPECT_EQ(gfx_height, 600);
    EXPECT_EQ(gfx_depth, 32);
}

// The block runs in a child process, so unsetting DISPLAY leaves the other tests alone. The empty
// pattern accepts any message on stderr.
TEST(MenuDeathTest, WithoutAnyModeTheGameSaysSoAndExits) {
    // Without a display the library prints its message.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            fail_without_mode();
        },
        testing::ExitedWithCode(EXIT_STARTUP_FAILED), "");
}

// --- players menu

class PlayersMenuTest : public MenuTest {
  protected:
    // Every players-menu case starts on the players menu at item 0, editing slot 0.
    void SetUp() override {
        MenuTest::SetUp();
        open(MENU_PLAYERS, 0);
    }
    std::string label(int item) { return label_of(players_menu, item); }
    // The colour item selected, with its box scrolled into view.
    void select_color_item() {
        // The target offset for item 4 is (3*4+3)*500/13 - 500 + 50 = 576 - 450 = 126.
        menu_selection = 4;
        menu_scroll = 126; // where the offset settles for item 4 at H = 500
    }
};

TEST_F(PlayersMenuTest, PredefinedColorsCoverTheThreeLevels) {
    build_predefined_colors();
    // Entry n has red, green and blue as the base-3 digits of n over the levels 0, 127 and 255;
    // entry 9 is digits 1, 0, 0, so (127, 0, 0).
    const int expected[][4] = {{0, 0, 0, 0}, {1, 0, 0, 127}, {9, 127, 0, 0}, {26, 255, 255, 255}};
    for (const auto &e : expected) {
        EXPECT_EQ(predefined_colors[e[0]][0], e[1]);
        EXPECT_EQ(predefined_colors[e[0]][1], e[2]);
        EXPECT_EQ(predefined_colors[e[0]][2], e[3]);
    }
    for (int i = 0; i < NUM_PREDEFINED_COLORS; i++) {
        for (int c = 0; c < 3; c++) {
            const int v = predefined_colors[i][c];
            EXPECT_TRUE(v == 0 || v == 127 || v == 255);
        }
    }
}

// The count wraps from 8 to 1. With two players the slot wraps from 1 back to 0.
TEST_F(PlayersMenuTest, NumberOfPlayersAndSlot) {
    num_players = 8;
    menu_selection = 0;
    frame(KEY_ENTER);
    EXPECT_EQ(num_players, 1);
    EXPECT_EQ(label(0), "Number of players: 1");
    frame(KEY_ENTER);
    EXPECT_EQ(num_players, 2);

    menu_selection = 1;
    frame(KEY_ENTER);
    EXPECT_EQ(edit_player, 1);
    EXPECT_EQ(label(1), "Player: 2");
    frame(KEY_ENTER);
    EXPECT_EQ(edit_player, 0);

    // A slot above a lowered number stays shown until the next step.
    num_players = 4;
    edit_player = 3;
    num_players = 2;
    EXPECT_EQ(label(1), "Player: 4");
    frame(KEY_ENTER);
    EXPECT_EQ(edit_player, 0);
}

TEST_F(PlayersMenuTest, HumanOrComputer) {
    edit_player = 2;
    menu_selection = 2;
    frame(KEY_ENTER);
    EXPECT_TRUE(player_is_computer[2]);
    // Only the edited slot changes.
    EXPECT_FALSE(player_is_computer[0]);
    EXPECT_EQ(label(2), "Player is played by the computer");
    frame(KEY_ENTER);
    EXPECT_FALSE(player_is_computer[2]);
}

// The method cycles Always random, RGB, Predefined, Generate random now, and back. RGB keeps the
// stored components, while Predefined resets them to entry 0, black, and recolours the vorlek at
// once.
TEST_F(PlayersMenuTest, MethodCycleAndPredefinedColors) {
    player_color_method[0] = COLOR_METHOD_ALWAYS_RANDOM;
    player_red[0] = 10, player_green[0] = 20, player_blue[0] = 30;
    menu_selection = 3;
    frame(KEY_ENTER);
    EXPECT_EQ(player_color_method[0], COLOR_METHOD_RGB);
    EXPECT_EQ(label(3), "Color configuration method: RGB");
    EXPECT_EQ(label(4), "Vorlek color: (10; 20; 30)");

    frame(KEY_ENTER);
    EXPECT_EQ(label(3), "Color configuration method: Predefined");
    EXPECT_EQ(label(4), "Vorlek color: Predefined #1");
    EXPECT_EQ(player_red[0] + player_green[0] + player_blue[0], 0);
    EXPECT_EQ(players[0].color, makecol(0, 0, 0));

    menu_selection = 4;
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #2");
    EXPECT_EQ(player_blue[0], 127);
    EXPECT_EQ(players[0].color, makecol(0, 0, 127));
    // 26 more presses after #2 bring the cycle back to #1.
    for (int i = 0; i < 26; i++)
        frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #1");
    EXPECT_EQ(player_blue[0], 0);

    menu_selection = 3;
    frame(KEY_ENTER);
    EXPECT_EQ(label(3), "Color configuration method: Generate random now");
    frame(KEY_ENTER);
    EXPECT_EQ(label(3), "Color configuration method: Always random");
    EXPECT_EQ(label(4), "Vorlek color: Random");
    frame(KEY_ENTER);
    EXPECT_EQ(player_color_method[0], COLOR_METHOD_RGB);
}

// The next entry is found from the slot's own colour each time, so slots advance independently and
// the position survives a new menu call.
TEST_F(PlayersMenuTest, PredefinedLabelNamesTheSlotsColourAndGoesOnFromIt) {
    // Slot 1 switched to predefined and on to #4, (0, 127, 0).
    player_color_method[0] = COLOR_METHOD_PREDEFINED;
    player_red[0] = player_green[0] = player_blue[0] = 0;
    menu_selection = 4;
    // From black, three presses give entries 1, 2 and 3, and entry 3 is (0, 127, 0), shown as #4.
    for (int i = 0; i < 3; i++)
        frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #4");

    // Slot 2 switched to predefined shows the black it takes; its next colour is #2.
    edit_player = 1;
    player_color_method[1] = COLOR_METHOD_RGB;
    menu_selection = 3;
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #1");
    EXPECT_EQ(player_red[1] + player_green[1] + player_blue[1], 0);
    menu_selection = 4;
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #2");

    // Slot 1 kept its #4 and goes on to #5, (0, 127, 127).
    edit_player = 0;
    EXPECT_EQ(label(4), "Vorlek color: Predefined #4");
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #5");
    EXPECT_EQ(player_green[0], 127);
    EXPECT_EQ(player_blue[0], 127);
    EXPECT_EQ(players[0].color, makecol(0, 127, 127));

    // A new call of the menus, after a match say: #5 still, then #6.
    destroy_bitmap(menu_area);
    menu_enter();
    open(MENU_PLAYERS, 4);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #5");
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #6");

    // A colour that equals no entry, from a file edited by hand: named by its values; the
    // next press takes entry 0.
    player_red[0] = 10, player_green[0] = 20, player_blue[0] = 30;
    EXPECT_EQ(label(4), "Vorlek color: (10; 20; 30)");
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: Predefined #1");
    EXPECT_EQ(player_red[0] + player_green[0] + player_blue[0], 0);
    EXPECT_EQ(players[0].color, makecol(0, 0, 0));
}

// The first Enter starts editing red. Later Enters add 1 to the component being edited and wrap
// 255 to 0. While editing, Up and Down move among the components and leave the selection alone.
TEST_F(PlayersMenuTest, RgbEditingRaisesTheChosenComponent) {
    player_color_method[0] = COLOR_METHOD_RGB;
    player_red[0] = 10, player_green[0] = 20, player_blue[0] = 255;
    select_color_item();
    frame(KEY_ENTER);
    EXPECT_EQ(rgb_edit, RGB_EDIT_RED);
    EXPECT_EQ(label(4), "Vorlek color: (10; 20; 255)");
    EXPECT_EQ(players[0].color, makecol(10, 20, 255));
    frame(KEY_ENTER);
    EXPECT_EQ(player_red[0], 11);
    frame(KEY_DOWN);
    frame(KEY_DOWN);
    EXPECT_EQ(rgb_edit, RGB_EDIT_BLUE);
    EXPECT_EQ(menu_selection, 4);
    frame(KEY_ENTER);
    EXPECT_EQ(player_blue[0], 0);
    EXPECT_EQ(players[0].color, makecol(11, 20, 0));
    frame(KEY_UP);
    EXPECT_EQ(rgb_edit, RGB_EDIT_GREEN);
    frame(KEY_ENTER);
    EXPECT_EQ(label(4), "Vorlek color: (11; 21; 0)");
    // From green, Up goes to red and then ends the editing; only after that does Down move the
    // selection.
    frame(KEY_UP);
    frame(KEY_UP);
    EXPECT_EQ(rgb_edit, RGB_EDIT_NONE);
    EXPECT_EQ(menu_selection, 4);
    frame(KEY_DOWN);
    EXPECT_EQ(menu_selection, 5);
    // From blue, Down also ends the editing.
    menu_selection = 4;
    rgb_edit = RGB_EDIT_BLUE;
    frame(KEY_DOWN);
    EXPECT_EQ(rgb_edit, RGB_EDIT_NONE);
    EXPECT_EQ(menu_selection, 4);
}

TEST_F(PlayersMenuTest, RandomNowDrawsThreeValuesInOrder) {
    player_color_method[0] = COLOR_METHOD_RANDOM_NOW;
    // Reseeding gives the same three values again, drawn in order red, green, blue, each as rand()
    // % 256.
    srand(11);
    const int r = rand() % 256, g = rand() % 256, b = rand() % 256;
    srand(11);
    menu_selection = 4;
    frame(KEY_ENTER);
    EXPECT_EQ(player_red[0], r);
    EXPECT_EQ(player_green[0], g);
    EXPECT_EQ(player_blue[0], b);
    EXPECT_EQ(players[0].color, makecol(r, g, b));
    char expected[64];
    snprintf(expected, sizeof expected, "Vorlek color: (%d; %d; %d)", r, g, b);
    EXPECT_EQ(label(4), expected);
}

TEST_F(PlayersMenuTest, AlwaysRandomHasNoSwatchAndNoAction) {
    player_color_method[0] = COLOR_METHOD_ALWAYS_RANDOM;
    player_red[0] = 1, player_green[0] = 2, player_blue[0] = 3;
    players[0].color = makecol(0, 200, 0);
    select_color_item();
    frame(KEY_ENTER);
    // The components 1, 2 and 3 are unchanged, and no component editing begins.
    EXPECT_EQ(player_red[0] * 100 + player_green[0] * 10 + player_blue[0], 123);
    EXPECT_EQ(rgb_edit, RGB_EDIT_NONE);
    // The vorlek's colour appears nowhere on screen, so no swatch was drawn.
    EXPECT_EQ(count_pixels(screen, 0, 0, SCREEN_W - 1, SCREEN_H - 1, makecol(0, 200, 0)), 0);
}

TEST_F(PlayersMenuTest, SwatchShowsTheRecordsColourInsideTheColourBox) {
    player_color_method[0] = COLOR_METHOD_RGB;
    players[0].color = makecol(0, 200, 0);
    select_color_item();
    frame();
    const int s = int(menu_scroll);
    ASSERT_EQ(s, 126);
    const int green = makecol(0, 200, 0);
    // 31 x (576 - 500 - 19) pixels at x 560..590, y 50 + 500 - s + 10 on.
    EXPECT_EQ(count_pixels(screen, 0, 0, SCREEN_W - 1, SCREEN_H - 1, green), 31 * 57);
    // The swatch shows players[0].color, not the stored components.
    EXPECT_EQ(getpixel(screen, 560, 50 + 500 - s + 10), green);
    EXPECT_EQ(getpixel(screen, 590, 50 + 576 - s - 10), green);
    EXPECT_NE(getpixel(screen, 591, 50 + 576 - s - 10), green);
}

TEST_F(PlayersMenuTest, ColourLabelStaysWhileComponentsAreEdited) {
    const int white = makecol(255, 255, 255);
    player_color_method[0] = COLOR_METHOD_RGB;
    select_color_item();
    frame();
    const Box box = item_box(4, int(menu_scroll));
    // The region stops at x1 + 300, left of the swatch at column 560, so swatch pixels do not
    // count as label ink.
    const Box label_area = {box.x1, box.y1, box.x1 + 300, box.y2}; // left of the swatch
    EXPECT_GT(pixels_in(label_area, 0), 0);
    EXPECT_EQ(pixels_in(label_area, white), 0);
    // While a component is being edited, the label is drawn white instead of black on the selected
    // box.
    frame(KEY_ENTER);
    EXPECT_EQ(rgb_edit, RGB_EDIT_RED);
    EXPECT_EQ(pixels_in(label_area, 0), 0);
    EXPECT_GT(pixels_in(label_area, white), 0);
}

TEST_F(PlayersMenuTest, KeyCaptureTakesAnyKey) {
    struct Case {
        int item;
        int key;
        int PlayerKeys::*field;
        const char *label;
    };
    const Case cases[] = {
        // The names are the X server's.
        {5, KEY_ESC, &PlayerKeys::left, "Key for steering left: Escape"},
        {6, KEY_ENTER, &PlayerKeys::right, "Key for steering right: Return"},
        {7, KEY_DOWN, &PlayerKeys::faster, "Key for going faster: Down"},
        {5, KEY_A, &PlayerKeys::left, "Key for steering left: a"},
    };
    edit_player = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        menu_selection = c.item;
        // The rest of the buffer goes with the Enter that starts the capture.
        simulate_keypress(KEY_ENTER << 8);
        simulate_keypress(KEY_Z << 8);
        frame();
        EXPECT_NE(key_capture, CAPTURE_NONE);
        // Frames with an empty buffer keep the capture waiting.
        frame();
        EXPECT_NE(key_capture, CAPTURE_NONE);
        // Keys that are commands elsewhere, such as Escape, Enter and Down, are captured like any
        // other, and the menu, selection and menu_done stay as they were.
        frame(c.key);
        EXPECT_EQ(key_capture, CAPTURE_NONE);
        EXPECT_EQ(player_keys[1].*c.field, c.key);
        EXPECT_EQ(label(c.item), c.label);
        EXPECT_EQ(current_menu, MENU_PLAYERS);
        EXPECT_EQ(menu_selection, c.item);
        EXPECT_FALSE(menu_done);
    }
    // Only slot 1, the edited slot, changed.
    EXPECT_EQ(player_keys[0].left, KEY_LEFT);
}

// What the library's input thread reports of a key; it reports the keys that reach the
// buffer too, which a test then also puts there with simulate_keypress.
void press(int scancode) {
    // keyboard_lowlevel_callback is the library's per-key hook; calling it directly stands in for
    // the input thread.
    keyboard_lowlevel_callback(scancode);
}
void release(int scancode) {
    // The library's low-level convention marks a release by setting bit 0x80 on the scancode.
    keyboard_lowlevel_callback(scancode | 0x80);
}
// A full keystroke in the order the library reports one: the press, the buffered key, then the
// release.
void type(int scancode) {
    press(scancode);
    simulate_keypress(scancode << 8);
    release(scancode);
}

// Modifiers and lock keys arrive only through the low-level hook. Each is captured from its press,
// the left and right keys stay apart, and the label uses the X server's name.
TEST_F(PlayersMenuTest, KeyCaptureTakesKeysThatNeverReachTheBuffer) {
    struct Case {
        int item;
        int key;
        int PlayerKeys::*field;
        const char *label;
    };
    const Case cases[] = {
        // Left and right apart; the names are the X server's.
        {5, KEY_LSHIFT, &PlayerKeys::left, "Key for steering left: Shift_L"},
        {6, KEY_RSHIFT, &PlayerKeys::right, "Key for steering right: Shift_R"},
        {7, KEY_LCONTROL, &PlayerKeys::faster, "Key for going faster: Control_L"},
        {5, KEY_RCONTROL, &PlayerKeys::left, "Key for steering left: Control_R"},
        {6, KEY_ALT, &PlayerKeys::right, "Key for steering right: Alt_L"},
        {7, KEY_ALTGR, &PlayerKeys::faster, "Key for going faster: Alt_R"},
        {5, KEY_LWIN, &PlayerKeys::left, "Key for steering left: Super_L"},
        {6, KEY_RWIN, &PlayerKeys::right, "Key for steering right: Super_R"},
        {7, KEY_MENU, &PlayerKeys::faster, "Key for going faster: Menu"},
        {5, KEY_CAPSLOCK, &PlayerKeys::left, "Key for steering left: Caps_Lock"},
    };
    edit_player = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        menu_selection = c.item;
        // The Enter that starts the capture, and a Ctrl pressed before the frame took it.
        press(KEY_ENTER);
        simulate_keypress(KEY_ENTER << 8);
        press(KEY_LCONTROL);
        // The Ctrl pressed before this frame began the capture must not be taken.
        frame();
        ASSERT_NE(key_capture, CAPTURE_NONE);
        // Releases are no presses.
        release(KEY_ENTER);
        release(KEY_LCONTROL);
        frame();
        EXPECT_NE(key_capture, CAPTURE_NONE);
        // A tap between two frames.
        press(c.key);
        release(c.key);
        // The press is remembered even though the key was released before the frame ran.
        frame();
        EXPECT_EQ(key_capture, CAPTURE_NONE);
        EXPECT_EQ(player_keys[2].*c.field, c.key);
        EXPECT_EQ(label(c.item), c.label);
        EXPECT_EQ(menu_selection, c.item);
    }
    // Slot 1 kept its own keys; only slot 2 was edited.
    EXPECT_EQ(player_keys[1].left, KEY_LEFT);
}

// When a low-level press and a buffered key both arrive in one frame, whichever came first is
// taken.
TEST_F(PlayersMenuTest, KeyCaptureTakesTheFirstPressAndOnlyWhileItWaits) {
    menu_selection = 5;
    type(KEY_ENTER);
    frame();
    // Shift, then a key of the buffer, in one frame: Shift.
    press(KEY_RSHIFT);
    type(KEY_A);
    release(KEY_RSHIFT);
    frame();
    EXPECT_EQ(player_keys[0].left, KEY_RSHIFT);

    // The other way round: the key of the buffer.
    type(KEY_ENTER);
    frame();
    type(KEY_A);
    press(KEY_RSHIFT);
    frame();
    EXPECT_EQ(player_keys[0].left, KEY_A);

    // With no capture waiting, presses outside the buffer change nothing, and the menu
    // goes on with the buffer's keys.
    press(KEY_LCONTROL);
    frame();
    type(KEY_DOWN);
    frame();
    EXPECT_EQ(player_keys[0].left, KEY_A);
    EXPECT_EQ(menu_selection, 6);
    EXPECT_EQ(key_capture, CAPTURE_NONE);
}

// Each key is taken from its low-level press. Its buffered copy, arriving only afterwards, is
// dropped, so Enter does not start a new capture, Down does not move and Escape does nothing.
TEST_F(PlayersMenuTest, APressTheCaptureTookBeforeItReachedTheBufferIsNoCommandAfter) {
    // The library reports a press before it buffers it: a frame may take the capture and
    // clear the buffer in between, and the copy then comes in.
    for (int key : {KEY_ENTER, KEY_DOWN, KEY_ESC}) {
        SCOPED_TRACE(key);
        menu_selection = 5;
        type(KEY_ENTER);
        frame();
        press(key);
        frame();
        simulate_keypress(key << 8);
        release(key);
        frame();
        EXPECT_EQ(player_keys[0].left, key);
        EXPECT_EQ(key_capture, CAPTURE_NONE);
        EXPECT_EQ(menu_selection, 5);
        EXPECT_EQ(current_menu, MENU_PLAYERS);
        EXPECT_FALSE(menu_done);
    }
    // The key's next press is a command again.
    type(KEY_DOWN);
    frame();
    EXPECT_EQ(menu_selection, 6);
}

} // namespace
