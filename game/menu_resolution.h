// The graphics menu's resolution item: the next qualifying mode of the display's list,
// set through game/video.h, with the menus' buffers made anew at the new size.
#pragma once

struct GFX_MODE;
struct GFX_MODE_LIST;

// At least 640 x 400 at 15 bits per pixel.
bool mode_qualifies(const GFX_MODE &mode);

// The position of the first qualifying entry after index, wrapping at the terminator and
// examining every entry once; -1 when there is no list or no qualifying entry. An index
// outside the list starts the walk at its first entry.
int next_mode_index(const GFX_MODE_LIST *list, int index);

// Takes the next qualifying mode of list and rebuilds back_buffer and menu_area; changes
// nothing when there is none.
void cycle_mode_list(const GFX_MODE_LIST *list);

// The item's action: get_gfx_mode_list for the configured driver, then cycle_mode_list.
void change_resolution();
