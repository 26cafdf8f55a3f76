#include "support.h"

#include <allegro.h>
#include <chrono>
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "game/paths.h"
#include "game/screenshot.h"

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

namespace {

// Removes path and, for a real directory, everything in it; a test may have left a
// directory without write or search permission on the way.
void remove_tree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR *dir = opendir(path.c_str())) {
            while (const dirent *e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    remove_tree(path + "/" + name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

ScratchDir::ScratchDir() {
    char templ[] = "/tmp/kelvorn-test-XXXXXX";
    if (const char *dir = mkdtemp(templ))
        path_ = dir;
}

ScratchDir::~ScratchDir() {
    if (!path_.empty())
        remove_tree(path_);
}

TestScreenshot test_next_screenshot() {
    static bool claimed = false;
    if (!claimed) {
        claimed = true;
        // A hundred numbers for each process id (at most 2^22 of them): "screenshot%d.bmp"
        // names past the padded ones.
        screenshot_counter = 10000 + int(getpid()) * 100;
    }
    // As save_screenshot seeks it: the first number from the counter on whose name is free.
    char name[32], path[PATH_SIZE];
    for (int n = screenshot_counter;; n++) {
        screenshot_name(name, sizeof name, n);
        exe_file_path(path, name);
        if (access(path, F_OK) != 0)
            return {n, path};
    }
}

bool test_bmp_complete(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char header[6];
    const bool read = fread(header, 1, sizeof header, f) == sizeof header;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    if (!read || header[0] != 'B' || header[1] != 'M')
        return false;
    const long declared =
        long(header[2]) | long(header[3]) << 8 | long(header[4]) << 16 | long(header[5]) << 24;
    return size >= 54 && size == declared;
}

F12Press::F12Press(std::string path, double hold_seconds)
    : path_(std::move(path)), hold_seconds_(hold_seconds) {
    key[KEY_F12] = 1;
    thread_ = std::thread(&F12Press::hold, this);
}

F12Press::~F12Press() {
    released();
    unlink(path_.c_str());
}

bool F12Press::released() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    return complete_ && held_throughout_;
}

void F12Press::hold() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    // Polled, not slept on: the frame goes on the moment the file is whole. A frame that
    // never saves (released() called first) or a file that never completes lets go too.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(complete_ = test_bmp_complete(path_))) {
        if (stop_ || std::chrono::steady_clock::now() > give_up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (complete_) {
        LARGE_INTEGER done;
        QueryPerformanceCounter(&done);
        const int64_t hold = int64_t(hold_seconds_ * double(frequency.QuadPart));
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QueryPerformanceCounter(&now);
        } while (now.QuadPart - done.QuadPart < hold);
    }
    QueryPerformanceCounter(&release_time_);
    held_throughout_ = key[KEY_F12] != 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    key[KEY_F12] = 0;
}
