#include "menu_resolution.h"

#include <allegro.h>

#include "config.h"
#include "menu_state.h"
#include "platform.h"
#include "video.h"

// At least 640 x 400 at 15 bits per pixel: the menus need the room and the translucent
// drawing needs a true-colour depth.
bool mode_qualifies(const GFX_MODE &mode) {
    return mode.width > 639 && mode.height > 399 && mode.bpp > 14;
}

int next_mode_index(const GFX_MODE_LIST *list, int index) {
    if (!list || !list->mode)
        return -1;
    int count = 0;
    while (list->mode[count].width != 0)
        count++;
    if (count == 0)
        return -1;
    // A position outside the list comes from a file written for another display or by
    // hand: the walk starts afresh, at the list's first entry.
    if (index < -1 || index >= count)
        index = -1;
    const int start = (index + 1) % count;
    for (int i = 0; i < count; i++) {
        const int position = (start + i) % count;
        if (mode_qualifies(list->mode[position]))
            return position;
    }
    return -1;
}

// The sub-bitmap goes before its parent.
static void rebuild_buffers() {
    destroy_bitmap(menu_area);
    destroy_back_buffer();
    create_back_buffer();
    menu_area = create_menu_area();
}

void cycle_mode_list(const GFX_MODE_LIST *list) {
    const int position = next_mode_index(list, gfx_mode_index);
    if (position < 0)
        return;
    const GFX_MODE mode = list->mode[position];
    switch_mode(mode.width, mode.height, mode.bpp);
    rebuild_buffers();
    // Kept after a refusal too, so the next press goes on past the refused mode.
    gfx_mode_index = position;
}

void change_resolution() {
    GFX_MODE_LIST *list = get_gfx_mode_list(platform_list_driver(gfx_card));
    cycle_mode_list(list);
    if (list)
        destroy_gfx_mode_list(list);
}
