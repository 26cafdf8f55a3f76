// Every file the game opens, tests or writes lies in the executable's directory.
#pragma once

#include <limits.h>

// The longest path the system opens, terminator included; a longer one cannot name a file.
constexpr int PATH_SIZE = PATH_MAX;

// Fills path (PATH_SIZE bytes) with the directory of exe, an absolute path, followed by
// name, byte for byte. False, and path empty, when the whole does not fit.
bool path_beside(char *path, const char *exe, const char *name);

// Fills path (PATH_SIZE bytes) with name's place beside the executable. False, and path
// empty (a name that opens nothing), when the executable's directory cannot be named or
// the whole does not fit: a path cut short would name another file.
bool exe_file_path(char *path, const char *name);
