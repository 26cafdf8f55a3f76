// Shared set-up for the unit tests.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "game/platform.h"

// Starts the game library once per process (the keyboard and timer included).
void test_init_library();

// test_init_library, then a windowed graphics mode in the test display; false when no
// mode could be set. The depth becomes the current colour depth for memory bitmaps.
bool test_set_mode(int depth, int width = 800, int height = 600);

// A fresh, empty directory under /tmp for one test, removed with all it holds when the
// object goes, whatever permissions the test left on the way. path() is empty when none
// could be made.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Where the next save_screenshot writes. Screenshots go beside the test executable, which
// every test process shares; the first call moves screenshot_counter to numbers of this
// process's own, so that tests running side by side never take each other's names.
struct TestScreenshot {
    int number;
    std::string path;
};
TestScreenshot test_next_screenshot();

// One press of F12 around a frame that saves a screenshot to path: F12 goes down at once,
// from the calling thread; a helper thread lets it go once the file lies complete on disk
// (its size the one its BMP header gives) and the performance counter has run on for at
// least hold_seconds after that. The file is removed when the object goes.
class F12Press {
  public:
    explicit F12Press(std::string path, double hold_seconds = 0);
    ~F12Press();
    F12Press(const F12Press &) = delete;
    F12Press &operator=(const F12Press &) = delete;

    // Waits for the release; true when the file came complete and F12 was still down
    // until the helper let it go (nothing else released it early).
    bool released();
    // The counter's reading just before the release.
    LARGE_INTEGER release_time() const { return release_time_; }

  private:
    void hold();

    std::string path_;
    double hold_seconds_;
    LARGE_INTEGER release_time_ = {0};
    bool complete_ = false;
    bool held_throughout_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// True when path holds a whole BMP file: at least its header, and exactly the size that
// the header gives.
bool test_bmp_complete(const std::string &path);
