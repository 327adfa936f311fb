"""Faults of the runtime under Quillora.exe on wine: a renderer that ends is restarted at
the window's first address (a few times, then the window says the page is lost), one
ended on purpose is left alone, a browser process that ends brings a new environment and
view, and a machine without the runtime gets the dialog and a failure status."""

import time
import unittest

from wine_world import FIRST_ADDRESS, WineTestCase, wait_until, world

BROWSER_EXITED, RENDER_EXITED, FRAME_RENDER_EXITED = 0, 1, 3  # COREWEBVIEW2_PROCESS_FAILED_KIND_*
UNEXPECTED, TERMINATED, CRASHED = 0, 2, 3  # COREWEBVIEW2_PROCESS_FAILED_REASON_*
SETTLE = 1.5
RUNTIME_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"


class RendererTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()
        self.program.send("navigation", view=self.main, Uri="https://www.quillora.com.br/amostra")
        self.channel.wait_call("NavigationCompleted", uri="https://www.quillora.com.br/amostra")

    def end_process(self, kind, reason):
        mark = self.channel.mark()
        self.program.send("process_failed", view=self.main, ProcessFailedKind=kind, Reason=reason)
        return mark

    def test_what_each_end_brings(self):
        cases = [  # (kind, reason, the view loads its first address again)
            (RENDER_EXITED, TERMINATED, False),
            (FRAME_RENDER_EXITED, CRASHED, False),
            (RENDER_EXITED, CRASHED, True),
            (RENDER_EXITED, UNEXPECTED, True),
        ]
        for kind, reason, reloads in cases:
            with self.subTest(kind=kind, reason=reason):
                mark = self.end_process(kind, reason)
                if reloads:
                    wait_until(lambda: [r for r in self.channel.since(mark, "Navigate")
                                        if r["uri"] == FIRST_ADDRESS], 10, "the first address again")
                else:
                    time.sleep(SETTLE)
                    self.assertEqual(self.channel.since(mark, "Navigate"), [])
        self.close_and_check(self.program, self.window)

    def test_a_renderer_that_keeps_ending_leaves_the_page_lost(self):
        for _ in range(3):
            mark = self.end_process(RENDER_EXITED, CRASHED)
            wait_until(lambda: [r for r in self.channel.since(mark, "Navigate") if r["uri"] == FIRST_ADDRESS],
                       10, "a restart")
        mark = self.end_process(RENDER_EXITED, CRASHED)
        hidden = wait_until(lambda: [r for r in self.channel.since(mark, "put")
                                     if r["name"] == "IsVisible" and r["value"] is False], 10,
                            "the view hidden behind the lost page")
        self.assertTrue(hidden)
        self.assertEqual(self.channel.since(mark, "Navigate"), [])
        self.close_and_check(self.program, self.window)

    def test_the_browser_process_ending_brings_a_new_view(self):
        environments = len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
        mark = self.end_process(BROWSER_EXITED, UNEXPECTED)
        wait_until(lambda: len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions")) > environments,
                   15, "a new environment")
        made = wait_until(lambda: [r for r in self.channel.since(mark, "CreateCoreWebView2Controller")
                                   if not r.get("failed")], 15, "a new controller")[0]
        self.assertEqual(made["title"], world.MAIN_TITLE)
        wait_until(lambda: [r for r in self.channel.since(mark, "NavigationCompleted")
                            if r["view"] == made["view"] and r["uri"] == FIRST_ADDRESS], 15,
                   "the new view at the first address")
        # Nothing was asked of the view whose browser process had gone.
        self.assertEqual([r for r in self.channel.since(mark, "Navigate") if r["view"] != made["view"]], [])
        self.assertEqual(len(world.find_windows(world.MAIN_TITLE)), 1)
        self.close_and_check(self.program, self.window)


class MissingRuntimeTest(WineTestCase):
    def test_the_dialog_then_a_failure_status(self):
        cases = [("Return", [RUNTIME_PAGE]), ("Escape", [])]  # (key, opened)
        for key, opened in cases:
            with self.subTest(key=key):
                world.clear_recorded()
                program = self.start(settings={"runtime_missing": True})
                dialog = program.window(world.MAIN_TITLE)
                self.assertEqual(program.channel.calls("CreateCoreWebView2Controller"), [])
                world.press_keys(dialog, key)
                self.assertNotEqual(program.wait_exit(20), 0)
                if opened:
                    world.wait_recorded("opener", len(opened))
                time.sleep(SETTLE)
                self.assertEqual(world.recorded("opener"), opened)


if __name__ == "__main__":
    unittest.main()
