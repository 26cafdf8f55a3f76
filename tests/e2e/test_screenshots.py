"""F12 screenshots of the real program: names, gaps, and never overwriting a file."""

import os
import tempfile
import unittest

from harness import Session, config_lines


class Screenshots(unittest.TestCase):
    def test_taken_names_are_skipped_and_never_overwritten(self):
        with Session(config=config_lines()) as s:
            kept = {"screenshot000%d.bmp" % n: b"picture %d" % n for n in range(5)}
            kept["screenshot0006.bmp"] = b"not a picture at all"
            for name, data in kept.items():
                with open(s.path(name), "wb") as f:
                    f.write(data)

            # Started from elsewhere: the files still go beside the executable.
            with tempfile.TemporaryDirectory() as cwd:
                s.start(cwd=cwd)
                s.wait_menu()
                first = s.screenshot()
                second = s.screenshot()
                self.assertEqual(os.listdir(cwd), [])

            self.assertIn("screenshot0005.bmp", s.files())
            self.assertIn("screenshot0007.bmp", s.files())
            for shot in (first, second):
                self.assertEqual((shot.width, shot.height), (800, 600))
            for name, data in kept.items():
                with open(s.path(name), "rb") as f:
                    self.assertEqual(f.read(), data, name)

    def test_after_9999_comes_10000(self):
        with Session(config=config_lines()) as s:
            for n in range(10000):
                open(s.path("screenshot%04d.bmp" % n), "wb").close()
            s.start()
            s.wait_menu()
            s.screenshot()
            self.assertIn("screenshot10000.bmp", s.files())
            self.assertEqual(os.path.getsize(s.path("screenshot9999.bmp")), 0)


if __name__ == "__main__":
    unittest.main()
