"""The main window's state under wine: written to %APPDATA%\\br.com.quillora.desktop\\
.window-state.json at the end and applied at the next start; a record off every monitor
and a damaged file are not applied."""

import json
import os
import unittest

import wine_world
from wine_world import WineTestCase, wait_until, world

FIRST_SIZE = (1280, 820)
ASPECTS = {"width", "height", "x", "y", "maximized", "visible", "decorated", "fullscreen"}


def state_path():
    return wine_world.appdata(world.APP_ID, ".window-state.json")


def read_state():
    with open(state_path()) as f:
        return json.load(f)


def client(window):
    g = world.geometry(window)
    return g["x"], g["y"], g["width"], g["height"]


def settled(window, check, what):
    return wait_until(lambda: check(window), 10, what, interval=0.2)


class WindowStateTest(WineTestCase):
    def test_size_position_and_maximised_come_back(self):
        program, window = self.start_and_wait()
        settled(window, lambda w: client(w)[2:] == FIRST_SIZE, "the first size")
        world.move_resize(window, 150, 120, 1100, 700)
        settled(window, lambda w: client(w)[2:] == (1100, 700), "the new size")
        before = client(window)
        self.close_and_check(program, window)
        record = read_state()["principal"]
        self.assertEqual(set(record), ASPECTS)
        self.assertIs(record["maximized"], False)

        program, window = self.start_and_wait()
        settled(window, lambda w: abs(client(w)[0] - before[0]) <= 2 and abs(client(w)[1] - before[1]) <= 2
                and client(w)[2:] == before[2:], "the remembered geometry %r" % (before,))
        world.maximize(window)
        settled(window, lambda w: "MAXIMIZED_VERT" in world.wm_state(w), "maximised")
        self.close_and_check(program, window)
        self.assertIs(read_state()["principal"]["maximized"], True)

        program, window = self.start_and_wait()
        settled(window, lambda w: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= world.wm_state(w), "maximised again")
        world.unmaximize(window)
        # Out of maximised, the window goes back to the size it had before.
        settled(window, lambda w: client(w)[2:] == before[2:], "the size before maximising")
        self.close_and_check(program, window)

    def test_records_that_are_not_applied(self):
        good = {"width": 1000, "height": 700, "x": 100, "y": 80, "maximized": False, "visible": True,
                "decorated": True, "fullscreen": False}
        screen_width, screen_height = world.screen_size()
        rows = [  # (name, file content, the window opens at the first size)
            ("off every monitor, right", json.dumps({"principal": dict(good, x=5000, y=4000)}).encode(), False),
            ("off every monitor, left", json.dumps({"principal": dict(good, x=-3000, y=-2500)}).encode(), False),
            ("cut short", json.dumps({"principal": good}).encode()[:40], True),
            ("binary", bytes(range(256)) * 4, True),
            ("wrong types", json.dumps({"principal": dict(good, width="grande")}).encode(), True),
        ]
        for name, content, first_size in rows:
            with self.subTest(name):
                world.stop_programs()
                os.makedirs(os.path.dirname(state_path()), exist_ok=True)
                with open(state_path(), "wb") as f:
                    f.write(content)
                program, window = self.start_and_wait()
                size = FIRST_SIZE if first_size else (good["width"], good["height"])
                settled(window, lambda w: client(w)[2:] == size, "%dx%d" % size)
                x, y, width, height = client(window)
                # On a monitor, whatever the record said.
                self.assertTrue(0 <= x and x + width <= screen_width and 0 <= y and y + height <= screen_height,
                                client(window))
                self.close_and_check(program, window)
                self.assertEqual(set(read_state()["principal"]), ASPECTS)


if __name__ == "__main__":
    unittest.main()
