"""The whole program as a player meets it: the menus, a match, the settings they save."""

import time
import unittest

from harness import (DEFAULT_KEYS, GREY, WHITE, Bitmap, Session, config_lines,
                     selected_menu_item)

GFX_DIRECTX = 1146634563
RED = (255, 0, 0)


class FirstStart(unittest.TestCase):
    def test_defaults_then_exit_writes_them(self):
        with Session() as s:
            s.start()
            s.dismiss_message()
            shot = s.wait_menu()
            self.assertEqual((shot.width, shot.height), (800, 600))
            self.assertEqual(selected_menu_item(shot), 0)
            # The title above the list, the copyright line at the bottom right.
            self.assertGreater(shot.count(300, 0, 500, 49, WHITE, 0), 20)
            self.assertGreater(shot.count(600, 586, 799, 599, WHITE, 0), 20)

            s.menu_keys("Up", "Return")  # "Exit", the last item
            self.assertEqual(s.wait_exit(30), 0)
            lines = s.config()
            self.assertEqual(len(lines), 76)
            self.assertEqual(lines[0], "0030")
            self.assertEqual(lines[2], str(GFX_DIRECTX))
            self.assertEqual(lines[1:12], ["0", str(GFX_DIRECTX), "800", "600", "16", "0", "0",
                                           "0", "255", "255", "4"])
            for slot in range(8):
                values = lines[12 + 8 * slot:20 + 8 * slot]
                self.assertEqual(values[0], "3")
                self.assertTrue(all(0 <= int(v) <= 255 for v in values[1:4]))
                self.assertEqual(values[4:], [str(k) for k in DEFAULT_KEYS] + ["0"])

            # The next start finds the file: no message box, the same values written back.
            saved = s.read("Config.cfg")
            s.start()
            s.wait_menu()
            found = s.xdotool("search", "--name", "^xmessage$", check=False)
            self.assertEqual(found.stdout.strip(), "")
            s.menu_keys("Up", "Return")
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.read("Config.cfg"), saved)


# The status rows of three players at 800 x 600, each under the one before.
ROWS = (555, 570, 585)
COUNTDOWN = 7.2


def living_rows(shot):
    """The rows whose "Player n: " label shows in white at x 10."""
    return tuple(row for row in ROWS if shot.count(10, row, 90, row + 7, WHITE, 0) > 20)


class Match(unittest.TestCase):
    def test_three_computers_play_and_the_menu_returns_on_multiplayer(self):
        config = config_lines(players=3, computer=[1] * 8)
        with Session(config=config) as s:
            s.start()
            s.wait_menu()
            s.menu_keys("Down", "Return")
            time.sleep(COUNTDOWN)
            shot = Bitmap(s.hold_until_file("F12", "screenshot0000.bmp"))
            # Computer players head for the same food and may cross each other's bodies
            # early: a vorlek that died has no row. Play again until all three live.
            for _ in range(4):
                if living_rows(shot) == ROWS:
                    break
                s.hold("Escape", 0.3)
                s.menu_keys("Return")
                time.sleep(COUNTDOWN)
                shot = s.screenshot()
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

            s.hold("Escape", 0.3)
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
                "Up", "Up", "Return",  # GFX
                "Return", "Return",  # antialiasing 2x
                "Down", "Down", "Down", "Return",  # show the frame rate
                "Down", "Down", "Return",  # Back: the options menu opens on "GFX"
                "Down", "Down", "Return",  # Game: the game menu opens on "Players"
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
                        "Down", "Down", "Return",  # Back: the main menu opens on "Exit"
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
            shot = s.wait_menu()
            # The frame rate at the top right, from the first menu on.
            self.assertGreater(shot.count(600, 5, 790, 30, WHITE, 0), 20)
            s.menu_keys("Up", "Return")
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.read("Config.cfg"), saved)


if __name__ == "__main__":
    unittest.main()
