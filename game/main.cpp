// Kelvorn: a real-time arcade game for one to eight players at one keyboard.
#include <allegro.h>

#include "../intro/intro.h"
#include "frame_clock.h"
#include "match.h"
#include "menu.h"
#include "startup.h"

int main(int, char **) {
    start_up();
    play_intro();
    set_frame_time(0.025);
    for (;;) {
        const int choice = run_menu();
        if (choice == MAIN_EXIT)
            break;
        // "Singleplayer" only opens the menus again.
        if (choice == MAIN_MULTIPLAYER)
            play_match();
    }
    shut_down();
}
END_OF_MAIN()
