#include "support.h"

#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

void test_init_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Every caller needs the library; a crash in a later call would hide why.
    if (allegro_init() != 0) {
        const char *display = getenv("DISPLAY");
        fprintf(stderr, "allegro_init failed (DISPLAY=%s)\n", display ? display : "unset");
        abort();
    }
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
