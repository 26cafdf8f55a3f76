// Preloaded into the game: pidfd_open fails as on a kernel before 5.3, or under a seccomp
// profile that does not know it.
#include <errno.h>
#include <sys/types.h>

extern "C" int pidfd_open(pid_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}
