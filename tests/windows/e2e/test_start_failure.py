"""A start whose web runtime fails, under Quillora.exe on wine: the stand-in makes
CreateCoreWebView2EnvironmentWithOptions, or the first controller, fail with a given
HRESULT a given number of times (`environment_fails`, `controller_fails` in its settings,
told through the completion handler). The program asks "O Quillora não conseguiu abrir."
with the error's code; "Tentar de novo" (the default) makes the environment again and the
program goes on; "Redefinir os dados de navegação" asks first, then moves the runtime's
data folder aside under the date and goes on, and "Cancelar" there keeps it; "Fechar" ends
with a failure status. Each failure is a line on standard error."""

import os
import re
import time
import unittest

import wine_world
from wine_world import FIRST_ADDRESS, WineTestCase, wait_until, world

DAMAGED_FOLDER, RUNTIME_GONE = 0x8007139F, 0x80070002
RETRY, RESET, CONFIRM, CANCEL = 1001, 1002, 1003, 2  # IDCANCEL: Fechar and Cancelar
MESSAGE = "O Quillora não conseguiu abrir."
QUESTION = ("Os dados de navegação do Quillora serão redefinidos. "
            "O serviço vai pedir que você entre de novo.")
FAILURE_LINE = "quillora: the program cannot open: "
SETTLE = 1.5


def web_data(*parts):
    return wine_world.user_folder("AppData", "Local", world.APP_ID, *parts)


def detail(code):
    return "O WebView2 não iniciou (erro 0x%08X)." % code


class StartFailureTest(WineTestCase):
    def start_failing(self, what, code, times=1):
        self.program = self.start(settings={what: {"hr": code, "times": times}})
        self.channel = self.program.channel
        return self.program

    def dialogs(self):
        return [w for w in self.program.send("windows") if w["class"] == "#32770"]

    def wait_dialog(self):
        [shown] = wait_until(lambda: self.dialogs() or None, 20, "the start's question")
        self.assertEqual(shown["title"], "Quillora")
        return shown

    def statics(self, shown):
        return [c["text"] for c in shown["controls"] if c["class"] == "Static" and c["text"]]

    def buttons(self, shown):
        return [(c["id"], c["text"], c["default"]) for c in shown["controls"] if c["class"] == "Button"]

    def assert_failure_question(self, code):
        shown = self.wait_dialog()
        self.assertEqual(self.statics(shown), [MESSAGE, detail(code)])
        self.assertEqual(self.buttons(shown), [(RETRY, "Tentar de novo", True),
                                               (RESET, "Redefinir os dados de navegação", False),
                                               (CANCEL, "Fechar", False)])
        self.assertEqual(shown["focus"], RETRY)
        self.assertFalse(shown["owner"], "the start's question belongs to a window")

    def dialog_window(self):
        """The question's X window: titled "Quillora" as the main window is, and smaller."""
        return wait_until(lambda: next((w for w in world.find_windows("Quillora")
                                        if world.window_pid(w) == self.program.pid
                                        and world.geometry(w)["width"] < 1000), None),
                          what="the question's X window")

    def answer(self, *keys):
        window = self.dialog_window()
        world.press_keys(window, *keys)
        world.wait_window_gone(window)

    def assert_goes_on(self):
        made = wait_until(lambda: [r for r in self.channel.calls("CreateCoreWebView2Controller")
                                   if not r.get("failed")], 20, "a web view")[0]
        self.assertEqual(made["title"], world.MAIN_TITLE)
        self.channel.wait_call("NavigationCompleted", uri=FIRST_ADDRESS, success=True)
        self.assertEqual(self.dialogs(), [])

    def failure_lines(self):
        return [line for line in self.program.stderr().splitlines() if line.startswith(FAILURE_LINE)]

    def test_trying_again_makes_the_environment_again(self):
        rows = [  # (what fails, the code, how many times)
            ("environment_fails", DAMAGED_FOLDER, 1),
            ("environment_fails", RUNTIME_GONE, 2),
            ("controller_fails", DAMAGED_FOLDER, 1),
            ("controller_fails", RUNTIME_GONE, 1),
        ]
        for what, code, times in rows:
            with self.subTest(what=what, code=hex(code), times=times):
                world.stop_programs()
                self.start_failing(what, code, times)
                for _ in range(times):
                    self.assert_failure_question(code)
                    environments = len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
                    self.answer("Return")
                    wait_until(lambda: len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
                               > environments, 10, "the environment made again")
                self.assert_goes_on()
                failures = self.failure_lines()
                self.assertEqual(len(failures), times, self.program.stderr())
                self.assertTrue(all("(0x%08X)" % code in line for line in failures), failures)
                window = self.program.window(world.MAIN_TITLE)
                self.close_and_check(self.program, window)

    def test_resetting_moves_the_data_aside_after_asking(self):
        os.makedirs(web_data("WebView2"), exist_ok=True)
        with open(web_data("WebView2", "Local State"), "w") as f:
            f.write("estado antigo")
        self.start_failing("environment_fails", DAMAGED_FOLDER)
        self.assert_failure_question(DAMAGED_FOLDER)
        self.answer("Tab", "Return")
        shown = self.wait_dialog()
        self.assertEqual(self.statics(shown), [QUESTION])
        self.assertEqual(self.buttons(shown), [(CONFIRM, "Redefinir", False), (CANCEL, "Cancelar", True)])
        self.assertEqual(shown["focus"], CANCEL)
        self.answer("shift+Tab", "Return")
        self.assert_goes_on()
        # Beside the runtime's folder live the program's logs, which a reset leaves alone.
        aside = [name for name in os.listdir(web_data()) if name not in ("WebView2", "logs")]
        self.assertEqual(len(aside), 1, os.listdir(web_data()))
        self.assertRegex(aside[0], r"^WebView2-\d{4}-\d{2}-\d{2}-\d{4}$")
        with open(web_data(aside[0], "Local State")) as f:
            self.assertEqual(f.read(), "estado antigo")
        # The runtime starts again from an empty folder.
        self.assertEqual(os.listdir(web_data("WebView2")), [])
        self.close_and_check(self.program, self.program.window(world.MAIN_TITLE))

    def test_cancelling_the_reset_keeps_the_data_and_asks_again(self):
        os.makedirs(web_data("WebView2"), exist_ok=True)
        with open(web_data("WebView2", "Local State"), "w") as f:
            f.write("estado antigo")
        self.start_failing("controller_fails", DAMAGED_FOLDER)
        self.assert_failure_question(DAMAGED_FOLDER)
        self.answer("Tab", "Return")
        self.assertEqual(self.statics(self.wait_dialog()), [QUESTION])
        environments = len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
        self.answer("Return")
        self.assert_failure_question(DAMAGED_FOLDER)
        self.assertEqual(sorted(os.listdir(web_data())), ["WebView2", "logs"])
        # Each failure is a line of the support log, naming its code.
        with open(web_data("logs", "quillora.log"), encoding="utf-8") as f:
            self.assertGreaterEqual(f.read().count("0x%08X" % DAMAGED_FOLDER), 2)
        with open(web_data("WebView2", "Local State")) as f:
            self.assertEqual(f.read(), "estado antigo")
        self.assertEqual(len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions")), environments)
        self.answer("Return")
        self.assert_goes_on()
        self.assertEqual(sorted(os.listdir(web_data())), ["WebView2", "logs"])
        # Each failure is a line of the support log, naming its code.
        with open(web_data("logs", "quillora.log"), encoding="utf-8") as f:
            self.assertGreaterEqual(f.read().count("0x%08X" % DAMAGED_FOLDER), 2)
        self.close_and_check(self.program, self.program.window(world.MAIN_TITLE))

    def test_closing_ends_with_a_failure_status(self):
        rows = [("the button", ("Tab", "Tab", "Return")), ("Escape", ("Escape",))]
        for name, keys in rows:
            with self.subTest(name):
                world.stop_programs()
                self.start_failing("environment_fails", DAMAGED_FOLDER, times=5)
                self.assert_failure_question(DAMAGED_FOLDER)
                environments = len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
                self.answer(*keys)
                self.assertNotEqual(self.program.wait_exit(20), 0)
                self.assertEqual(len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions")), environments)
                self.assertEqual(len(self.failure_lines()), 1, self.program.stderr())
                self.assertEqual(self.channel.calls("CreateCoreWebView2Controller"), [])
                self.assert_clean_ledger(self.program)


if __name__ == "__main__":
    unittest.main()
