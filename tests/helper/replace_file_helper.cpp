// A process that only replaces one file, for the tests that fail or kill its system calls
// (under strace) or run it as another user: replace_file_helper PATH TEXT. Exit status 0
// when the file was replaced, 1 when not, 2 for another use.
#include <string.h>
#include <unistd.h>

#include "game/replace_file.h"

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    // Ends without the exit handlers: the sanitizer build's leak check, one of them, cannot
    // run under strace.
    _exit(replace_file(argv[1], argv[2], int(strlen(argv[2]))) ? 0 : 1);
}
