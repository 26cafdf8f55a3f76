"""F12 screenshots of the real program: names, gaps, and never overwriting a file."""

import os
import tempfile
import unittest

from harness import Bitmap, Session, config_lines


class Screenshots(unittest.TestCase):
    def test_taken_names_are_skipped_and_never_overwritten(self):
        with Session(config=config_lines()) as s:
            kept = {}
            for n in (0, 1, 2, 3, 4):
                kept["screenshot000%d.bmp" % n] = b"picture %d" % n
            kept["screenshot0006.bmp"] = b"not a picture at all"
            for name, data in kept.items():
                with open(s.path(name), "wb") as f:
                    f.write(data)

            # Started from elsewhere: the files still go beside the executable.
            with tempfile.TemporaryDirectory() as cwd:
                s.start(cwd=cwd)
                s.window("kelvorn")
                s.hold_until_file("F12", "screenshot0005.bmp")
                s.hold_until_file("F12", "screenshot0007.bmp")
                self.assertEqual(os.listdir(cwd), [])

            for name, data in kept.items():
                with open(s.path(name), "rb") as f:
                    self.assertEqual(f.read(), data, name)
            for name in ("screenshot0005.bmp", "screenshot0007.bmp"):
                shot = Bitmap(s.path(name))
                self.assertEqual((shot.width, shot.height), (800, 600))

    def test_after_9999_comes_10000(self):
        with Session(config=config_lines()) as s:
            for n in range(10000):
                open(s.path("screenshot%04d.bmp" % n), "wb").close()
            s.start()
            s.window("kelvorn")
            s.hold_until_file("F12", "screenshot10000.bmp")
            self.assertEqual(os.path.getsize(s.path("screenshot9999.bmp")), 0)


if __name__ == "__main__":
    unittest.main()
