"""The real program in hostile surroundings: a read-only directory, screenshot names taken
and things in their way, a configuration that is a directory, broken font files."""

import contextlib
import os
import platform
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest

from harness import GREY, Bitmap, Session, config_lines, selected_menu_item, wait_until

NOBODY = 65534


class HostileSession(Session):
    """A Session whose game may run behind a command prefix (another user, another mount
    namespace)."""

    def __init__(self, config=None, copy_font=True):
        super().__init__(config=config, copy_font=copy_font, screen="800x600x24")

    def in_screenshot_wait(self):
        """True while the game's main thread sleeps in the screenshot's wait for F12's
        release: once the intro has begun, the only place where it sleeps in select()."""
        with open("/proc/%d/syscall" % self.game.pid) as f:
            return f.read().split()[0] in SELECT_CALLS.get(platform.machine(), ())

    def press_f12(self):
        """Holds F12 until the game has tried to save a screenshot and waits for the
        release, then releases it; where it cannot write, nothing else shows the try."""
        self.hold_until("F12", self.in_screenshot_wait, "no screenshot taken")


# The numbers of select and pselect6, as /proc/PID/syscall shows them.
SELECT_CALLS = {"x86_64": ("23", "270"), "aarch64": ("72",)}


def fingerprint(directory):
    """Every entry of the directory: its kind, bytes, inode and modification time."""
    found = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        content = None
        if stat.S_ISREG(st.st_mode):
            try:
                with open(path, "rb") as f:
                    content = f.read()
            except PermissionError:
                content = "unreadable"
        found[name] = (stat.S_IFMT(st.st_mode), content, st.st_ino, st.st_mtime_ns)
    return found


# Exits 0 only when the file cannot be created.
WRITE_PROBE = 'if (echo x >"$0") 2>/dev/null; then rm -f "$0"; exit 1; fi'


def cannot_write(directory, prefix=()):
    """True when a process run behind prefix cannot create a file in the directory."""
    r = subprocess.run([*prefix, "sh", "-c", WRITE_PROBE, os.path.join(directory, ".probe")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


@contextlib.contextmanager
def read_only(session):
    """Makes the session's directory read-only for its game by the first way that works
    here, and yields its name. Root may write into any directory whatever its mode, so as
    root the directory is mounted read-only in a mount namespace of the game's own, made
    immutable, or the game runs as an unprivileged user; a normal user needs only the
    mode. KELVORN_READONLY picks one way by name."""
    directory = session.dir
    root = os.geteuid() == 0
    ro_mount = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && '
                'exec "$@"', "sh", directory]
    as_nobody = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]

    def mount_namespace():
        if not root or not shutil.which("unshare") or not cannot_write(directory, ro_mount):
            return None
        session.prefix = ro_mount
        return lambda: None

    def immutable():
        if not root or not shutil.which("chattr"):
            return None
        # Its files too, as in the other ways: root may write a file in an immutable
        # directory, and the game rewrites a writable Config.cfg in place.
        names = [directory] + [os.path.join(directory, n) for n in os.listdir(directory)
                               if os.path.isfile(os.path.join(directory, n))
                               and not os.path.islink(os.path.join(directory, n))]
        undo = lambda: subprocess.run(["chattr", "-i", *names], capture_output=True)
        if subprocess.run(["chattr", "+i", *names], capture_output=True).returncode != 0:
            undo()
            return None
        if not cannot_write(directory):
            undo()
            return None
        return undo

    def unprivileged_user():
        if not root or not shutil.which("setpriv"):
            return None
        os.chmod(directory, 0o755)
        if not cannot_write(directory, as_nobody):
            return None
        session.prefix = as_nobody
        return lambda: None

    def mode():
        os.chmod(directory, 0o555)
        if not cannot_write(directory):
            os.chmod(directory, 0o755)
            return None
        return lambda: os.chmod(directory, 0o755)

    ways = {"mount": mount_namespace, "immutable": immutable, "user": unprivileged_user,
            "mode": mode}
    wanted = os.environ.get("KELVORN_READONLY")
    for name, way in ways.items():
        if wanted and name != wanted:
            continue
        undo = way()
        if undo is not None:
            try:
                yield name
            finally:
                undo()
            return
    raise unittest.SkipTest("no way to make a directory read-only here")


class ReadOnlyDirectory(unittest.TestCase):
    def test_the_game_plays_and_takes_screenshots_and_writes_nothing(self):
        # CR LF line ends: a file that save_config had rewritten would read differently.
        config = "\r\n".join(config_lines(players=2, computer=[1] * 8)) + "\r\n"
        with HostileSession() as s:
            s.write("Config.cfg", config)
            with open(s.path("screenshot0000.bmp"), "wb") as f:
                f.write(b"an earlier screenshot")
            before = fingerprint(s.dir)
            with tempfile.TemporaryDirectory() as cwd, read_only(s) as way:
                os.chmod(cwd, 0o777)  # the game could write here; it must not
                s.start(cwd=cwd)
                s.wait_menu(screenshot=False)
                s.press_f12()  # in the menus
                s.menu_keys("Down")
                self.assertEqual(selected_menu_item(s.picture()), 1)
                s.menu_keys("Return")  # "Multiplayer"
                # The match has begun once a bar grows (the countdown's vorleks have length
                # 0); a red one, or the one that lives.
                s.wait_picture(lambda p: any(p.pixel(102, row + 5) == (255, 0, 0)
                                             for row in (570, 585)), "the match")
                s.press_f12()  # in the match
                s.press_f12()
                shot = s.picture()
                top = 600 - 2 * 15 - 5
                self.assertEqual(shot.count(0, top, 799, top + 4, GREY), 800 * 5)
                s.hold_until("Escape", s.showing_menu, "the menu after the match")
                self.assertEqual(selected_menu_item(s.picture()), 1)
                s.menu_keys("Down", "Down", "Return")  # "Exit" saves and leaves
                self.assertEqual(s.wait_exit(30), 0, "%s: %s" % (way, s.output()))
                self.assertEqual(os.listdir(cwd), [])
            self.assertEqual(fingerprint(s.dir), before)


class ScreenshotNames(unittest.TestCase):
    def test_names_taken_up_to_1003_and_things_in_the_way_are_skipped(self):
        with Session(config=config_lines()) as s, tempfile.TemporaryDirectory() as elsewhere:
            for n in range(1000):
                with open(s.path("screenshot%04d.bmp" % n), "wb") as f:
                    f.write(b"taken %d" % n)
            os.mkdir(s.path("screenshot1000.bmp"))
            target = os.path.join(elsewhere, "picture.bmp")
            with open(target, "wb") as f:
                f.write(b"a file elsewhere")
            os.symlink(target, s.path("screenshot1001.bmp"))
            with open(s.path("screenshot1002.bmp"), "wb") as f:
                f.write(b"nobody may read this")
            os.chmod(s.path("screenshot1002.bmp"), 0)
            os.mkfifo(s.path("screenshot1003.bmp"))
            before = fingerprint(s.dir)

            s.start()
            s.wait_menu()  # its own screenshots are removed again
            s.hold_until_file("F12", "screenshot1004.bmp")
            s.hold_until_file("F12", "screenshot1005.bmp")
            s.menu_keys("Up", "Return")
            self.assertEqual(s.wait_exit(30), 0)

            after = fingerprint(s.dir)
            for name in ("screenshot1004.bmp", "screenshot1005.bmp"):
                shot = Bitmap(s.path(name))
                self.assertEqual((shot.width, shot.height), (800, 600))
                del after[name]
            del before["Config.cfg"], after["Config.cfg"]  # rewritten by the menus
            self.assertEqual(after, before)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"a file elsewhere")


class ConfigurationIsADirectory(unittest.TestCase):
    def test_defaults_with_one_message(self):
        # A first run: its intro keeps Escape from the menus for a minute, so this session
        # ends in the intro. The saves that meet the directory are in test_first_run.
        with Session() as s:
            os.mkdir(s.path("Config.cfg"))
            s.start()
            s.dismiss_message()
            # No second message holds the start-up: the intro runs, in the default mode.
            intro = s.wait_picture(lambda p: p.count(0, 0, p.width - 1, p.height - 1,
                                                     (255, 255, 255), 0) > 30, "the intro")
            self.assertEqual((intro.width, intro.height), (800, 600))
            self.assertIsNone(s.visible("^xmessage$"))
            self.assertTrue(os.path.isdir(s.path("Config.cfg")))


def glyphs_last(font):
    """The same TrueType font with its outline table moved to the end of the file, so
    that a cut removes the outlines but leaves every other table whole."""
    count, = struct.unpack_from(">H", font, 4)
    records = [struct.unpack_from(">4sIII", font, 12 + 16 * i) for i in range(count)]
    order = sorted(range(count), key=lambda i: records[i][0] == b"glyf")
    out = bytearray(font[:12 + 16 * count])
    for i in order:
        tag, checksum, offset, length = records[i]
        struct.pack_into(">4sIII", out, 12 + 16 * i, tag, checksum, len(out), length)
        out += font[offset:offset + length]
        out += bytes(-len(out) % 4)
    return bytes(out)


class BrokenFonts(unittest.TestCase):
    def run_with_font(self, content):
        """Starts the game with rezuzavi.ttf holding content (bytes, or a directory when
        None); returns the exit status of a game that refused it, or None when the game
        reached its menu, then left it by "Exit"."""
        with Session(config=config_lines(), copy_font=False) as s:
            if content is None:
                os.mkdir(s.path("rezuzavi.ttf"))
            else:
                with open(s.path("rezuzavi.ttf"), "wb") as f:
                    f.write(content)
            before = s.files()
            s.start()
            # The graphics mode comes before the fonts: a refused font shows its message
            # after the window, or before it is seen.
            wait_until(lambda: s.visible("^xmessage$") or s.screen.game_area(),
                       "neither a message nor a window", 60, s.assert_running)
            s.xdotool("keydown", "Escape")  # leaves the intro of a font that serves
            try:
                wait_until(lambda: s.visible("^xmessage$") or s.showing_menu(),
                           "the game neither refused the font nor showed its menu", 60,
                           s.assert_running)
            finally:
                s.xdotool("keyup", "Escape")
            if s.visible("^xmessage$"):
                s.dismiss_message()
                status = s.wait_exit(30)
                self.assertEqual(status, 1)
                self.assertEqual(s.files(), before)
                return status
            s.menu_keys("Up", "Return")
            self.assertEqual(s.wait_exit(30), 0)
            return None

    def test_a_directory_in_the_fonts_place_is_refused(self):
        self.assertEqual(self.run_with_font(None), 1)

    def test_truncated_fonts_are_refused_or_serve_but_never_crash(self):
        with open(os.environ["KELVORN_FONT"], "rb") as f:
            font = f.read()
        n = len(font)
        # Cut early, the face does not open; cut near its end, it still serves.
        cases = {"12 bytes": (font[:12], True), "half": (font[:n // 2], True),
                 "all but 1000 bytes": (font[:n - 1000], False)}
        for name, (content, refused) in cases.items():
            with self.subTest(name):
                status = self.run_with_font(content)
                self.assertEqual(status is not None, refused)
        # Outlines cut off, every other table whole: the face opens and sizes, but would
        # leave every text blank.
        self.assertEqual(self.run_with_font(glyphs_last(font)[:n // 3]), 1)


if __name__ == "__main__":
    unittest.main()
