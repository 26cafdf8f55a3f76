"""A steering key that the key buffer never sees: Shift, captured in the players menu and
steering a vorlek in a match, all with real key presses."""

import math
import unittest

from harness import GREY, Session, config_lines

KEY_LSHIFT = 115
MAGENTA = (255, 0, 255)
# One player at 800 x 600: the field above one status row and a 5-pixel margin.
FIELD_W, FIELD_H = 800, 600 - 15 - 5
# Twice a disc's radius: a pixel this far inside the field lies in whole discs only.
EDGE = 10

TO_LEFT_KEY = ("Down", "Down", "Return",  # Options; it opens on "Game"
               "Return",  # Game: the game menu opens on "Players"
               "Return",  # Players
               "Down", "Down", "Down", "Down", "Down", "Return")  # Key for steering left
PLAYERS_TO_MATCH = ("Down", "Down", "Down", "Return",  # Back: the game menu opens on 0
                    "Down", "Return",  # Back: the options menu opens on "SFX"
                    "Down", "Down", "Return",  # Back: the main menu opens on "Exit"
                    "Up", "Up", "Return")  # Multiplayer


def like(pixel, colour):
    """Equal but for the rounding of a 16-bit picture."""
    return all(abs(a - b) <= 8 for a, b in zip(pixel, colour))


def body(shot):
    """The vorlek's body as points on the plane: every second pixel of its colour that lies
    deep inside its band of discs (the edge arrows and labels in its colour are too thin to
    hold any), unwrapped across the field's edges around the first of them. None but in a
    match or its countdown, whose grey status area the menus lack. Quick, since the game
    runs on while it looks.

    A disc is drawn where its point lies and cut off at the field's edges, never drawn again
    across them, so within EDGE pixels of an edge the band is cut on one side: a body
    running along an edge would seem to bend there. Only pixels that every disc covering
    them covers whole are taken."""
    if not like(shot.pixel(5, 598), GREY):
        return []
    on = set()
    for y in range(0, FIELD_H, 2):
        for x in range(0, FIELD_W, 2):
            if like(shot.pixel(x, y), MAGENTA):
                on.add((x, y))
    deep = [(x, y) for x, y in on
            if EDGE <= x < FIELD_W - EDGE and EDGE <= y < FIELD_H - EDGE
            and all((x + dx, y + dy) in on for dx in (-2, 0, 2) for dy in (-2, 0, 2))]
    if not deep:
        return []
    ox, oy = deep[0]
    return [(ox + (x - ox + FIELD_W // 2) % FIELD_W - FIELD_W // 2,
             oy + (y - oy + FIELD_H // 2) % FIELD_H - FIELD_H // 2) for x, y in deep]


def axis(points):
    """The centre and the unit direction of the line that fits the points best."""
    n = len(points)
    cx = sum(x for x, _ in points) / n
    cy = sum(y for _, y in points) / n
    sxx = sum((x - cx) ** 2 for x, _ in points)
    syy = sum((y - cy) ** 2 for _, y in points)
    sxy = sum((x - cx) * (y - cy) for x, y in points)
    a = 0.5 * math.atan2(2 * sxy, sxx - syy)
    return (cx, cy), (math.cos(a), math.sin(a))


def near(points, centre):
    """The points moved across the field's edges to lie nearest centre."""
    cx, cy = centre
    return [(x - FIELD_W * round((x - cx) / FIELD_W), y - FIELD_H * round((y - cy) / FIELD_H))
            for x, y in points]


def along(points, centre, u):
    return [(x - centre[0]) * u[0] + (y - centre[1]) * u[1] for x, y in points]


def leftward(points, centre, u):
    """Offsets to the left of the line as a player sees it on the screen (y grows down)."""
    return [(x - centre[0]) * u[1] - (y - centre[1]) * u[0] for x, y in points]


def moved(before, after):
    if not before or not after:
        return 0
    (bx, by), _ = axis(before)
    (ax, ay), _ = axis(near(after, (bx, by)))
    return math.hypot(ax - bx, ay - by)


class SteeringKeys(unittest.TestCase):
    def moved_on(self, s, before):
        """The body in the first screenshot that shows it moved on from before: the
        countdown holds it still."""
        for _ in range(100):
            after = body(s.screenshot())
            if moved(before, after) > 1:
                return after
            before = after
        self.fail("the vorlek did not move")

    def test_a_captured_shift_steers_left_in_a_match(self):
        config = config_lines(players=1, computer=[0] * 8, color_method=[0] * 8,
                              red=[255] * 8, green=[0] * 8, blue=[255] * 8)
        with Session(config=config) as s:
            s.start()
            s.wait_menu()
            s.menu_keys(*TO_LEFT_KEY, "Shift_L", *PLAYERS_TO_MATCH)

            # Moving straight in the match, on a line fitted to two pictures of the body,
            # which can hide under the status rows at an edge: a whole one has some 250
            # points. Which way it goes: its head leads.
            first = self.moved_on(s, body(s.screenshot()))
            for _ in range(50):
                straight = self.moved_on(s, first)
                if len(first) + len(straight) > 300:
                    break
                first = straight
            else:
                self.fail("the vorlek stayed out of sight")
            first = near(first, axis(straight)[0])
            centre, u = axis(first + straight)
            self.assertLess(max(abs(d) for d in leftward(first + straight, centre, u)), 6)
            was = along(first, centre, u)
            now = along(straight, centre, u)
            lead = (max(now) - max(was)) + (min(now) - min(was))
            self.assertGreater(abs(lead), 1)
            if lead < 0:
                u = (-u[0], -u[1])

            # Shift held: the body curls off that line to the left, on a circle 40 pixels
            # across, never to the right.
            s.xdotool("keydown", "Shift_L")
            try:
                for _ in range(50):
                    turned = near(body(s.screenshot()), centre)
                    self.assertTrue(turned, "the vorlek left the field")
                    offsets = leftward(turned, centre, u)
                    if max(offsets) > 20:
                        break
                else:
                    self.fail("the vorlek did not turn")
            finally:
                s.xdotool("keyup", "Shift_L")
            self.assertLess(-min(offsets), 8)

            s.wait_menu()
            s.menu_keys("Down", "Down", "Return")  # from "Multiplayer" to "Exit"
            self.assertEqual(s.wait_exit(30), 0)
            self.assertEqual(s.config()[12:20],
                             ["0", "255", "0", "255", str(KEY_LSHIFT), "83", "84", "0"])


if __name__ == "__main__":
    unittest.main()
