#include "menu.h"

#include "menu_loop.h"
#include "menu_state.h"
#include "platform.h"

int run_menu() {
    menu_enter();
    // A quit request leaves as "Exit" does; one made before the menus opened shows no
    // menu at all.
    while (!quit_requested() && !menu_frame()) {
    }
    menu_leave();
    return quit_requested() ? MAIN_EXIT : menu_selection;
}
