"""Start-up failures of the real program: no display, no usable font."""

import os
import unittest

from harness import Session, config_lines

FONT_MESSAGE = "Couldn't load the font file"
MODE_MESSAGE = "Couldn't set the graphics mode. The game will exit now."


class StartupFailures(unittest.TestCase):
    def test_without_a_display_the_game_says_so_and_fails(self):
        with Session(config=config_lines()) as s:
            s.start_without_display()
            self.assertEqual(s.wait_exit(30), 1)
            self.assertIn(MODE_MESSAGE, s.output())
            self.assertNotIn("Config.cfg.new", s.files())

    def test_without_a_display_or_configuration_both_messages_show(self):
        with Session() as s:
            s.start_without_display()
            self.assertEqual(s.wait_exit(30), 1)
            out = s.output()
            self.assertIn("Error! Couldn't find the configuration file!\n Configuration will "
                          "be set to default.", out)
            self.assertLess(out.index("configuration file"), out.index(MODE_MESSAGE))
            self.assertNotIn("Config.cfg", s.files())

    def test_an_unusable_font_ends_with_one_message(self):
        with open(os.environ["KELVORN_FONT"], "rb") as f:
            font = f.read()
        cases = {
            "missing": None,
            "empty": b"",
            "not a font": b"this is not a font\n" * 100,
            "truncated": font[:1000],
        }
        for name, content in cases.items():
            with self.subTest(name), Session(config=config_lines(), copy_font=False) as s:
                if content is not None:
                    with open(s.path("rezuzavi.ttf"), "wb") as f:
                        f.write(content)
                before = s.files()
                s.start()
                s.dismiss_message()
                self.assertEqual(s.wait_exit(30), 1)
                self.assertEqual(s.files(), before)


if __name__ == "__main__":
    unittest.main()
