"""A player's session for the end-to-end tests.

Each Session copies the built game and its font into a scratch directory, starts its own
Xvfb on a free display, starts the game there and drives it with real key presses through
xdotool. Every wait is on something the tests can observe: a window, a complete file, the
game's picture (xwd), the frames it presents, the process.

One key at a time: the menus take at most one key per frame and drop whatever else the key
buffer holds, so each key press is followed by a handshake (Screen.after) that returns
once a frame that began after the game had read the key has been presented.
"""

import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.ext import damage

# A test stopped from outside (a time-out) still closes its sessions: X server, game and
# scratch directory.
signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))

BIN = os.environ.get("KELVORN_BIN")
FONT = os.environ.get("KELVORN_FONT")

DEFAULT_KEYS = (82, 83, 84)


def preload(shims):
    """LD_PRELOAD for the game with these shims of the build (tests/shims): behind the
    AddressSanitizer runtime where the game has one, which must be the first library."""
    linked = subprocess.run(["ldd", BIN], capture_output=True, text=True, check=True).stdout
    runtime = [words[2] for words in map(str.split, linked.splitlines())
               if words and words[0].startswith("libasan.so")]
    return " ".join(runtime + [os.path.join(os.path.dirname(BIN), "shims", s + ".so")
                               for s in shims])


def children(pid):
    """The pids of the process's children, as /proc shows them now."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue  # gone meanwhile
        if parent == pid:
            found.append(int(entry))
    return found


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


class Picture:
    """Pixels as (red, green, blue) with the picture's top row 0. Subclasses set width,
    height and rows, a list of bytes with three bytes per pixel."""

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def count(self, x1, y1, x2, y2, colour, tolerance=8):
        """Pixels within tolerance of colour in the box from (x1, y1) to (x2, y2) inclusive.

        The tolerance absorbs the rounding of 15- and 16-bit pictures.
        """
        x1, x2 = max(x1, 0), min(x2, self.width - 1)
        if x2 < x1:
            return 0
        lo = [max(c - tolerance, 0) for c in colour]
        hi = [min(c + tolerance, 255) for c in colour]
        n = 0
        for y in range(max(y1, 0), min(y2, self.height - 1) + 1):
            row = self.rows[y][3 * x1:3 * x2 + 3]
            n += sum(lo[0] <= r <= hi[0] and lo[1] <= g <= hi[1] and lo[2] <= b <= hi[2]
                     for r, g, b in zip(row[0::3], row[1::3], row[2::3]))
        return n


def bmp_complete(path):
    """True once the file holds a whole BMP: as long as its header says (bfSize), and long
    enough for the pixel rows that the header describes."""
    try:
        with open(path, "rb") as f:
            head = f.read(54)
        size = os.path.getsize(path)
    except OSError:
        return False
    if len(head) < 54 or head[:2] != b"BM":
        return False
    file_size, = struct.unpack_from("<I", head, 2)
    offset, = struct.unpack_from("<I", head, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", head, 18)
    stride = (width * bpp // 8 + 3) & ~3
    return size == file_size and size >= offset + stride * abs(height)


class Bitmap(Picture):
    """A BMP file as the game writes it (24 or 32 bits per pixel, bottom-up rows)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:2] != b"BM":
            raise ValueError("not a BMP file: " + path)
        offset, = struct.unpack_from("<I", data, 10)
        self.width, height, _, self.bpp = struct.unpack_from("<iiHH", data, 18)
        self.height = abs(height)
        step = self.bpp // 8
        stride = (self.width * step + 3) & ~3
        self.rows = []
        for y in range(self.height):
            row = self.height - 1 - y if height > 0 else y
            start = offset + row * stride
            line = data[start:start + self.width * step]
            rgb = bytearray(3 * self.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::step], line[1::step], line[0::step]
            self.rows.append(bytes(rgb))


class ScreenPicture(Picture):
    """A window's picture as the X server shows it, read with xwd (32-bit pixels). It does
    not disturb the game, unlike F12, which stops the game while it is held."""

    def __init__(self, data):
        (header_size, _, pixmap_format, _, self.width, self.height, _, byte_order, _, _, _,
         bits_per_pixel, stride, _, red, green, blue, _, _, colours) = \
            struct.unpack_from(">20I", data)
        if pixmap_format != 2 or bits_per_pixel != 32 or (red, green, blue) != (
                0xff0000, 0xff00, 0xff):
            raise ValueError("unexpected xwd picture")
        offset = header_size + 12 * colours
        r, g, b = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
        self.rows = []
        for y in range(self.height):
            line = data[offset + y * stride:offset + y * stride + 4 * self.width]
            rgb = bytearray(3 * self.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[r::4], line[g::4], line[b::4]
            self.rows.append(bytes(rgb))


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


def selection(shot):
    """The selected item of a menu picture as its label: the dark pixels, relative to its
    box, of the one wholly shown box that has any (the selected label is black, the
    others white); None when the picture shows no such box. Holds through the antialias
    filter and on a scrolled list."""
    x = (shot.width >> 1) - 196
    boxes, top = [], None
    for y in range(50, shot.height - 50):
        grey = all(abs(c - 128) <= 40 for c in shot.pixel(x, y))
        if grey and top is None:
            top = y
        elif not grey and top is not None:
            boxes.append((top, y - 1))
            top = None
    for top, bottom in boxes:
        if top == 50:
            continue  # scrolled partly out of sight
        dark = frozenset((i, j - top) for j in range(top + 3, bottom - 2)
                         for i, p in enumerate(shot.pixel(x + k, j) for k in range(393))
                         if max(p) < 90)
        if dark:
            return dark
    return None


def wait_until(condition, what, timeout=60, alive=None):
    """condition()'s first true value; alive() is called between tries and raises when the
    waiting is pointless."""
    deadline = time.time() + timeout
    while True:
        value = condition()
        if value:
            return value
        if alive:
            alive()
        if time.time() > deadline:
            raise TimeoutError(what)
        time.sleep(0.02)


class Screen:
    """A client of the session's own X server that finds the game's picture and sees the
    frames it presents, through the DAMAGE extension."""

    def __init__(self, name):
        self.display = xdisplay.Display(name)
        self.display.damage_query_version()
        self.root = self.display.screen().root
        # The tests hold keys for as long as a condition takes; autorepeat would make a
        # long hold many presses.
        self.display.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self.display.sync()

    def close(self):
        self.display.close()

    def game_area(self):
        """(window, x, y, width, height) of the deepest mapped window, the one the game
        draws into (a full-screen mode draws into a child of a screen-sized window); None
        while there is none."""
        def deepest(window, x, y):
            found = None
            try:
                below = window.query_tree().children
            except xerror.BadWindow:  # gone since its parent listed it (a new mode)
                return None
            for child in below:
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    g = child.get_geometry()
                except Exception:  # gone meanwhile
                    continue
                found = deepest(child, x + g.x, y + g.y) or (child, x + g.x, y + g.y,
                                                             g.width, g.height)
            return found
        return deepest(self.root, 0, 0)

    def after(self, action, alive, frames=3, timeout=60):
        """Runs action (a key press) and returns once the game has presented frames frames
        that began after it had read the key, or once the game has ended.

        The game reads its X events in order, so an exposure made after the key reaches it
        after the key: when the game repaints that exposed pixel (a damage of exactly that
        rectangle), the key is in its key buffer. Of the frames presented after that
        repaint, the first may have begun before; the next one has taken the key at its
        start and emptied the buffer. One more is counted for good measure: a key's action
        may itself draw on the screen (the antialias item clears it). A present is a damage
        that covers the middle of the game's window; without the antialias filter every
        frame copies the whole window once (see Session.filtered).
        """
        deadline = time.time() + timeout
        area = wait_until(lambda: self.game_area() or not alive(), "no game window", timeout)
        if area is True:
            return  # the game has ended
        window, x, y, width, height = area
        middle = (x + width // 2, y + height // 2)
        # Without a background of its own the exposed pixel is drawn by the game alone.
        gone = xerror.CatchError(xerror.BadWindow)
        window.change_attributes(background_pixmap=X.NONE, event_mask=X.StructureNotifyMask,
                                 onerror=gone)
        tracker = self.root.damage_create(damage.DamageReportRawRectangles)
        cover = self.root.create_window(x, y, 1, 1, 0, X.CopyFromParent, X.InputOutput,
                                        X.CopyFromParent, override_redirect=True,
                                        background_pixmap=X.NONE)
        cover.map()
        self.display.sync()
        try:
            action()
            cover.unmap()
            self.display.sync()
            repainted, presented = False, 0
            while presented < frames:
                if self.display.pending_events() == 0:
                    if not alive():
                        return
                    if time.time() > deadline:
                        raise TimeoutError("the game presented no frame after the key")
                    select.select([self.display], [], [], 0.1)
                    continue
                event = self.display.next_event()
                if event.type in (X.ConfigureNotify, X.UnmapNotify, X.DestroyNotify):
                    # A new graphics mode: its window came after the key.
                    break
                if not hasattr(event, "area"):
                    continue
                a = event.area
                if not repainted:
                    repainted = (a.x, a.y, a.width, a.height) == (x, y, 1, 1)
                elif a.x <= middle[0] < a.x + a.width and a.y <= middle[1] < a.y + a.height:
                    presented += 1
        finally:
            cover.destroy()
            self.display.damage_destroy(tracker)
            window.change_attributes(event_mask=0, onerror=gone)
            self.display.sync()
            while self.display.pending_events():
                self.display.next_event()
        if presented < frames:
            self.after(lambda: None, alive, frames, max(deadline - time.time(), 1))


class Session:
    def __init__(self, config=None, copy_font=True, screen="1024x768x24"):
        self.dir = tempfile.mkdtemp(prefix="kelvorn-e2e-")
        self.exe = os.path.join(self.dir, "kelvorn")
        shutil.copy(BIN, self.exe)
        if copy_font:
            shutil.copy(FONT, os.path.join(self.dir, "rezuzavi.ttf"))
        if config is not None:
            self.write("Config.cfg", "\n".join(config) + "\n")
        self.screen_size = screen
        self.xvfb = None
        self.game = None
        self.display = None
        self.screen = None
        self.prefix = []
        # The shims (tests/shims) that the game runs with.
        self.shims = []
        # Set while the game runs with its antialias filter: the filter writes the screen
        # row by row, and the X server then sees only the rows that change, so frames
        # cannot be counted. Keys then wait for their effect on the selection instead, and
        # a key that follows a screenshot may meet F12 in the key buffer.
        self.filtered = False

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
            ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen_size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.screen = Screen(self.display)
        return self

    def env(self):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        return env

    def start(self, cwd=None, **popen):
        """Starts the game (from another working directory by default), behind the
        session's command prefix if it has one, with its shims; popen holds further
        arguments of Popen."""
        if self.display is None and self.xvfb is None:
            self.start_display()
        if self.game is not None and self.game.poll() is not None:
            self.game.stdout.close()  # a finished run of the same session
        env = self.env()
        if self.shims:
            env["LD_PRELOAD"] = preload(self.shims)
        self.game = subprocess.Popen(self.prefix + [self.exe],
                                     cwd=cwd or tempfile.gettempdir(), env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     **popen)
        return self

    def start_without_display(self):
        self.game = subprocess.Popen([self.exe], cwd=tempfile.gettempdir(), env=self.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return self

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              text=True, check=check)

    def visible(self, name):
        """The id of the first visible window whose name matches, or None."""
        r = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def window(self, name, timeout=60):
        """The id of the first visible window whose name matches, once it exists."""
        return wait_until(lambda: self.visible(name), "no window named %r" % name, timeout,
                          self.assert_running)

    def game_shown(self, timeout=60):
        """Waits until the game's window is mapped: its graphics mode is set."""
        wait_until(self.screen.game_area, "no game window", timeout, self.assert_running)

    def alive(self):
        """False once the game has ended."""
        return self.game.poll() is None

    def after(self, action):
        if not self.filtered:
            self.screen.after(action, self.alive)
            return
        before = wait_until(lambda: self.selection(), "no menu", 60, self.assert_running)
        action()
        wait_until(lambda: not self.alive() or self.selection() not in (None, before),
                   "the key changed nothing", 60)

    def selection(self):
        p = self.picture()
        return selection(p) if p is not None else None

    def key(self, *keys):
        """Presses and releases each key in turn (X keysym names: Return, Escape, F12...),
        each once the game has taken the one before."""
        for k in keys:
            self.after(lambda: self.xdotool("key", k))

    menu_keys = key

    def press_for_frames(self, key):
        """Holds a key down until the game has presented a frame that began after it had
        read the press (a key that the intro reads at the end of its frames), then releases
        it."""
        self.after(lambda: self.xdotool("keydown", key))
        self.after(lambda: self.xdotool("keyup", key))

    def hold_until(self, key, condition, what, timeout=60):
        """Holds a key down until condition() is true; returns its value. The game has
        taken the key's release when this returns."""
        self.xdotool("keydown", key)
        try:
            return wait_until(condition, what, timeout, self.assert_running)
        finally:
            if self.alive() and not self.filtered:
                self.after(lambda: self.xdotool("keyup", key))
            else:
                self.xdotool("keyup", key)

    def leave_with(self, key, timeout=60):
        """Presses a key that ends the game ("Exit" selected) until it has ended; a repeat
        does nothing more. For where no handshake serves: under the filter a screenshot's
        F12 may still be in the key buffer and take the frame's one key."""
        wait_until(lambda: not self.alive() or self.xdotool("key", key) and None,
                   "the game did not end", timeout)

    def picture(self):
        """What the game's window shows now, or None while it has none."""
        area = self.screen.game_area()
        if area is None:
            return None
        r = subprocess.run(["xwd", "-silent", "-id", str(area[0].id)], env=self.env(),
                           capture_output=True)
        if r.returncode != 0:  # the window went away meanwhile
            return None
        return ScreenPicture(r.stdout)

    def wait_picture(self, condition, what, timeout=120):
        """The first picture of the game's window for which condition holds."""
        def check():
            p = self.picture()
            return p if p is not None and condition(p) else None
        return wait_until(check, what, timeout, self.assert_running)

    def screenshot_name(self):
        """The name that the game's next screenshot takes: the first number not taken."""
        n = 0
        while os.path.exists(self.path("screenshot%04d.bmp" % n)):
            n += 1
        return "screenshot%04d.bmp" % n

    def hold_until_file(self, key, name, timeout=60):
        """Holds a key until the game has written a whole BMP file of that name (F12)."""
        path = self.path(name)
        return self.hold_until(key, lambda: bmp_complete(path) and path,
                               "no file " + name, timeout)

    def screenshot(self, keep=True, timeout=60):
        """Holds F12 until the game saves its next screenshot; returns it as a Bitmap.
        Without keep the file is removed again, so the next one takes its number."""
        path = self.hold_until_file("F12", self.screenshot_name(), timeout)
        shot = Bitmap(path)
        if not keep:
            os.remove(path)
        return shot

    def wait_menu(self, screenshot=True, timeout=120):
        """Leaves the intro of a run that is not the first with Escape, as soon as the game
        has its window (a key pressed before then would not reach it), and waits until the
        main menu shows. Returns its screenshot, which is removed again, or without
        screenshot its picture."""
        self.game_shown(timeout)
        shown = self.hold_until("Escape", self.showing_menu, "the main menu did not show",
                                timeout)
        return self.screenshot(keep=False) if screenshot else shown

    def showing_menu(self):
        """The picture when it shows a menu, else None."""
        p = self.picture()
        return p if p is not None and selection(p) is not None else None

    def config(self):
        """The lines of the game's Config.cfg."""
        return self.read("Config.cfg").splitlines()

    def dismiss_message(self, timeout=60):
        """Answers the game's message box (xmessage) with Return, as a user would, and
        waits until it is gone."""
        win = self.window("^xmessage$", timeout)
        self.xdotool("windowfocus", "--sync", win, check=False)
        self.xdotool("key", "Return")
        wait_until(lambda: self.visible("^xmessage$") != win, "the message box stayed",
                   timeout)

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
        if self.screen is not None:
            self.screen.close()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
