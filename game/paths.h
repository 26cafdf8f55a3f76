// Every file the game opens, tests or writes lies in the executable's directory.
#pragma once

constexpr int PATH_SIZE = 256;

// Fills path (PATH_SIZE bytes) with the executable's path whose file name is replaced by
// name.
void exe_file_path(char *path, const char *name);
