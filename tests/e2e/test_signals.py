"""Quit requests: SIGTERM, SIGINT and SIGHUP in each of the game's loops, and the close
button of its window, end the game as "Exit" does: exit status 0, no core file, Config.cfg
as the menus save it, nothing else left, every window of the game gone.

The cases run side by side, KELVORN_E2E_SESSIONS at a time (default: one per core). The
time from each request to the game's exit is printed, not asserted."""

import concurrent.futures
import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import time
import unittest

from harness import DEFAULT_KEYS, GREY, Session, config_lines, menu_item_box

GFX_DIRECTX = 1146634563  # full screen
GFX_DIRECTX_WIN = 1146640206  # a window, with a close button
KEY_A = 1
PLAYERS = 2
WIDTH, HEIGHT = 800, 600

# Each session is a game and its X server, both running flat out.
SESSIONS = int(os.environ.get("KELVORN_E2E_SESSIONS", os.cpu_count() or 4))

CHECK = unittest.TestCase()


def setUpModule():
    # An abort leaves its core file in the game's directory, where the test looks for it.
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


ABOVE_64 = bytes(int(v > 64) for v in range(256))


class Screen:
    """What the X screen shows, read with xwd (the session's screen is the game's size)."""

    def __init__(self, session):
        data = subprocess.run(["xwd", "-silent", "-root"], env=session.env(),
                              capture_output=True, check=True).stdout
        fields = struct.unpack_from(">20I", data)
        header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
        bits_per_pixel, self.stride, masks, colours = fields[11], fields[12], fields[14:17], \
            fields[19]
        if (width, height, bits_per_pixel, byte_order, masks) != \
                (WIDTH, HEIGHT, 32, 0, (0xff0000, 0xff00, 0xff)):
            raise ValueError("unexpected xwd picture")
        self.data = memoryview(data)[header_size + 12 * colours:]

    def pixel(self, x, y):
        """(red, green, blue): little-endian pixels of blue, green, red and a pad byte."""
        i = y * self.stride + 4 * x
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def bright(self, x1, y1, x2, y2):
        """The colour channels above 64 in the box from (x1, y1) to (x2, y2) inclusive."""
        n = 0
        for y in range(y1, y2 + 1):
            row = bytes(self.data[y * self.stride + 4 * x1:y * self.stride + 4 * (x2 + 1)])
            for channel in range(3):
                n += row[channel::4].translate(ABOVE_64).count(1)
        return n

    def is_colour(self, x, y, colour, tolerance=8):
        return all(abs(a - b) <= tolerance for a, b in zip(self.pixel(x, y), colour))


def shows_main_menu(screen):
    """The four grey boxes of the main menu (looked at left of their labels)."""
    for k in range(4):
        x1, y1, x2, y2 = menu_item_box(WIDTH, HEIGHT, k)
        for y in range(y1 + 3, y2 - 2, 6):
            if not all(screen.is_colour(x, y, GREY) for x in range(x1 + 3, x1 + 80, 8)):
                return False
    return True


def shows_intro(screen):
    return screen.bright(0, 0, WIDTH - 1, HEIGHT - 1) >= 20 and not shows_main_menu(screen)


STATUS_TOP = HEIGHT - 15 * PLAYERS - 5
STATUS_ROWS = [HEIGHT - (PLAYERS - i) * 15 for i in range(PLAYERS)]


def shows_status_area(screen):
    return all(screen.is_colour(x, STATUS_TOP + 2, GREY) for x in range(0, WIDTH, 16))


def bars(screen):
    """Coloured pixels where the status bars grow from x 100 (length 0 shows none)."""
    return sum(not screen.is_colour(x, row + 5, GREY) for row in STATUS_ROWS
               for x in range(103, 110))


def shows_countdown(screen):
    # Only the match moves the vorleks and lets them grow.
    return shows_status_area(screen) and bars(screen) == 0


def shows_match(screen):
    return shows_status_area(screen) and bars(screen) > 0


def shows_help_text(screen):
    return screen.bright(250, 568, 550, 587) > 0


class QuitSession(Session):
    def __init__(self, config):
        super().__init__(config=config, screen="%dx%dx24" % (WIDTH, HEIGHT))

    def start(self):
        # In its own directory, where a core file would land.
        return super().start(cwd=self.dir)

    def wait_screen(self, predicate, timeout=90, escape=False):
        """The screen once predicate holds; with escape, Escape is held now and then (to
        leave the intro, which only reads the key's state)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assert_running()
            screen = Screen(self)
            if predicate(screen):
                return screen
            if escape:
                self.hold("Escape", 0.2)
            time.sleep(0.05)
        raise TimeoutError("the screen did not show " + predicate.__name__)

    def game_window(self, timeout=60):
        """The game's top-level window, mapped or not (full screen draws in another)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assert_running()
            ids = self.xdotool("search", "--name", "^kelvorn$", check=False).stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.05)
        raise TimeoutError("no window of the game")

    def windows(self):
        """The number of windows on the screen's root."""
        out = subprocess.run(["xwininfo", "-root", "-children"], env=self.env(),
                             capture_output=True, text=True, check=True).stdout
        return int(re.search(r"(\d+) child", out).group(1))

    def wait_complete_file(self, name, timeout=60):
        """Waits until a BMP file is as long as its header says."""
        path = self.path(name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assert_running()
            if os.path.exists(path):
                with open(path, "rb") as f:
                    head = f.read(6)
                if len(head) == 6 and os.path.getsize(path) == struct.unpack("<I", head[2:])[0]:
                    return
            time.sleep(0.05)
        raise TimeoutError("no complete " + name)


# --- the loops, each reached by what the screen shows

def reach_start_up(s):
    # The window stands once the library has started, before the intro's first frame.
    s.game_window()


def reach_intro(s):
    s.wait_screen(shows_intro)


def reach_menus(s):
    s.wait_screen(shows_main_menu, escape=True)


def reach_capture(s):
    reach_menus(s)
    s.menu_keys("Down", "Down", "Return", "Return", "Return",  # Options, Game, Players
                "Down", "Down", "Down", "Down", "Down", "Return", "a",  # player 1 steers left: A
                "Up", "Down", "Return")  # and a capture of that key again, left pending
    # Up and Down hide the help text for half a second: once it shows again, the menus
    # have run frames long after the last Return came.
    s.wait_screen(lambda screen: not shows_help_text(screen))
    s.wait_screen(shows_help_text)


def reach_countdown(s):
    reach_menus(s)
    s.menu_keys("Down", "Return")  # Multiplayer
    s.wait_screen(shows_countdown)


def reach_match(s):
    reach_menus(s)
    s.menu_keys("Down", "Return")
    s.wait_screen(shows_match)


def reach_f12_wait(s):
    reach_match(s)
    s.xdotool("keydown", "F12")
    # Saved; the game waits for the key's release.
    s.wait_complete_file("screenshot0000.bmp")


LOOPS = {
    "start-up": reach_start_up,
    "intro": reach_intro,
    "countdown": reach_countdown,
    "match": reach_match,
    "menus": reach_menus,
    "key capture": reach_capture,
    "F12 wait": reach_f12_wait,
}
SIGNALS = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}
CLOSE = "close button"
CLOSE_LOOPS = ("menus", "match")

# A window manager's answer to a press of the close button.
SEND_CLOSE = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(XEvent)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
# No event mask: the event goes to the window's owner.
if not x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event)):
    sys.exit("not sent")
x.XSync(display, 0)
print("sent", flush=True)
x.XCloseDisplay(display)
"""


def request_quit(s, way):
    """Makes the request; returns the moment it was made."""
    if way != CLOSE:
        now = time.monotonic()
        os.kill(s.game.pid, SIGNALS[way])
        return now
    window = s.game_window()
    protocols = subprocess.run(["xprop", "-id", window, "WM_PROTOCOLS"], env=s.env(),
                               capture_output=True, text=True, check=True).stdout
    CHECK.assertIn("WM_DELETE_WINDOW", protocols)  # a window manager sends it only then
    sender = subprocess.Popen([sys.executable, "-c", SEND_CLOSE, window], env=s.env(),
                              stdout=subprocess.PIPE, text=True)
    line = sender.stdout.readline()
    now = time.monotonic()
    sender.communicate()
    CHECK.assertEqual((line, sender.returncode), ("sent\n", 0))
    return now


def run_case(loop, way):
    """Plays one case; returns the seconds from the request to the game's exit."""
    expected = dict(players=PLAYERS, card=GFX_DIRECTX_WIN if way == CLOSE else GFX_DIRECTX)
    config = config_lines(**expected)
    if loop == "intro":
        # A first run, whose intro Escape does not leave; the file keeps the default driver.
        config = config_lines(**dict(expected, card=0))
        expected["card"] = GFX_DIRECTX
    if loop == "key capture":
        expected["keys"] = [(KEY_A,) + DEFAULT_KEYS[1:]] + [DEFAULT_KEYS] * 7
    files = ["Config.cfg", "kelvorn", "rezuzavi.ttf"]
    if loop == "F12 wait":
        files.append("screenshot0000.bmp")

    with QuitSession(config) as s:
        s.start()
        try:
            LOOPS[loop](s)
            pidfd = os.pidfd_open(s.game.pid)
            try:
                requested = request_quit(s, way)
                exited = select.select([pidfd], [], [], 60)[0]
                seconds = time.monotonic() - requested
            finally:
                os.close(pidfd)
            CHECK.assertTrue(exited, "the game did not end")
            status = s.game.wait()
            CHECK.assertEqual(status, 0, s.output())
        finally:
            if loop == "F12 wait":
                s.xdotool("keyup", "F12")
        CHECK.assertEqual(sorted(s.files()), files)  # no core file, no side file
        CHECK.assertEqual(s.read("Config.cfg"), "\n".join(config_lines(**expected)) + "\n")
        CHECK.assertEqual(s.windows(), 0)
        return seconds


class QuitRequests(unittest.TestCase):
    def test_each_request_in_each_loop_ends_the_game_as_exit_does(self):
        cases = [(loop, way) for loop in LOOPS for way in SIGNALS]
        cases += [(loop, CLOSE) for loop in CLOSE_LOOPS]
        with concurrent.futures.ThreadPoolExecutor(SESSIONS) as pool:
            futures = {case: pool.submit(run_case, *case) for case in cases}
        latencies = {}
        for (loop, way), future in futures.items():
            with self.subTest(loop=loop, request=way):
                latencies[loop, way] = future.result()
        print_latencies(latencies)


def print_latencies(latencies):
    ways = list(SIGNALS) + [CLOSE]
    lines = ["\nms from the request to the exit (%d sessions at a time):" % SESSIONS,
             "%-12s" % "" + "".join("%14s" % w for w in ways)]
    for loop in LOOPS:
        cells = [latencies.get((loop, w)) for w in ways]
        lines.append("%-12s" % loop + "".join(
            "%14s" % ("-" if c is None else "%.0f" % (1000 * c)) for c in cells))
    print("\n".join(lines), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
