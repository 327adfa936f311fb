"""Window-state files that no run of the program wrote: the program starts with a window it
can show and writes a good file at exit."""

import json
import os
import unittest

import world

RECORD_KEYS = {"width", "height", "x", "y", "maximized", "visible", "decorated", "fullscreen"}
MIN_WIDTH, MIN_HEIGHT = 900, 600


def record(**members):
    plain = {"width": 1000, "height": 700, "x": 100, "y": 80, "maximized": False,
             "visible": True, "decorated": True, "fullscreen": False}
    plain.update(members)
    return plain


def principal(**members):
    return json.dumps({"principal": record(**members)}).encode()


class HostileStateFileTest(world.WorldTestCase):
    def rows(self):
        junk = os.urandom(10 << 20)
        return [
            ("huge sizes", principal(width=10 ** 12, height=2 ** 63)),
            ("sizes just above int", principal(width=2 ** 31, height=2 ** 31 + 5)),
            ("negative sizes", principal(width=-1280, height=-820)),
            ("zero sizes", principal(width=0, height=0)),
            ("tiny sizes", principal(width=1, height=1)),
            ("sizes larger than the screen", principal(width=30000, height=20000)),
            ("fractional sizes and place", principal(width=1000.5, height=700.25, x=10.5, y=1e300)),
            ("text for numbers", principal(width="1280", height="820", x="0", y="0")),
            ("null and lists", principal(width=None, height=[820], x={}, y=True)),
            ("far away", principal(x=-10 ** 6, y=10 ** 6)),
            ("beyond any coordinate", principal(x=-2 ** 62, y=2 ** 62)),
            ("flags that are not booleans", principal(maximized="sim", fullscreen=1, decorated=None)),
            ("deep nesting", b'{"principal":' + b"[" * 100000 + b"]" * 100000 + b"}"),
            ("deep nesting, unclosed", b'{"principal":' + b'{"a":' * 100000),
            ("10 MB of junk", junk),
            ("10 MB of junk after a good record", principal() + junk),
            ("invalid UTF-8", b'{"principal":' + principal()[13:-1] + b', "r\xff\xfe": 1}'),
            ("invalid UTF-8 label", b'{"princ\xc3\x28ipal": ' + json.dumps(record()).encode() + b"}"),
            ("a byte order mark", b"\xef\xbb\xbf" + principal()),
            ("NUL bytes", b"\0" * 4096),
            ("a label of one megabyte", json.dumps({"x" * (1 << 20): record(),
                                                   "principal": record(width=1100)}).encode()),
            ("not an object", b"[" + principal() + b"]"),
            ("the record twice", b'{"principal":' + json.dumps(record(width=50000)).encode()
             + b',"principal":' + json.dumps(record(width=-3)).encode() + b"}"),
        ]

    def test_any_file_gives_a_window_that_fits_and_a_good_file_at_exit(self):
        screen_width, screen_height = world.screen_size()
        for name, content in self.rows():
            with self.subTest(name):
                world.stop_programs()
                world.clear_program_state()
                os.makedirs(world.config_dir(), exist_ok=True)
                with open(world.window_state_path(), "wb") as f:
                    f.write(content)
                program, window = self.start_and_wait()
                world.wait_painted(window)
                size = world.geometry(window)
                self.assertGreaterEqual(size["width"], MIN_WIDTH, name)
                self.assertGreaterEqual(size["height"], MIN_HEIGHT, name)
                self.assertLessEqual(size["width"], screen_width, name)
                self.assertLessEqual(size["height"], screen_height, name)
                # Some part of the window is on the screen.
                self.assertLess(size["x"], screen_width, name)
                self.assertLess(size["y"], screen_height, name)
                self.assertGreater(size["x"] + size["width"], 0, name)
                self.assertGreater(size["y"] + size["height"], 0, name)

                world.close_window(window)
                self.assertEqual(program.wait_exit(10), 0, name)
                written = world.read_window_state()
                self.assertEqual(set(written["principal"]), RECORD_KEYS, name)
                kept = written["principal"]
                self.assertEqual((kept["width"], kept["height"]), (size["width"], size["height"]),
                                 name)
                for label, value in written.items():
                    self.assertEqual(set(value), RECORD_KEYS, "%s: %r" % (name, label[:40]))
                    self.assertTrue(all(isinstance(value[k], int) and not isinstance(value[k], bool)
                                        for k in ("width", "height", "x", "y")), name)
                self.assertEqual(os.listdir(world.config_dir()), [".window-state.json"], name)


if __name__ == "__main__":
    unittest.main()
