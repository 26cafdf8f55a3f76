#include "menu.h"

#include "menu_loop.h"
#include "menu_state.h"

int run_menu() {
    menu_enter();
    while (!menu_frame()) {
    }
    menu_leave();
    return menu_selection;
}
