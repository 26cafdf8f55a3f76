"""The files beside the executable (Config.cfg, rezuzavi.ttf, screenshots) in a directory of
any depth and any bytes: named whole, never a file whose name was cut short; and in one
deeper than the system can name, a clear failure that touches nothing."""

import os
import shutil
import unittest

from harness import FONT, Session, bmp_complete, children, config_lines, wait_until

# Not the defaults, so that the saved file shows it was read.
CONFIG = config_lines(players=2, show_fps=1, red=[10 * i for i in range(8)])
NAME_MAX = 255


def components(root, length):
    """Directory names that make root/... an absolute path of exactly length bytes, each
    name at most NAME_MAX bytes."""
    rest = length - len(os.fsencode(root))
    names = []
    while rest > 0:
        n = min(rest - 1, NAME_MAX)
        if rest - 1 - n == 1:
            n -= 1  # the next name would be empty
        names.append("x" * n)
        rest -= n + 1
    return names


def copy_into(directory, name, source):
    """Copies source to name in the directory open as fd directory, executable."""
    with open(source, "rb") as src, open(name, "wb", opener=lambda path, flags: os.open(
            path, flags, 0o755, dir_fd=directory)) as dst:
        shutil.copyfileobj(src, dst)


def box_text(s):
    """The text of the message box that the game shows: its xmessage's last argument."""
    for pid in children(s.game.pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")[:-1]
        except OSError:
            continue  # gone meanwhile
        if args and os.path.basename(args[0]) == b"xmessage":
            return args[-1].decode(errors="replace")
    return None


class DeepSession(Session):
    """A session whose game and font lie in the directory below its scratch directory that
    the names make, which names(scratch directory) gives."""

    def __init__(self, names):
        super().__init__(copy_font=False)
        self.root = self.dir
        self.dir = os.path.join(self.root, *names(self.root))
        os.makedirs(self.dir)
        self.exe = shutil.move(self.exe, self.path("kelvorn"))
        shutil.copy(FONT, self.path("rezuzavi.ttf"))

    def close(self):
        super().close()
        shutil.rmtree(self.root, ignore_errors=True)


class DeepDirectories(unittest.TestCase):
    def test_files_are_read_and_written_beside_the_executable(self):
        cases = {
            # Cut at 255 bytes, "<dir>/Config.cfg" would be "<dir>/Config".
            "248 bytes": lambda root: components(root, 248),
            # Past the 1023 bytes at which the library cuts the executable's path.
            "1500 bytes": lambda root: components(root, 1500),
            "non-ASCII": lambda root: ["Spielstände", "ĸelvørn"],
        }
        for name, names in cases.items():
            with self.subTest(name), DeepSession(names) as s:
                if name.endswith("bytes"):
                    self.assertEqual(len(os.fsencode(s.dir)), int(name.split()[0]))
                self.play_and_leave(s)

    def play_and_leave(self, s):
        s.write("Config.cfg", "\n".join(CONFIG) + "\n")
        s.write("Config", "not the configuration\n")
        cwd = os.path.join(s.root, "elsewhere")
        os.mkdir(cwd)
        s.start(cwd=cwd)
        # The configuration read: no message box before the menu.
        wait_until(lambda: s.visible("^xmessage$") or s.screen.game_area(),
                   "no window of the game", 60, s.assert_running)
        self.assertIsNone(s.visible("^xmessage$"), "the game did not find Config.cfg")
        s.wait_menu(screenshot=False)
        s.hold_until("F12", lambda: bmp_complete(s.path("screenshot0000.bmp")),
                     "no screenshot")
        s.menu_keys("Up", "Return")  # "Exit"
        self.assertEqual(s.wait_exit(30), 0)
        self.assertEqual(s.files(), ["Config", "Config.cfg", "kelvorn", "rezuzavi.ttf",
                                     "screenshot0000.bmp"])
        self.assertEqual(s.read("Config"), "not the configuration\n")
        self.assertEqual(s.config(), CONFIG)
        self.assertEqual(os.listdir(cwd), [])

    def test_deeper_than_the_system_names_the_game_fails_and_writes_nothing(self):
        with Session(config=CONFIG) as s:
            # The game started by a relative path, from a directory half-way down.
            top = os.path.join(s.dir, "top")
            os.mkdir(top)
            names = ["y" * NAME_MAX] * (4200 // (NAME_MAX + 1) + 1)
            middle = len(names) // 2
            fd = os.open(top, os.O_RDONLY)
            try:
                for n in names:
                    os.mkdir(n, dir_fd=fd)
                    fd, parent = os.open(n, os.O_RDONLY, dir_fd=fd), fd
                    os.close(parent)
                for name, source in (("kelvorn", s.exe), ("Config.cfg", s.path("Config.cfg")),
                                     ("rezuzavi.ttf", FONT)):
                    copy_into(fd, name, source)
                before = {f: os.stat(f, dir_fd=fd).st_mtime_ns for f in os.listdir(fd)}
                cwd = os.path.join(top, *names[:middle])
                s.exe = os.path.join(*names[middle:], "kelvorn")
                self.assertGreater(len(os.fsencode(os.path.join(cwd, s.exe))), 4096)
                s.start(cwd=cwd)
                # Neither the configuration nor the font can be named.
                s.window("^xmessage$")
                self.assertIn("configuration file", box_text(s))
                s.dismiss_message()
                s.window("^xmessage$")
                self.assertIn("Couldn't load the font file rezuzavi.ttf.", box_text(s))
                s.dismiss_message()
                self.assertEqual(s.wait_exit(30), 1)
                after = {f: os.stat(f, dir_fd=fd).st_mtime_ns for f in os.listdir(fd)}
                self.assertEqual(after, before)
            finally:
                os.close(fd)
            self.assertEqual(os.listdir(cwd), [names[middle]])
            self.assertEqual(s.files(), ["Config.cfg", "kelvorn", "rezuzavi.ttf", "top"])


if __name__ == "__main__":
    unittest.main()
