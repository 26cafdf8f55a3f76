"""The whole program as a player meets it: the menus, a match, the settings they save.
The first start, without a configuration file, is in test_first_run."""

import unittest

from harness import GREY, WHITE, Session, config_lines, selected_menu_item

RED = (255, 0, 0)


# The status rows of three players at 800 x 600, each under the one before.
ROWS = (555, 570, 585)


def living_rows(shot):
    """The rows whose "Player n: " label shows in white at x 10."""
    return tuple(row for row in ROWS if shot.count(10, row, 90, row + 7, WHITE, 0) > 20)


def grown(shot):
    """Every row's bar reaches x 104: the match has begun (the countdown's vorleks have
    length 0) and no vorlek has shrunk to almost nothing."""
    return living_rows(shot) == ROWS and all(
        shot.count(104, row + 5, 104, row + 5, RED) for row in ROWS)


def match_screenshot(s):
    """A screenshot of the match once every vorlek has grown, or None when one has died
    first."""
    seen = s.wait_picture(lambda p: grown(p) or living_rows(p) != ROWS, "the match")
    if not grown(seen):
        return None
    shot = s.screenshot()
    return shot if grown(shot) else None


class Match(unittest.TestCase):
    def test_three_computers_play_and_the_menu_returns_on_multiplayer(self):
        config = config_lines(players=3, computer=[1] * 8)
        with Session(config=config) as s:
            s.start()
            s.wait_menu()
            s.menu_keys("Down", "Return")
            shot = match_screenshot(s)
            # Computer players head for the same food and may cross each other's bodies
            # early: a vorlek that died has no row. Play again until all three live.
            for _ in range(4):
                if shot is not None:
                    break
                s.hold_until("Escape", s.showing_menu, "the menu after the match")
                s.menu_keys("Return")
                shot = match_screenshot(s)
            self.assertIsNotNone(shot, "no match in which all three lived")
            self.assertEqual(living_rows(shot), ROWS)

            # The grey status area: 3 rows of 15 pixels and 5 more, across the width.
            top = 600 - 3 * 15 - 5
            self.assertEqual(shot.count(0, top, 799, top + 4, GREY), 800 * 5)
            self.assertLess(shot.count(0, top - 1, 799, top - 1, GREY), 800)
            for row in ROWS:
                with self.subTest(row=row):
                    # A red bar from x 100, no text between the rows.
                    self.assertEqual(shot.count(100, row, 104, row + 10, RED), 5 * 11)
                    self.assertEqual(shot.count(10, row + 8, 90, row + 14, WHITE, 0), 0)

            s.hold_until("Escape", s.showing_menu, "the menu after the match")
            back = s.screenshot()
            self.assertEqual(selected_menu_item(back), 1)

            s.menu_keys("Down", "Down", "Return")
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.config()[11], "3")


class Settings(unittest.TestCase):
    def test_settings_made_in_the_menus_are_saved_and_read_again(self):
        config = config_lines(color_method=[3] * 8)
        with Session(config=config) as s:
            s.start()
            s.wait_menu()
            s.menu_keys(
                "Down", "Down", "Return",  # Options; the options menu opens on "Game"
                "Return",  # Game: the game menu opens on "Players"
                "Return",  # Players
                "Return",  # five players
                "Down", "Down", "Down", "Return", "Return",  # method: RGB, then predefined
                "Down", "Return", "Return", "Return",  # predefined colour 4: (0, 127, 0)
                "Down", "Return", "a")  # the left key of player 1
            players_menu = s.screenshot()
            # Four items of the list scrolled by: the key item's box selected, the swatch
            # in the colour item's box above it.
            self.assertGreater(players_menu.count(560, 50, 590, 550, (0, 127, 0), 4), 500)

            s.menu_keys("Down", "Down", "Down", "Return",  # Back: the game menu opens on 0
                        "Down", "Return",  # Back: the options menu opens on "SFX"
                        "Up", "Return",  # GFX
                        "Down", "Down", "Down", "Return",  # show the frame rate
                        "Up", "Up", "Up")
            s.filtered = True
            s.menu_keys("Return", "Return",  # antialiasing 2x
                        "Down", "Down", "Down", "Down", "Down", "Return",  # Back: the options
                        # menu opens on "GFX"
                        "Down", "Down", "Down", "Return",  # Back: the main menu opens on "Exit"
                        "Return")
            self.assertEqual(s.wait_exit(30), 0)
            lines = s.config()
            self.assertEqual(lines[1], "2")  # antialias level
            self.assertEqual(lines[7], "1")  # show the frame rate
            self.assertEqual(lines[11], "5")  # players
            self.assertEqual(lines[12:17], ["1", "0", "127", "0", "1"])  # slot 1, key A
            self.assertEqual(lines[20], "3")  # slot 2 untouched

            saved = s.read("Config.cfg")
            s.start()
            s.wait_menu(screenshot=False)
            s.menu_keys("Up")  # "Exit"
            shot = s.screenshot()
            # The frame rate at the top right, from the first menu on.
            self.assertGreater(shot.count(600, 5, 790, 30, WHITE, 0), 20)
            s.leave_with("Return")
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.read("Config.cfg"), saved)


if __name__ == "__main__":
    unittest.main()
