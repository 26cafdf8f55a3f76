#include "platform.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/XKBlib.h>
#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Raised from a signal handler or the library's input thread, read by the main thread.
static std::atomic<bool> quit_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only set it");

// The message box up on the screen: the library shows it in a child process (xmessage on
// X) and waits for that to end. While one is up, box_pid is that child's pid, and box_pidfd
// a pidfd of it, so that a quit request ends it and nothing else, even once it is gone; 0
// and -1 otherwise. A kernel without pidfds leaves box_pidfd -1.
static std::atomic<pid_t> box_pid{0};
static std::atomic<int> box_pidfd{-1};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler reads them");
// Set by platform_message around the library's call, for the fork handlers.
static bool box_open;
// The child sends its pid through it to the parent's fork handler.
static int box_pipe[2] = {-1, -1};
// In stdout's place once the box is ended: the library then prints the unanswered
// message there, which the quit has made moot. The real stdout is kept in box_stdout.
static int box_quiet = -1;
static int box_stdout = -1;

// Async-signal-safe; on the main thread, once the child is named. Once is enough, twice
// does no harm.
static void end_box() {
    if (box_quiet >= 0 && box_stdout >= 0)
        dup2(box_quiet, STDOUT_FILENO);
    const int pidfd = box_pidfd.load();
    if (pidfd >= 0) {
        pidfd_send_signal(pidfd, SIGTERM, NULL, 0);
        return;
    }
    // Without a pidfd the pid is the child's for certain only until the child is reaped, when
    // the pid is free for any new process. Only the library's wait on the main thread reaps
    // it (platform_message keeps the system from reaping it by itself), and this runs on the
    // main thread, before that wait or inside it: the wait has either reaped the child or
    // not yet, and cannot go on until this returns. So a child that waitid finds unreaped,
    // running or ended, is still unreaped when kill signals it.
    const pid_t pid = box_pid.load();
    siginfo_t child;
    if (pid > 0 && waitid(P_PID, pid, &child, WEXITED | WNOHANG | WNOWAIT) == 0)
        kill(pid, SIGTERM);
}

static void raise_quit_flag(int) {
    quit_flag.store(true);
}

static void close_button_pressed() {
    raise_quit_flag(0);
}

static void quit_signal(int signal) {
    const int saved = errno;
    raise_quit_flag(signal);
    if (box_pid.load() > 0) {
        // The box is ended from the main thread alone, whose clean-up in platform_message
        // holds the signals back; another thread hands the signal on to it.
        if (gettid() == getpid())
            end_box();
        else
            tgkill(getpid(), getpid(), signal);
    }
    errno = saved;
}

static const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

static void catch_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = quit_signal;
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

static void quit_signals_blocked(bool blocked) {
    sigset_t quit;
    sigemptyset(&quit);
    for (int s : QUIT_SIGNALS)
        sigaddset(&quit, s);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &quit, NULL);
}

static void take_default_action(int signal, struct sigaction *previous = NULL) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

static void box_forked_child() {
    if (!box_open)
        return;
    // The game's handlers would only raise a flag in here: a quit request, which the parent
    // hands on once it has the pid, ends the box's process at once, also before it has
    // started xmessage. Not held back either, or xmessage would keep them held back.
    for (int s : QUIT_SIGNALS)
        take_default_action(s);
    quit_signals_blocked(false);
    const pid_t pid = getpid();
    if (write(box_pipe[1], &pid, sizeof pid) != sizeof pid) {
        // The parent then has no pid: the box stays up until it is answered.
    }
}

static void box_forked_parent() {
    if (!box_open)
        return;
    // Now only a child holds the pipe's writing end: after a failed fork the read finds
    // the end of the pipe at once.
    close(box_pipe[1]);
    box_pipe[1] = -1;
    pid_t pid;
    ssize_t n;
    do
        n = read(box_pipe[0], &pid, sizeof pid);
    while (n < 0 && errno == EINTR);
    if (n != sizeof pid)
        return;
    box_pidfd.store(pidfd_open(pid, 0));
    box_pid.store(pid);
    // A request that came before the child could be named ends it here.
    if (quit_flag.load())
        end_box();
}

void platform_message(const char *text) {
    // Once the game is to end, no box waits for an answer.
    if (quit_requested())
        return;
    static bool handlers = pthread_atfork(NULL, box_forked_parent, box_forked_child) == 0;
    if (!handlers || pipe2(box_pipe, O_CLOEXEC) != 0) {
        allegro_message("%s", text);
        return;
    }
    fflush(stdout);
    box_quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    box_stdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    // The child stays unreaped until the library's wait, also where the game was started
    // with SIGCHLD ignored: the system would then reap it when it ends and free its pid.
    struct sigaction previous_child;
    take_default_action(SIGCHLD, &previous_child);
    box_open = true;
    allegro_message("%s", text);
    box_open = false;

    // The signals held back, no handler ends the box while it is cleaned up.
    quit_signals_blocked(true);
    sigaction(SIGCHLD, &previous_child, NULL);
    box_pid.store(0);
    const int pidfd = box_pidfd.exchange(-1);
    if (pidfd >= 0)
        close(pidfd);
    if (box_quiet >= 0 && box_stdout >= 0) {
        // Whatever the library printed goes where it was sent.
        fflush(stdout);
        dup2(box_stdout, STDOUT_FILENO);
    }
    for (int *fd : {&box_pipe[0], &box_pipe[1], &box_quiet, &box_stdout}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    quit_signals_blocked(false);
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
    // The bytes as the kernel names them. A path that fills the buffer may have been cut.
    ssize_t n = readlink("/proc/self/exe", path, size);
    if (n <= 0 || n >= size) {
        path[0] = '\0';
        return false;
    }
    path[n] = '\0';
    return true;
}
