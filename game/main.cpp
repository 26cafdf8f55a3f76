// Kelvorn: a real-time arcade game for one to eight players at one keyboard.
#include <allegro.h>

#include "game.h"
#include "timing.h"

int main(int, char **) {
    start_up();
    set_frame_time(0.025);
    shut_down();
}
END_OF_MAIN()
