"""The start-up sequence of the real program: a first run must reach the credits page,
a later run leaves it with Escape at once."""

import time
import unittest

from harness import BLACK, WHITE, Session, config_lines, selected_menu_item

RED = (255, 0, 0)
BLUE = (0, 0, 255)

# From the window's appearance: the font loading, the match set-up and the intro's
# one-second rest come first, then the credits page has fully faded in at about 58.9 s.
CREDITS_SHOWN = 60.0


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


def wait_game_window(s, timeout=30):
    """Waits for the game's window (which a full-screen mode keeps unmapped behind its
    own); the graphics mode is set then."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if s.xdotool("search", "--name", "^kelvorn$", check=False).stdout.split():
            return
        s.assert_running()
        time.sleep(0.05)
    raise TimeoutError("no game window")


def menu_within(s, seconds):
    """Presses Escape until a screenshot shows the main menu, for at most that long."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        s.hold("Escape", 0.2)
        if selected_menu_item(s.screenshot(keep=False, timeout=5)) is not None:
            return True
    return False


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


class FirstRun(unittest.TestCase):
    def test_escape_is_ignored_until_the_credits_page_has_faded_in(self):
        with Session() as s:
            s.start()
            s.dismiss_message()
            wait_game_window(s)
            shown = time.time()

            # Escape in the worm phase, the countdown wipe and the demos changes nothing.
            for at in (4, 12, 20):
                sleep_until(shown + at)
                s.hold("Escape", 0.3)

            # Five seconds before the page: the title still stands on the last face.
            sleep_until(shown + CREDITS_SHOWN - 5)
            before = s.screenshot()
            self.assertIsNone(selected_menu_item(before))
            red, blue, white = credits_lines(before)
            self.assertEqual((red, blue), (0, 0))
            self.assertGreater(white, before.width * before.height // 2)

            sleep_until(shown + CREDITS_SHOWN + 2)
            page = s.screenshot()
            self.assertEqual((page.width, page.height), (800, 600))
            red, blue, white = credits_lines(page)
            self.assertGreater(red, 100)
            self.assertGreater(blue, 100)
            self.assertGreater(white, page.width * page.height * 9 // 10)
            # The page reaches the screen's edges: the cube has grown to fill it.
            for x, y in ((2, 2), (797, 2), (2, 597), (797, 597)):
                self.assertEqual(page.pixel(x, y), (255, 255, 255))

            # The first run is over: Escape now leads to the menu.
            self.assertTrue(menu_within(s, 10))


class LaterRun(unittest.TestCase):
    def test_escape_leaves_the_intro_at_once(self):
        with Session(config=config_lines()) as s:
            s.start()
            wait_game_window(s)
            shown = time.time()

            # The worm wanders on black with its line of text below.
            sleep_until(shown + 4)
            worm = s.screenshot(keep=False)
            self.assertIsNone(selected_menu_item(worm))
            self.assertGreater(worm.count(0, 0, 799, 599, BLACK, 0), 800 * 600 * 9 // 10)
            self.assertGreater(worm.count(0, 0, 799, 599, WHITE, 0), 30)

            s.xdotool("keydown", "Escape")
            try:
                pressed = time.time()
                time.sleep(0.3)  # so that F12 cannot meet the intro's last frame
                menu = s.screenshot(keep=False, timeout=5)
                self.assertIsNotNone(selected_menu_item(menu))
                self.assertLess(time.time() - pressed, 3)
            finally:
                s.xdotool("keyup", "Escape")


if __name__ == "__main__":
    unittest.main()
