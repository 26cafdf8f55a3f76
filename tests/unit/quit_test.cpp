// Quit requests: SIGTERM, SIGINT and SIGHUP meet the game's handlers, which only raise the
// flag, from the game library's start until after its end.
#include <gtest/gtest.h>

#include <allegro.h>
#include <signal.h>
#include <stdlib.h>

#include "game/platform.h"

namespace {

void raise_quit_signals() {
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        raise(s);
}

// The library's own handlers are in place here, until its start returns.
int start_then_raise() {
    const int result = allegro_init();
    raise_quit_signals();
    return result;
}

// A signal that met no handler ends the child; one that met the library's, the library.
TEST(QuitSignalsDeathTest, OnlyRaiseTheFlagDuringTheLibrarysStartItsRunAndAfterItsEnd) {
    // A fresh process: the library starts only once in a process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (quit_requested())
                exit(1);
            if (platform_start_library(start_then_raise) != 0)
                exit(2);
            // The signals held back during the start came to the game's handler, and the
            // library runs on (the library's handler shuts it down).
            if (!quit_requested() || !system_driver)
                exit(3);
            raise_quit_signals();
            if (!system_driver)
                exit(4);
            allegro_exit();
            raise_quit_signals();
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
