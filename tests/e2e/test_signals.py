"""Quit requests: SIGTERM, SIGINT and SIGHUP in each of the game's loops, and the close
button of its window, end the game as "Exit" does: exit status 0, no core file, Config.cfg
as the menus save it, nothing else left, every window of the game gone.

A request while the game waits for one of its message boxes to be answered (the
configuration's, the missing font's) answers the box: the box's own process ends, nothing
else, and the game goes on as after OK. So it does while the box comes up, and where the
kernel has no pidfd_open: shims preloaded into the game (tests/shims) hold those moments
or fail that call.

The loops' cases run side by side, KELVORN_E2E_SESSIONS at a time (tests/CMakeLists.txt
reserves two processors for each). The time from each request to the game's exit is
printed, not asserted."""

import concurrent.futures
import os
import resource
import select
import signal
import subprocess
import sys
import time
import unittest

from Xlib import X
from Xlib.protocol import event as xevent

from harness import (BLACK, DEFAULT_KEYS, GREY, Session, bmp_complete, children,
                     config_lines, selected_menu_item, wait_until)

GFX_DIRECTX = 1146634563  # full screen
GFX_DIRECTX_WIN = 1146640206  # a window, with a close button
KEY_A = 1
PLAYERS = 2
WIDTH, HEIGHT = 800, 600

# Each session is a game and its X server, both running flat out: two cores. ctest's
# PROCESSORS for this test may be cut to its -j.
CORES = len(os.sched_getaffinity(0))
SESSIONS = max(1, min(int(os.environ.get("KELVORN_E2E_SESSIONS", CORES)), CORES // 2))

CHECK = unittest.TestCase()


def setUpModule():
    # An abort leaves its core file in the game's directory, where the test looks for it.
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def bright(p, x1, y1, x2, y2):
    """The pixels in the box with a colour channel above 64."""
    return (x2 - x1 + 1) * (y2 - y1 + 1) - p.count(x1, y1, x2, y2, BLACK, 64)


def shows_intro(p):
    return bright(p, 0, 0, WIDTH - 1, HEIGHT - 1) >= 20 and selected_menu_item(p) is None


STATUS_TOP = HEIGHT - 15 * PLAYERS - 5
STATUS_ROWS = [HEIGHT - (PLAYERS - i) * 15 for i in range(PLAYERS)]


def shows_status_area(p):
    return p.count(0, STATUS_TOP + 2, WIDTH - 1, STATUS_TOP + 2, GREY) == WIDTH


def bars(p):
    """Coloured pixels where the status bars grow from x 100 (length 0 shows none)."""
    return sum(7 - p.count(103, row + 5, 109, row + 5, GREY) for row in STATUS_ROWS)


def shows_countdown(p):
    # Only the match moves the vorleks and lets them grow.
    return shows_status_area(p) and bars(p) == 0


def shows_match(p):
    return shows_status_area(p) and bars(p) > 0


class QuitSession(Session):
    def __init__(self, config):
        super().__init__(config=config, screen="%dx%dx24" % (WIDTH, HEIGHT))

    def start(self):
        # In its own directory, where a core file would land.
        return super().start(cwd=self.dir)

    def game_window(self):
        """The game's top-level window, mapped or not (full screen draws in another)."""
        return wait_until(lambda: self.xdotool("search", "--name", "^kelvorn$",
                                               check=False).stdout.split(),
                          "no window of the game", 60, self.assert_running)[0]

    def windows_left(self):
        """The windows on the screen once the X server has closed the game's connection,
        which it may do after the game's exit has been seen."""
        own = self.screen.display.display.info.resource_id_base
        wait_until(lambda: all(c.resource_base in (0, own) for c in
                               self.screen.display.res_query_clients().clients),
                   "the game's X connection stayed", 60)
        return self.screen.root.query_tree().children


# --- the loops, each reached by what the screen shows

def reach_start_up(s):
    # The window stands once the library has started, before the intro's first frame.
    s.game_window()


def reach_intro(s):
    s.wait_picture(shows_intro, "the intro")


def reach_menus(s):
    s.wait_menu(screenshot=False)


def reach_capture(s):
    reach_menus(s)
    s.key("Down", "Down", "Return", "Return", "Return",  # Options, Game, Players
          "Down", "Down", "Down", "Down", "Down", "Return", "a",  # player 1 steers left: A
          "Up", "Down", "Return")  # and a capture of that key again, left pending


def reach_countdown(s):
    reach_menus(s)
    s.key("Down", "Return")  # Multiplayer
    s.wait_picture(shows_countdown, "the countdown")


def reach_match(s):
    reach_menus(s)
    s.key("Down", "Return")
    s.wait_picture(shows_match, "the match")


def reach_f12_wait(s):
    reach_match(s)
    s.xdotool("keydown", "F12")
    # Saved; the game waits for the key's release.
    path = s.path("screenshot0000.bmp")
    wait_until(lambda: bmp_complete(path), "no screenshot", 60, s.assert_running)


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


def request_quit(s, way):
    """Makes the request; returns the moment it was made."""
    if way != CLOSE:
        now = time.monotonic()
        os.kill(s.game.pid, SIGNALS[way])
        return now
    # A window manager's answer to a press of the close button, which it sends only to a
    # window that takes WM_DELETE_WINDOW.
    display = s.screen.display
    window = display.create_resource_object("window", int(s.game_window()))
    delete = display.intern_atom("WM_DELETE_WINDOW")
    CHECK.assertIn(delete, window.get_wm_protocols())
    message = xevent.ClientMessage(window=window, client_type=display.intern_atom(
        "WM_PROTOCOLS"), data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    now = time.monotonic()
    window.send_event(message)  # no event mask: to the window's owner
    display.sync()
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
        CHECK.assertEqual(s.files(), files)  # no core file, no side file
        CHECK.assertEqual(s.read("Config.cfg"), "\n".join(config_lines(**expected)) + "\n")
        CHECK.assertEqual(s.windows_left(), [])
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


# --- a quit request while the game waits for its message box to be answered

def expect_defaults(lines):
    """Config.cfg as the menus save it after the configuration's message: the defaults."""
    CHECK.assertEqual(len(lines), 76)
    CHECK.assertEqual(lines[:12], ["0030", "0", str(GFX_DIRECTX), "800", "600", "16", "0",
                                   "0", "0", "255", "255", "4"])
    for slot in range(8):
        values = lines[12 + 8 * slot:20 + 8 * slot]
        CHECK.assertEqual(values[0], "3")
        CHECK.assertTrue(all(0 <= int(v) <= 255 for v in values[1:4]))
        CHECK.assertEqual(values[4:], [str(k) for k in DEFAULT_KEYS] + ["0"])


# box: (Config.cfg's lines or None, the font copied, the exit status after the box)
BOXES = {
    "first run": (None, True, 0),
    "foreign file": (["0031"] + config_lines()[1:], True, 0),
    # A failure keeps its status, whatever answered its box.
    "missing font": (config_lines(), False, 1),
    # After the request no box waits: the font's failure then ends the game at once.
    "first run, missing font": (None, False, 1),
}


def name(pid):
    """The process's name (its main thread's), or None once it is gone."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().rstrip("\n")
    except OSError:
        return None


def box_shown(s):
    s.window("^xmessage$")


def box_child_waits_to_exec(s):
    wait_until(lambda: any(name(c) == "late exec" for c in children(s.game.pid)),
               "no child waiting to start xmessage", 60, s.assert_running)


def game_waits_to_fork(s):
    wait_until(lambda: name(s.game.pid) == "late fork", "the game never forked", 60,
               s.assert_running)


# start: (the shims that the game runs with, what the request waits for)
STARTS = {
    "shown": ((), box_shown),
    # The box's process has yet to start xmessage: the request ends that process itself.
    "xmessage late": (("late_exec",), box_child_waits_to_exec),
    # A kernel without pidfds: the box's process known by its pid alone.
    "no pidfd_open": (("no_pidfd",), box_shown),
    # The request before the box's process is named, then named by its pid alone.
    "fork late, no pidfd_open": (("late_fork", "no_pidfd"), game_waits_to_fork),
}


def run_box_case(box, way, start):
    """Asks the game to quit while its message box waits, or comes up as start says;
    returns the seconds from the request to the game's exit."""
    config, font, status = BOXES[box]
    shims, reach = STARTS[start]
    with Session(config=config, copy_font=font) as s:
        before = s.files()
        s.start_display()
        # Another message box in the game's process group, which must stay.
        decoy = subprocess.Popen(["xmessage", "-title", "decoy", "not the game's"],
                                 env=s.env(), process_group=0)
        try:
            s.shims = shims
            s.start(process_group=decoy.pid)
            s.window("^decoy$")
            reach(s)
            pidfd = os.pidfd_open(s.game.pid)
            try:
                requested = time.monotonic()
                os.kill(s.game.pid, SIGNALS[way])
                exited = select.select([pidfd], [], [], 60)[0]
                seconds = time.monotonic() - requested
            finally:
                os.close(pidfd)
            CHECK.assertTrue(exited, "the game still waits for a box")
            CHECK.assertEqual(s.game.wait(), status)
            # Nothing printed: not even the library's copy of the unanswered message.
            CHECK.assertEqual(s.output(), "")
            wait_until(lambda: s.visible("^xmessage$") is None, "the box stayed", 60)
            CHECK.assertIsNone(decoy.poll(), "the decoy was ended")
            CHECK.assertTrue(s.visible("^decoy$"))
        finally:
            decoy.kill()
            decoy.wait()
        if status == 0:
            CHECK.assertEqual(s.files(), ["Config.cfg", "kelvorn", "rezuzavi.ttf"])
            expect_defaults(s.config())
        else:
            # Start-up failed before the menus, which alone save.
            CHECK.assertEqual(s.files(), before)
            if config:
                CHECK.assertEqual(s.config(), config)
        return seconds


class QuitDuringMessageBox(unittest.TestCase):
    def test_a_request_answers_the_box_and_the_game_goes_on_to_its_end(self):
        cases = [("first run", way, "shown") for way in SIGNALS]
        cases += [(box, "SIGTERM", "shown") for box in BOXES if box != "first run"]
        cases += [("first run", "SIGTERM", start) for start in STARTS if start != "shown"]
        latencies = {}
        for case in cases:
            box, way, start = case
            with self.subTest(box=box, request=way, start=start):
                latencies[case] = run_box_case(*case)
        print("\nms from the request to the exit: " + ", ".join(
            "%s %s %s %.0f" % (*case, 1000 * t) for case, t in latencies.items()),
            file=sys.stderr)


def print_latencies(latencies):
    ways = list(SIGNALS) + [CLOSE]
    lines = ["\nms from the request to the exit, sessions at a time: %d" % SESSIONS,
             "%-12s" % "" + "".join("%14s" % w for w in ways)]
    for loop in LOOPS:
        cells = [latencies.get((loop, w)) for w in ways]
        lines.append("%-12s" % loop + "".join(
            "%14s" % ("-" if c is None else "%.0f" % (1000 * c)) for c in cells))
    print("\n".join(lines), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
