// The eight fonts that start-up opens for the whole run, their slots, and the font file
// they come from.
#pragma once

struct TTF_FONT;

// Slots of fonts.
constexpr int FONT_LABEL = 0; // 16 px: menu items, the frame rate, player names, the intro
constexpr int FONT_HELP = 1;  // 14 px: the menus' help texts and copyright line
constexpr int FONT_TITLE = 2; // 32 px: the menus' title
// The countdown's five texts in the order shown, sized from gfx_width by start_match.
constexpr int FONT_GET_READY = 3;
constexpr int FONT_THREE = 4;
constexpr int FONT_TWO = 5;
constexpr int FONT_ONE = 6;
constexpr int FONT_GO = 7;
constexpr int NUM_FONTS = 8;

extern TTF_FONT *fonts[NUM_FONTS];

// The TrueType file beside the executable in which every text but the status rows and the
// edge labels is drawn.
extern const char *const FONT_FILE;

// Fills path (PATH_SIZE bytes) with FONT_FILE's place beside the executable; start-up and
// the intro open their fonts from there.
void font_file_path(char *path);

// Opens all eight fonts from path and sizes the label, help and title fonts. True when
// every font opened and took its size and the label font leaves ink (a truncated file may
// open and draw nothing). Called once by start-up, which gives up on false.
bool load_fonts(const char *path);

// The rows from a line's top down to its last row of ink as font draws text; 0 when it
// leaves none, or when no scratch bitmap can be made.
int text_ink_rows(TTF_FONT *font, const char *text);

// Sizes the five countdown fonts for a screen width pixels wide; called by start_match.
void size_countdown_fonts(int width);

// Destroys the fonts that opened and empties every slot: at shutdown, and when start-up
// gives up.
void destroy_fonts();
