// Preloaded into the game: a child that is to run another program (the message box's
// xmessage) starts it late, as on a busy machine. It names itself "late exec" meanwhile, so
// that a test sees it waiting; a signal that it handles ends the wait.
#include <stdarg.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

extern "C" int execlp(const char *file, const char *arg, ...) {
    // The library's box passes seven; a longer list is cut at 63.
    const char *argv[64] = {arg};
    int argc = 1;
    va_list args;
    va_start(args, arg);
    while (argv[argc - 1] && argc < 63)
        argv[argc++] = va_arg(args, const char *);
    va_end(args);
    argv[argc] = nullptr;

    prctl(PR_SET_NAME, "late exec");
    const timespec delay = {5, 0};
    nanosleep(&delay, nullptr);
    return execvp(file, const_cast<char *const *>(argv));
}
