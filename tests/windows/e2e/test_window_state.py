"""The main window's state under wine: written to %APPDATA%\\br.com.quillora.desktop\\
.window-state.json at the end, as the user left the window (shown), and applied at the next
start; a record off every monitor and a damaged file are not applied. The session's end
(WM_QUERYENDSESSION, WM_ENDSESSION, sent to the main window through the stand-in's
`window_message`, as Windows sends them) writes the record at once and asks nothing; an
installer's Restart Manager (ENDSESSION_CLOSEAPP) closes the program cleanly; the program
registers for "restart my apps" (RegisterApplicationRestart, as the stand-in saw the call)."""

import json
import os
import time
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
        self.assertIs(record["visible"], True)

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


WM_QUERYENDSESSION, WM_ENDSESSION = 0x0011, 0x0016
ENDSESSION_CLOSEAPP, ENDSESSION_LOGOFF = 0x00000001, 0x80000000
RESTART_NO_CRASH, RESTART_NO_HANG = 1, 2
E_NOTIMPL = 0x80004001
SETTLE = 1.5


class SessionEndTest(WineTestCase):
    def send_to_main(self, program, message, wparam=0, lparam=0):
        answer = program.send("window_message", title=world.MAIN_TITLE, **{"class": "Quillora.WebWindow"},
                              message=message, wparam=wparam, lparam=lparam)
        self.assertTrue(answer["sent"], answer)
        return answer["answer"]

    def test_the_state_is_written_at_once_and_nothing_is_asked(self):
        rows = [  # (name, messages as (message, wparam, lparam), the program ends by itself)
            ("sign-out asked", [(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)], False),
            ("shutdown asked", [(WM_QUERYENDSESSION, 0, 0)], False),
            ("the session ends", [(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), (WM_ENDSESSION, 1, ENDSESSION_LOGOFF)],
             False),
            ("the end called off", [(WM_QUERYENDSESSION, 0, 0), (WM_ENDSESSION, 0, 0)], False),
            ("an installer closes the program", [(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP),
                                                 (WM_ENDSESSION, 1, ENDSESSION_CLOSEAPP)], True),
        ]
        for place, (name, messages, ends) in enumerate(rows):
            with self.subTest(name):
                world.stop_programs()
                if os.path.exists(state_path()):
                    os.remove(state_path())
                program, window = self.start_and_wait()
                program.channel.wait_call("NavigationCompleted", uri=wine_world.FIRST_ADDRESS, success=True)
                x, y = 100 + 20 * place, 90 + 10 * place
                world.move_resize(window, x, y, 1000 + 10 * place, 680)
                settled(window, lambda w: client(w)[2:] == (1000 + 10 * place, 680), "the new size")
                where = client(window)
                for message, wparam, lparam in messages:
                    answer = self.send_to_main(program, message, wparam, lparam)
                    if message == WM_QUERYENDSESSION:
                        self.assertEqual(answer, 1, "the program held the session's end up")
                        # Written before the answer: the session may end the process right after.
                        record = read_state()["principal"]
                        self.assertEqual(set(record), ASPECTS)
                        self.assertEqual((record["width"], record["height"]), where[2:])
                        self.assertLessEqual(abs(record["x"] - where[0]), 40)
                        self.assertLessEqual(abs(record["y"] - where[1]), 40)
                        self.assertIs(record["visible"], True)
                        self.assertIs(record["maximized"], False)
                if ends:
                    self.assertEqual(program.wait_exit(20), 0, program.stderr())
                    self.assert_clean_ledger(program)
                    self.assertEqual(read_state()["principal"], record)
                else:
                    self.assertEqual([w for w in program.send("windows") if w["class"] == "#32770"], [],
                                     "the session's end asked something")
                    time.sleep(SETTLE)
                    self.assertTrue(program.running(), "the program ended without being asked to")
                    self.close_and_check(program, window)

    def test_the_program_asks_to_be_restarted_after_an_update(self):
        program, window = self.start_and_wait()
        settings = program.send("restart_settings")
        # The call as the program made it: no arguments, and not after a crash or a hang.
        self.assertEqual(settings["registered"], [{"command": "", "flags": RESTART_NO_CRASH | RESTART_NO_HANG}])
        # wine keeps nothing to read back (GetApplicationRestartSettings is not implemented
        # there); a real Windows gives the same command line and flags.
        self.assertIn(settings["hr"], (0, E_NOTIMPL))
        if settings["hr"] == 0:
            self.assertEqual((settings["command"], settings["flags"]), ("", RESTART_NO_CRASH | RESTART_NO_HANG))
        self.close_and_check(program, window)


if __name__ == "__main__":
    unittest.main()
