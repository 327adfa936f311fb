"""The bench's minimal host under wine against the stand-in: what the Windows bench relies
on it doing (bench/windows_bench.py), and the stand-in's record of when it did it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "windows", "e2e"))

import wine_world  # noqa: E402
from wine_world import wait_until, world  # noqa: E402

TITLE = "Minimal host"
POINTS = ["created", "loaded", "environment", "controller", "navigate", "navigation_completed", "exiting"]


class MinimalHost(wine_world.WineTestCase):
    def test_it_navigates_once_and_ends_by_itself(self):
        program = self.start()
        completed = program.channel.wait_call("NavigationCompleted", success=True)
        self.assertEqual(program.wait_exit(20), 0, program.stderr())
        self.assertEqual([c["uri"] for c in program.channel.calls("Navigate")], ["https://www.quillora.com.br/entrar"])
        self.assertEqual(len(program.channel.calls("CreateCoreWebView2Controller")), 1)
        self.assertEqual(completed[0]["view"], program.channel.calls("Navigate")[0]["view"])
        self.assert_clean_ledger(program)
        # The bench's figures come from these: each point reached once, in this order.
        times = program.exit_report()["times"]
        self.assertEqual(sorted(times, key=times.get), POINTS)
        self.assertGreater(program.exit_report()["heap"]["at_first_page"], 0)

    def test_with_stay_it_ends_when_its_window_is_closed(self):
        program = self.start(args=["--stay"])
        window = program.window(TITLE)
        program.channel.wait_call("NavigationCompleted", success=True)
        view = program.view(TITLE)
        self.assertFalse(view["closed"])
        self.assertTrue(program.running())
        self.close_and_check(program, window)
        self.assertEqual(len(program.channel.calls("Navigate")), 1)

    def test_a_runtime_that_fails_ends_it_with_a_failure(self):
        for planned in ("environment_fails", "controller_fails"):
            with self.subTest(planned):
                program = self.start(settings={planned: {"hr": 0x8007139F, "times": 1}})
                self.assertEqual(program.wait_exit(20), 1, program.stderr())
                self.assertEqual(program.channel.calls("Navigate"), [])
                self.assert_clean_ledger(program)


if __name__ == "__main__":
    unittest.main()
