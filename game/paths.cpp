#include "paths.h"

#include <string.h>

#include "platform.h"

bool path_beside(char *path, const char *exe, const char *name) {
    const char *slash = strrchr(exe, '/');
    const size_t dir = slash ? size_t(slash - exe + 1) : 0;
    const size_t length = strlen(name);
    if (!slash || dir + length >= size_t(PATH_SIZE)) {
        path[0] = '\0';
        return false;
    }
    memcpy(path, exe, dir);
    memcpy(path + dir, name, length + 1);
    return true;
}

bool exe_file_path(char *path, const char *name) {
    // Not the library's get_executable_name: it cuts the path at 1023 bytes and re-encodes
    // its bytes from ASCII, so a long or non-ASCII directory would name another file.
    char exe[PATH_SIZE];
    if (!platform_executable_name(exe, PATH_SIZE)) {
        path[0] = '\0';
        return false;
    }
    return path_beside(path, exe, name);
}
