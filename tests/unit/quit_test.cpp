// Quit requests: SIGTERM, SIGINT and SIGHUP meet the game's handlers, which only raise the
// flag, from the game library's start until after its end, and answer a message box.
#include <gtest/gtest.h>

#include <allegro.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/platform.h"
#include "game/video.h"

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

int start_library() {
    return allegro_init();
}

// The xmessage that process parent runs, or 0.
pid_t box_of(pid_t parent) {
    DIR *proc = opendir("/proc");
    pid_t found = 0;
    while (dirent *e = proc ? readdir(proc) : NULL) {
        const std::string stat = std::string("/proc/") + e->d_name + "/stat";
        FILE *f = fopen(stat.c_str(), "r");
        if (!f)
            continue;
        int pid, ppid;
        char name[64];
        if (fscanf(f, "%d (%63[^)]) %*c %d", &pid, name, &ppid) == 3 && ppid == parent &&
            std::string(name) == "xmessage")
            found = pid;
        fclose(f);
    }
    if (proc)
        closedir(proc);
    return found;
}

// The game's last message box, the one it shows without any graphics mode, waits for its
// answer; a quit request answers it, and the failure keeps its exit status. Nothing is
// printed, not even the library's copy of an unanswered message.
TEST(QuitDuringMessageBoxTest, TheNoModeBoxEndsAndTheFailureKeepsItsStatus) {
    ASSERT_TRUE(getenv("DISPLAY"));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (platform_start_library(start_library) != 0)
            _exit(2);
        fail_without_mode();
    }
    close(out[1]);
    const int pidfd = pidfd_open(game, 0);
    ASSERT_GE(pidfd, 0);
    pollfd ended = {pidfd, POLLIN, 0};
    // Up once its process runs; the game then waits in the library.
    pid_t box = 0;
    for (int tries = 0; !box && tries < 6000 && poll(&ended, 1, 10) == 0; tries++)
        box = box_of(game);
    ASSERT_NE(box, 0) << "no message box";
    kill(game, SIGTERM);
    const bool exited = poll(&ended, 1, 60000) == 1;
    if (!exited) {
        kill(game, SIGKILL);
        kill(box, SIGKILL);
    }
    int status = 0;
    waitpid(game, &status, 0);
    close(pidfd);
    EXPECT_TRUE(exited) << "the game still waits for its box";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_STARTUP_FAILED) << status;
    char text[256];
    EXPECT_EQ(read(out[0], text, sizeof text), 0);
    close(out[0]);
}

} // namespace
