"""A player's session for the end-to-end tests.

Each Session copies the built game and its font into a scratch directory, starts its own
Xvfb on a free display, starts the game there and drives it with real key presses through
xdotool. Waits are on conditions (a window, a file, the process), never long fixed sleeps.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time

BIN = os.environ.get("KELVORN_BIN")
FONT = os.environ.get("KELVORN_FONT")

DEFAULT_KEYS = (82, 83, 84)

# Far longer than a menu frame, so that no key press shares a frame with the next one.
MENU_KEY_DELAY_MS = 120


def config_lines(**overrides):
    """The 76 values of a configuration file; keyword arguments replace settings.

    Slot settings are lists of eight: color_method, red, green, blue, keys (tuples),
    computer (0/1).
    """
    s = dict(antialias=0, card=1146634563, width=800, height=600, depth=16, mode_index=0,
             show_fps=0, vsync=0, music=255, sound=255, players=4,
             color_method=[1] * 8, red=[255] * 8, green=[0] * 8, blue=[0] * 8,
             keys=[DEFAULT_KEYS] * 8, computer=[0] * 8)
    s.update(overrides)
    values = ["0030", s["antialias"], s["card"], s["width"], s["height"], s["depth"],
              s["mode_index"], s["show_fps"], s["vsync"], s["music"], s["sound"], s["players"]]
    for i in range(8):
        values += [s["color_method"][i], s["red"][i], s["green"][i], s["blue"][i],
                   *s["keys"][i], s["computer"][i]]
    return [str(v) for v in values]


class Bitmap:
    """A BMP file as the game writes it (24 or 32 bits per pixel, bottom-up rows)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:2] != b"BM":
            raise ValueError("not a BMP file: " + path)
        offset, = struct.unpack_from("<I", data, 10)
        self.width, height, _, self.bpp = struct.unpack_from("<iiHH", data, 18)
        self.height = abs(height)
        self.bottom_up = height > 0
        self.data, self.offset = data, offset
        self.stride = (self.width * self.bpp // 8 + 3) & ~3

    def pixel(self, x, y):
        """(red, green, blue) at column x, row y from the top."""
        row = self.height - 1 - y if self.bottom_up else y
        i = self.offset + row * self.stride + x * (self.bpp // 8)
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
        return (r, g, b)

    def count(self, x1, y1, x2, y2, colour, tolerance=8):
        """Pixels within tolerance of colour in the box from (x1, y1) to (x2, y2) inclusive.

        The tolerance absorbs the rounding of 15- and 16-bit pictures.
        """
        n = 0
        for y in range(max(y1, 0), min(y2, self.height - 1) + 1):
            for x in range(max(x1, 0), min(x2, self.width - 1) + 1):
                p = self.pixel(x, y)
                n += all(abs(p[c] - colour[c]) <= tolerance for c in range(3))
        return n


GREY = (128, 128, 128)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def menu_item_box(width, height, k, scroll=0):
    """The screen box (x1, y1, x2, y2) of menu item k for a screen of that size."""
    h = height - 100
    return ((width >> 1) - 200, 50 + (3 * k + 1) * h // 13 - scroll,
            (width >> 1) + 200, 50 + (3 * k + 3) * h // 13 - scroll)


def selected_menu_item(shot, count=4):
    """The index of the selected item among the first count boxes of an unscrolled menu
    (a black label; the others are white), or None when the picture shows no such menu."""
    selected = []
    for k in range(count):
        x1, y1, x2, y2 = menu_item_box(shot.width, shot.height, k)
        inner = (x1 + 1, y1 + 1, x2 - 1, y2 - 1)
        if shot.count(*inner, GREY) < (x2 - x1) * (y2 - y1) // 2:
            return None
        black, white = shot.count(*inner, BLACK, 0), shot.count(*inner, WHITE, 0)
        if black and not white:
            selected.append(k)
        elif not white:
            return None
    return selected[0] if len(selected) == 1 else None


class Session:
    def __init__(self, config=None, copy_font=True, screen="1024x768x24"):
        self.dir = tempfile.mkdtemp(prefix="kelvorn-e2e-")
        self.exe = os.path.join(self.dir, "kelvorn")
        shutil.copy(BIN, self.exe)
        if copy_font:
            shutil.copy(FONT, os.path.join(self.dir, "rezuzavi.ttf"))
        if config is not None:
            self.write("Config.cfg", "\n".join(config) + "\n")
        self.screen = screen
        self.xvfb = None
        self.game = None
        self.display = None

    # --- files in the game's directory
    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.dir))

    # --- the X server and the game
    def start_display(self):
        r, w = os.pipe()
        # -noreset: otherwise the server resets each time its last client leaves (an
        # xdotool) and closes every client still connecting (the game starting).
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def env(self):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        return env

    def start(self, cwd=None):
        """Starts the game (from another working directory by default)."""
        if self.display is None and self.xvfb is None:
            self.start_display()
        if self.game is not None and self.game.poll() is not None:
            self.game.stdout.close()  # a finished run of the same session
        self.game = subprocess.Popen([self.exe], cwd=cwd or tempfile.gettempdir(),
                                     env=self.env(), stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        return self

    def start_without_display(self):
        self.game = subprocess.Popen([self.exe], cwd=tempfile.gettempdir(), env=self.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return self

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              text=True, check=check)

    def window(self, name, timeout=30):
        """The id of the first visible window whose name matches, once it exists."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            r = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            self.assert_running()
            time.sleep(0.1)
        raise TimeoutError("no window named %r" % name)

    def key(self, *keys, window=None, delay_ms=30):
        """Presses and releases each key in turn (X keysym names: Return, Escape, F12...)."""
        if window:
            self.xdotool("windowfocus", "--sync", window, check=False)
        self.xdotool("key", "--delay", str(delay_ms), *keys)

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def hold_until_file(self, key, name, timeout=30):
        """Holds a key until the game has written a file (F12 and a screenshot, say)."""
        self.xdotool("keydown", key)
        try:
            return self.wait_file(name, timeout)
        finally:
            self.xdotool("keyup", key)

    def screenshot_name(self):
        """The name that the game's next screenshot takes: the first number not taken."""
        n = 0
        while os.path.exists(self.path("screenshot%04d.bmp" % n)):
            n += 1
        return "screenshot%04d.bmp" % n

    def screenshot(self, keep=True, timeout=30):
        """Holds F12 until the game saves its next screenshot; returns it as a Bitmap.
        Without keep the file is removed again, so the next one takes its number."""
        path = self.hold_until_file("F12", self.screenshot_name(), timeout)
        shot = Bitmap(path)
        if not keep:
            os.remove(path)
        return shot

    def wait_menu(self, timeout=150, interval=1.5):
        """Waits until the main menu shows, pressing Escape now and then to leave the intro
        (a first run's intro takes a minute); returns the menu's picture. The screenshots
        taken to see it are removed. Looks only every interval seconds, since the game's
        clocks stand still while F12 is held."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            # A press that comes before the game reads its keyboard is lost: press again.
            try:
                shot = self.screenshot(keep=False, timeout=5)
            except TimeoutError:
                continue
            if selected_menu_item(shot) is not None:
                return shot
            self.hold("Escape", 0.2)
            time.sleep(interval)
        raise TimeoutError("the main menu did not show")

    def menu_keys(self, *keys):
        """Key presses for the menus, which take at most one key per frame."""
        self.key(*keys, delay_ms=MENU_KEY_DELAY_MS)

    def config(self):
        """The lines of the game's Config.cfg."""
        return self.read("Config.cfg").splitlines()

    def dismiss_message(self, timeout=30):
        """Answers the game's message box (xmessage) with Return, as a user would."""
        win = self.window("^xmessage$", timeout)
        # A key that comes before the box takes input is lost: answer until it is gone.
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.key("Return", window=win)
            time.sleep(0.3)
            r = self.xdotool("search", "--onlyvisible", "--name", "^xmessage$", check=False)
            if win not in r.stdout.split():
                return
        raise TimeoutError("the message box stayed")

    def wait_file(self, name, timeout=30):
        deadline = time.time() + timeout
        path = self.path(name)
        while time.time() < deadline:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                time.sleep(0.2)  # let the writer finish
                return path
            self.assert_running()
            time.sleep(0.1)
        raise TimeoutError("no file " + name)

    def assert_running(self):
        if self.game is not None and self.game.poll() is not None:
            out = self.game.stdout.read().decode(errors="replace")
            raise AssertionError("the game ended with %s: %s" % (self.game.returncode, out))

    def wait_exit(self, timeout=60):
        try:
            self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            self.game.kill()
            raise
        return self.game.returncode

    def output(self):
        return self.game.stdout.read().decode(errors="replace")

    def close(self):
        if self.game is not None and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        if self.game is not None:
            self.game.stdout.close()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
