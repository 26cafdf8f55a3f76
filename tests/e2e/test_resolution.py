"""The graphics menu's resolution item on a real X server.

Xvfb offers no mode switching: the full-screen driver lists the screen's one size at 8,
15, 16, 24 and 32 bits per pixel, so the item cycles through the four depths of at least
15 bits at that size.
"""

import unittest

from harness import Session, config_lines, menu_item_box, selected_menu_item


def driver_id(name):
    a, b, c, d = (ord(ch) for ch in name)
    return (a << 24) | (b << 16) | (c << 8) | d


# The grey of the item boxes as each depth stores it.
BOX_GREY = {15: (132, 132, 132), 16: (132, 130, 132), 24: (128, 128, 128), 32: (128, 128, 128)}

TO_RESOLUTION = ("Down", "Down", "Return",  # Options; it opens on "Game"
                 "Up", "Up", "Return",  # GFX
                 "Down")  # Resolution
GRAPHICS_TO_EXIT = ("Down", "Down", "Down", "Down", "Return",  # Back: options opens on "GFX"
                    "Up", "Return",  # Back: the main menu opens on "Exit"
                    "Return")


class Resolution(unittest.TestCase):
    def assert_graphics_menu(self, shot, size, depth):
        self.assertEqual((shot.width, shot.height), size)
        # Drawn for the new size, the resolution item still selected.
        self.assertEqual(selected_menu_item(shot), 1)
        x1, y1, _, _ = menu_item_box(shot.width, shot.height, 0)
        self.assertEqual(shot.pixel(x1 + 5, y1 + 5), BOX_GREY[depth])

    def test_cycles_through_the_modes_the_server_offers(self):
        with Session(config=config_lines(width=800, height=600, depth=16, mode_index=0),
                     screen="1024x768x24") as s:
            s.start()
            s.wait_menu()
            s.menu_keys(*TO_RESOLUTION)
            self.assert_graphics_menu(s.screenshot(), (800, 600), 16)
            # Entry 0 is the 8-bit one, passed over after the wrap.
            for depth in (15, 16, 24, 32, 15):
                with self.subTest(depth=depth):
                    s.menu_keys("Return")
                    self.assert_graphics_menu(s.screenshot(), (1024, 768), depth)

            s.menu_keys(*GRAPHICS_TO_EXIT)
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.config()[3:7], ["1024", "768", "15", "1"])

            # The next start sets the saved mode.
            s.start()
            shot = s.wait_menu()
            self.assertEqual((shot.width, shot.height), (1024, 768))
            x1, y1, _, _ = menu_item_box(1024, 768, 0)
            self.assertEqual(shot.pixel(x1 + 5, y1 + 5), BOX_GREY[15])

    def test_a_position_beyond_the_list_starts_the_walk_afresh(self):
        with Session(config=config_lines(mode_index=12)) as s:
            s.start()
            s.wait_menu()
            s.menu_keys(*TO_RESOLUTION)
            self.assert_graphics_menu(s.screenshot(), (800, 600), 16)
            # One Enter reaches the list's first qualifying entry, 15 bits at entry 1.
            s.menu_keys("Return")
            self.assert_graphics_menu(s.screenshot(), (1024, 768), 15)
            s.menu_keys(*GRAPHICS_TO_EXIT)
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.config()[3:7], ["1024", "768", "15", "1"])

    def test_a_driver_without_a_mode_list_keeps_its_mode(self):
        windowed = driver_id("XWIN")
        with Session(config=config_lines(card=windowed, mode_index=2)) as s:
            s.start()
            s.wait_menu()
            s.menu_keys(*TO_RESOLUTION, "Return", "Return")
            self.assert_graphics_menu(s.screenshot(), (800, 600), 16)
            s.menu_keys(*GRAPHICS_TO_EXIT)
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.config()[2:7], [str(windowed), "800", "600", "16", "2"])


if __name__ == "__main__":
    unittest.main()
