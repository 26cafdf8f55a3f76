// Shared set-up for the unit tests.
#pragma once

#include <string>

// Starts the game library once per process (the keyboard and timer included).
void test_init_library();

// test_init_library, then a windowed graphics mode in the test display; false when no
// mode could be set. The depth becomes the current colour depth for memory bitmaps.
bool test_set_mode(int depth, int width = 800, int height = 600);

// A fresh, empty scratch directory for one test.
std::string test_scratch_dir();
