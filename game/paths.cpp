#include "paths.h"

#include <allegro.h>

#include "platform.h"

void exe_file_path(char *path, const char *name) {
    // Without a display the library never started, and cannot be asked.
    if (system_driver)
        get_executable_name(path, PATH_SIZE);
    else
        platform_executable_name(path, PATH_SIZE);
    replace_filename(path, path, name, PATH_SIZE);
}
