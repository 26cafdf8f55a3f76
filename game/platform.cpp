#include "platform.h"

#include <allegro.h>
#include <time.h>
#include <unistd.h>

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
