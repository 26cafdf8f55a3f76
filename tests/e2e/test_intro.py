"""The start-up sequence of a run that is not the first: Escape leaves it at once. The
first run, which must reach the credits page, is in test_first_run."""

import unittest

from harness import BLACK, WHITE, Session, config_lines, selected_menu_item


class LaterRun(unittest.TestCase):
    def test_escape_leaves_the_intro_at_once(self):
        with Session(config=config_lines()) as s:
            s.start()
            s.game_shown()

            # The worm wanders on black with its line of text below.
            worm = s.wait_picture(lambda p: p.count(0, 0, 799, 599, WHITE, 0) > 30,
                                  "the line below the worm")
            self.assertIsNone(selected_menu_item(worm))
            self.assertGreater(worm.count(0, 0, 799, 599, BLACK, 0), 800 * 600 * 9 // 10)

            # The frame in progress is the intro's last: two frames after the game has read
            # the press, the menu is on the screen.
            s.after(lambda: s.xdotool("keydown", "Escape"))
            try:
                self.assertIsNotNone(selected_menu_item(s.picture()))
            finally:
                s.after(lambda: s.xdotool("keyup", "Escape"))


if __name__ == "__main__":
    unittest.main()
