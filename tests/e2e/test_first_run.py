"""The game's first run, from a start without a configuration file: one message box, the
defaults, and an intro that ignores Escape until its credits page has faded in, about a
minute. Everything that needs a first run is checked in this one session: the intro, the
first menu, the saves that meet a directory in the file's way and the defaults written
once it is gone, and a second start that reads them back without a message."""

import os
import unittest

from harness import BLACK, DEFAULT_KEYS, WHITE, Session, selected_menu_item

GFX_DIRECTX = 1146634563
RED = (255, 0, 0)
BLUE = (0, 0, 255)


def face_band(shot, top, height=16):
    """The screen rows of a band of the credits face, which fills the screen at the end."""
    return (top * shot.height // 512 - 2, (top + height) * shot.height // 512 + 2)


def credits_lines(shot):
    """The number of pixels of the first (red) and last (blue) credits lines, and of
    white, on a picture of the credits page."""
    red_top, red_bottom = face_band(shot, 184)
    blue_top, blue_bottom = face_band(shot, 312)
    w = shot.width - 1
    return (shot.count(0, red_top, w, red_bottom, RED),
            shot.count(0, blue_top, w, blue_bottom, BLUE),
            shot.count(0, 0, w, shot.height - 1, WHITE))


def share(shot, colour):
    return shot.count(0, 0, shot.width - 1, shot.height - 1, colour, 0) / (
        shot.width * shot.height)


# The intro's phases as its pictures show them, in their order.
def worm(shot):
    """The wandering line on black, with the white line of text below."""
    return share(shot, WHITE) > 30 / (800 * 600) and share(shot, BLACK) > 0.9


def countdown_wipe(shot):
    return share(shot, WHITE) > 0.5


def demos(shot):
    return share(shot, BLACK) > 0.5


def corners(shot):
    w, h = shot.width - 3, shot.height - 3
    return [shot.pixel(x, y) for x, y in ((2, 2), (w, 2), (2, h), (w, h))]


def last_face(shot):
    """The cube in its last pose, its face filling the screen (its corners white)."""
    return corners(shot) == [WHITE] * 4


def credits_page(shot):
    red, blue, _ = credits_lines(shot)
    return red > 100 and blue > 100


class FirstRun(unittest.TestCase):
    def test_intro_menus_saves_and_a_second_start(self):
        with Session() as s:
            s.start()
            s.dismiss_message()
            s.game_shown()

            # Escape in the worm phase, the countdown wipe and the demos changes nothing.
            for phase in (worm, countdown_wipe, demos):
                s.wait_picture(phase, phase.__name__)
                s.press_for_frames("Escape")

            # The last face fills the screen and the title has gone: still no credits, and
            # Escape is still ignored.
            before = s.wait_picture(last_face, "the cube's last pose")
            self.assertIsNone(selected_menu_item(before))
            red, blue, white = credits_lines(before)
            self.assertEqual((red, blue), (0, 0))
            self.assertGreater(white, before.width * before.height // 2)
            s.press_for_frames("Escape")

            page = s.wait_picture(credits_page, "the credits page")
            self.assertEqual((page.width, page.height), (800, 600))
            red, blue, white = credits_lines(page)
            self.assertGreater(white, page.width * page.height * 9 // 10)
            # The page reaches the screen's edges: the cube has grown to fill it.
            self.assertEqual(corners(page), [WHITE] * 4)

            # The first run is over once the page has faded in: Escape now leads to the
            # menu.
            s.hold_until("Escape", s.showing_menu, "the menu after the credits")
            shot = s.screenshot(keep=False)
            self.assertEqual((shot.width, shot.height), (800, 600))
            self.assertEqual(selected_menu_item(shot), 0)
            # The title above the list, the copyright line at the bottom right.
            self.assertGreater(shot.count(300, 0, 500, 49, WHITE, 0), 20)
            self.assertGreater(shot.count(600, 586, 799, 599, WHITE, 0), 20)

            # The menus save on every return: a directory in the file's way stays, and no
            # file is left beside it.
            os.mkdir(s.path("Config.cfg"))
            s.menu_keys("Down", "Return")  # "Multiplayer"
            self.assertTrue(os.path.isdir(s.path("Config.cfg")))
            self.assertNotIn("Config.cfg.new", s.files())
            s.hold_until("Escape", s.showing_menu, "the menu after the match")
            os.rmdir(s.path("Config.cfg"))

            s.menu_keys("Down", "Down", "Return")  # "Exit"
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


if __name__ == "__main__":
    unittest.main()
