#include "paths.h"

#include <allegro.h>

void exe_file_path(char *path, const char *name) {
    get_executable_name(path, PATH_SIZE);
    replace_filename(path, path, name, PATH_SIZE);
}
