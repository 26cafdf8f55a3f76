// Preloaded into the game: a fork (the message box's) comes late, as on a busy machine. The
// calling thread names itself "late fork" meanwhile, so that a test sees it waiting; a
// signal that it handles ends the wait.
#include <dlfcn.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

extern "C" pid_t fork() {
    static const auto real_fork = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    prctl(PR_SET_NAME, "late fork");
    const timespec delay = {5, 0};
    nanosleep(&delay, nullptr);
    prctl(PR_SET_NAME, name);
    return real_fork();
}
