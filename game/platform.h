// The platform layer: the only place that knows the game was born on Windows.
// Everything here is either a direct OS call (the monotonic clock, signals) or a
// translation of Windows-only names that the rest of the game and its configuration file
// still use.
#pragma once

#include <cstdint>

// The performance counter, as the frame loops expect it: 64-bit signed ticks of a
// monotonic clock and the number of those ticks per second.
union LARGE_INTEGER {
    int64_t QuadPart;
};

// Both always succeed here; they return non-zero like their Windows namesakes.
int QueryPerformanceCounter(LARGE_INTEGER *count);
int QueryPerformanceFrequency(LARGE_INTEGER *frequency);

// Windows graphics driver ids, packed as the game library packs driver ids, so that a
// configuration file written on either system names the same drivers.
constexpr int platform_driver_id(char a, char b, char c, char d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
constexpr int GFX_DIRECTX = platform_driver_id('D', 'X', 'A', 'C');
constexpr int GFX_DIRECTX_ACCEL = GFX_DIRECTX;
constexpr int GFX_DIRECTX_SOFT = platform_driver_id('D', 'X', 'S', 'O');
constexpr int GFX_DIRECTX_SAFE = platform_driver_id('D', 'X', 'S', 'A');
constexpr int GFX_DIRECTX_WIN = platform_driver_id('D', 'X', 'W', 'N');
constexpr int GFX_DIRECTX_OVL = platform_driver_id('D', 'O', 'V', 'L');
constexpr int GFX_GDI = platform_driver_id('G', 'D', 'I', 'B');

// The driver to hand set_gfx_mode for a configured id: a Windows id becomes this
// platform's automatic choice (windowed for the Windows windowed drivers), any other id
// passes unchanged, so a user can still name one of this platform's drivers.
int platform_mode_driver(int configured);

// The driver whose mode list stands for a configured id: a Windows id becomes the
// driver that lists the display's modes; any other id passes unchanged.
int platform_list_driver(int configured);

// Quit requests: SIGTERM, SIGINT and SIGHUP, and the close button of the game's window,
// only raise a flag, which the frame loops test; the game then ends as "Exit" ends it.

// Starts the game library with start (allegro_init) and returns its result. The game's
// handlers of the three signals stand before it, so that the library keeps them and puts
// them back when it shuts down, and after it, in place of the library's own, which end
// the process from inside the signal. The signals are held back meanwhile.
int platform_start_library(int (*start)());

// Shows text in the library's message box and returns once the box is answered. A quit
// request answers it too, at any moment, also before xmessage has started: it ends the
// box's own process (the library's xmessage, nothing else) and the library's copy of the
// text on stdout; once one has come no box is shown.
// The configuration's message at start-up and the fatal start-up failures show theirs
// with it.
void platform_message(const char *text);

// The window's close button raises the same flag; needs the game library running.
void platform_catch_close_button();

bool quit_requested();

// A held key stays down in key[] for as long as it is held: the X server's key repeat no
// longer sends a release before each repeated press, which the game library, reading its
// events in batches, would now and then take for a real release (and F12 held would save
// a second screenshot, a steering key would let go for a frame). Called once by start-up,
// after install_keyboard.
void platform_hold_keys_through_repeat();

// The executable's absolute path, whole, in size bytes; false, and path empty, when it
// cannot be found (a directory deeper than the system can name) or does not fit.
bool platform_executable_name(char *path, int size);
