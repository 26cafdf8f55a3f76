#include "platform.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/XKBlib.h>
#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Raised from a signal handler or the library's input thread, read by the main thread.
static std::atomic<bool> quit_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only set it");

static void raise_quit_flag(int) {
    quit_flag.store(true, std::memory_order_relaxed);
}

static void close_button_pressed() {
    raise_quit_flag(0);
}

static const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

static void catch_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = raise_quit_flag;
    sigemptyset(&action.sa_mask);
    // No call needs to fail for the signal: the loops look at the flag.
    action.sa_flags = SA_RESTART;
    for (int s : QUIT_SIGNALS)
        sigaction(s, &action, NULL);
}

int platform_start_library(int (*start)()) {
    sigset_t quit, previous;
    sigemptyset(&quit);
    for (int s : QUIT_SIGNALS)
        sigaddset(&quit, s);
    catch_quit_signals();
    pthread_sigmask(SIG_BLOCK, &quit, &previous);
    const int result = start();
    catch_quit_signals();
    // A signal that came meanwhile is taken now, by the game's handler.
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
    return result;
}

void platform_catch_close_button() {
    set_close_button_callback(close_button_pressed);
}

bool quit_requested() {
    return quit_flag.load(std::memory_order_relaxed);
}

void platform_hold_keys_through_repeat() {
    // The library's input thread shares the display connection.
    XLOCK();
    if (_xwin.display)
        XkbSetDetectableAutoRepeat(_xwin.display, True, NULL);
    XUNLOCK();
}

int QueryPerformanceCounter(LARGE_INTEGER *count) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return 1;
}

int QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
    frequency->QuadPart = 1000000000;
    return 1;
}

static bool is_windows_driver(int id) {
    switch (id) {
    case GFX_DIRECTX:
    case GFX_DIRECTX_SOFT:
    case GFX_DIRECTX_SAFE:
    case GFX_DIRECTX_WIN:
    case GFX_DIRECTX_OVL:
    case GFX_GDI:
        return true;
    default:
        return false;
    }
}

int platform_mode_driver(int configured) {
    if (!is_windows_driver(configured))
        return configured;
    if (configured == GFX_DIRECTX_WIN || configured == GFX_DIRECTX_OVL || configured == GFX_GDI)
        return GFX_AUTODETECT_WINDOWED;
    return GFX_AUTODETECT;
}

int platform_list_driver(int configured) {
    if (!is_windows_driver(configured))
        return configured;
#ifdef GFX_XWINDOWS_FULLSCREEN
    return GFX_XWINDOWS_FULLSCREEN;
#else
    return GFX_AUTODETECT;
#endif
}

bool platform_executable_name(char *path, int size) {
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0) {
        path[0] = '\0';
        return false;
    }
    path[n] = '\0';
    return true;
}

PlatformFileKind platform_file_kind(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? PLATFORM_FILE_MISSING : PLATFORM_FILE_UNKNOWN;
    if (S_ISREG(st.st_mode))
        return PLATFORM_FILE_REGULAR;
    return S_ISLNK(st.st_mode) ? PLATFORM_FILE_SYMLINK : PLATFORM_FILE_OTHER;
}

int platform_read_link(const char *path, char *target, int size) {
    ssize_t n = readlink(path, target, size);
    if (n < 0)
        return -1;
    // Filling the buffer may mean the target was cut short.
    if (n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target[n] = '\0';
    return int(n);
}

int platform_open_existing(const char *path) {
    // Non-blocking, so that a pipe swapped in meanwhile cannot hang the game.
    int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int platform_create_new(const char *path, bool private_mode) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                private_mode ? 0600 : 0666);
}

// The extended permissions (entries for further users and groups, and their mask); a file
// system without them has none to copy.
static const char *const ACCESS_ACL = "system.posix_acl_access";

static bool no_acl(int error) {
    return error == ENODATA || error == ENOTSUP;
}

static bool copy_acl(int fd, int model) {
    ssize_t size = fgetxattr(model, ACCESS_ACL, NULL, 0);
    if (size < 0) {
        if (!no_acl(errno))
            return false;
        // Nor may the new file keep one that it took from its directory's default.
        return fremovexattr(fd, ACCESS_ACL) == 0 || no_acl(errno);
    }
    std::vector<char> acl(static_cast<size_t>(size));
    size = fgetxattr(model, ACCESS_ACL, acl.data(), acl.size());
    return size >= 0 && fsetxattr(fd, ACCESS_ACL, acl.data(), size_t(size), 0) == 0;
}

bool platform_copy_permissions(int fd, int model) {
    struct stat st;
    if (fstat(model, &st) != 0)
        return false;
    // Only root may give a file away, anyone may keep a group of theirs.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, uid_t(-1), st.st_gid) != 0) {
        // Neither is allowed: the file stays the saver's, as a new one would be.
    }
    // After the owner, whose change clears the set-id bits. Then the ACL, which sets the
    // permission bits from its entries (its mask as the group's), as they are in the model.
    return fchmod(fd, st.st_mode & 07777) == 0 && copy_acl(fd, model);
}

bool platform_write_all(int fd, const char *data, int size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= int(n);
    }
    return true;
}

bool platform_truncate(int fd) {
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

bool platform_sync(int fd) {
    // A file system that cannot sync has not failed to write.
    return fsync(fd) == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT);
}

bool platform_close(int fd) {
    return close(fd) == 0;
}
