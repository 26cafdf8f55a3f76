#include "support.h"

#include <allegro.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

void test_init_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // A loaded X server may refuse a new client for a moment.
    for (int i = 0; i < 5 && allegro_init() != 0; i++)
        usleep(200000);
    install_keyboard();
    install_timer();
}

bool test_set_mode(int depth, int width, int height) {
    test_init_library();
    set_color_depth(depth);
    return set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) == 0;
}

std::string test_scratch_dir() {
    char templ[] = "/tmp/kelvorn-test-XXXXXX";
    const char *dir = mkdtemp(templ);
    return dir ? std::string(dir) : std::string();
}
