"""A page that stops answering, under Quillora.exe on wine: the stand-in's page hangs (it
raises ProcessFailed with the unresponsive kind every few seconds, as the runtime does, and
runs no script until it answers again). The window asks its own question (a task dialog owned
by it, "Esperar" the default with the focus); "Esperar" closes it and the question comes back
only after another spell; a page that answers again closes it by itself; "Recarregar" closes
the view, whose renderer goes with it, and loads the page again in a new one. The questions
are read through the stand-in's `windows` listing and answered with the keyboard."""

import os
import time
import unittest

from wine_world import WineTestCase, wait_until, world

SERVICE = world.SERVICE
SAMPLE = SERVICE + "/amostra"
MESSAGE = "A página não está respondendo."
DETAIL = "Você pode esperar que ela volte a responder ou recarregá-la."
WAIT_BUTTON, RELOAD_BUTTON = 1001, 1002
WAIT_KEYS, RELOAD_KEYS = ("Return",), ("Tab", "Return")
EVERY_MS = 1500  # how often the stand-in reports the page again
ASK_AGAIN_AFTER = 5.0  # the shell's ask_again_after
SETTLE = 1.5


class UnresponsivePageCase(WineTestCase):
    """The world, the page hung on demand and the question read back."""

    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()
        self.program.send("navigation", view=self.main, Uri=SAMPLE)
        self.channel.wait_call("NavigationCompleted", uri=SAMPLE)

    def hang(self, view, hung=True):
        self.program.send("hang", view=view, hung=hung, every_ms=EVERY_MS)

    def questions(self):
        return [w for w in self.program.send("windows") if w["class"] == "#32770"]

    def own_window(self, title):
        return next(w for w in self.program.send("windows") if w["class"] != "#32770" and w["title"] == title)

    def wait_question(self, owner_title=world.MAIN_TITLE):
        """The one question, as it shows: its texts, its buttons, the default and the focus,
        owned by its window, which it alone disables."""
        [shown] = wait_until(lambda: self.questions() or None, 15, "the unresponsive page's question")
        self.assertEqual(shown["title"], "Quillora")
        self.assertTrue(shown["owner"], "the question belongs to no window")
        self.assertEqual(shown["owner_title"], owner_title)
        statics = [c["text"] for c in shown["controls"] if c["class"] == "Static" and c["text"]]
        self.assertEqual(statics, [MESSAGE, DETAIL])
        buttons = [(c["id"], c["text"], c["default"]) for c in shown["controls"] if c["class"] == "Button"]
        self.assertEqual(buttons, [(WAIT_BUTTON, "Esperar", True), (RELOAD_BUTTON, "Recarregar", False)])
        self.assertEqual(shown["focus"], WAIT_BUTTON)
        wait_until(lambda: not self.own_window(owner_title)["enabled"], 5, "the question's window disabled")
        return shown

    def question_window(self):
        """The question's X window (titled "Quillora", as the main window is)."""
        return wait_until(lambda: next((w for w in world.find_windows("Quillora")
                                        if w != self.window and world.window_pid(w) == self.program.pid), None),
                          what="the question's X window")

    def answer(self, keys):
        window = self.question_window()
        world.press_keys(window, *keys)
        world.wait_window_gone(window)

    def assert_no_question_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.questions(), [], "a question is shown")
            time.sleep(0.2)



class MainWindowTest(UnresponsivePageCase):
    def test_asked_once_waited_asked_again_then_closed_by_the_page(self):
        mark = self.channel.mark()
        self.hang(self.main)
        self.wait_question()
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, "question.png"), self.question_window())
        # The runtime goes on reporting the page: still one question.
        wait_until(lambda: len(self.channel.since(mark, "unresponsive_raised")) >= 3, 10, "three reports")
        self.assertEqual(len(self.questions()), 1)
        # The other windows of the program are not held up: the main thread still answers.
        self.assertEqual(self.program.view(world.MAIN_TITLE)["source"], SAMPLE)

        self.answer(WAIT_KEYS)
        waited = self.channel.mark()
        self.assertTrue(self.own_window(world.MAIN_TITLE)["enabled"])
        self.assert_no_question_for(ASK_AGAIN_AFTER - 1.5)
        self.assertGreaterEqual(len(self.channel.since(waited, "unresponsive_raised")), 1,
                                "the page was not reported while the user waited")
        # Another spell: asked again.
        self.wait_question()

        # The page answers again: the question goes by itself, nothing is reloaded.
        answered = self.channel.mark()
        self.hang(self.main, hung=False)
        wait_until(lambda: not self.questions(), 10, "the question closed by the page")
        self.assertTrue(wait_until(lambda: self.own_window(world.MAIN_TITLE)["enabled"], 5, "the window usable"))
        time.sleep(SETTLE)
        for call in ("Close", "Navigate", "CreateCoreWebView2Controller", "Reload"):
            self.assertEqual(self.channel.since(answered, call), [], call)
        # Reported again later: a new spell asks at once. Its close box waits too.
        closed_box = self.channel.mark()
        self.hang(self.main)
        self.wait_question()
        window = self.question_window()
        world.close_window(window)
        world.wait_window_gone(window)
        self.assertTrue(wait_until(lambda: self.own_window(world.MAIN_TITLE)["enabled"], 5, "the window usable"))
        self.assert_no_question_for(SETTLE)
        self.assertEqual(self.channel.since(closed_box, "Close"), [])
        self.hang(self.main, hung=False)
        self.close_and_check(self.program, self.window)

    def test_recarregar_ends_the_renderer_and_loads_the_page_again(self):
        restarts_before = len(self.channel.calls("Navigate", uri="quillora://localhost/index.html"))
        self.hang(self.main)
        self.wait_question()
        mark = self.channel.mark()
        self.answer(RELOAD_KEYS)
        [closed] = wait_until(lambda: [r for r in self.channel.since(mark, "closed") if r["view"] == self.main],
                              10, "the hung view closed")
        self.assertTrue(closed["hung"], "the view closed was not the hung one")
        made = wait_until(lambda: [r for r in self.channel.since(mark, "CreateCoreWebView2Controller")
                                   if not r.get("failed")], 15, "a new view")[0]
        self.assertEqual(made["title"], world.MAIN_TITLE)
        wait_until(lambda: [r for r in self.channel.since(mark, "NavigationCompleted")
                            if r["view"] == made["view"] and r["uri"] == SAMPLE and r["success"]],
                   15, "the page again in the new view")
        # Nothing else was asked of the closed view, and recovery saw no crash to restart.
        self.assertEqual([r for r in self.channel.since(mark, "Navigate") if r["view"] != made["view"]], [])
        self.assertEqual(len(self.channel.calls("Navigate", uri="quillora://localhost/index.html")), restarts_before)
        self.assertEqual(self.channel.since(mark, "after_close"), [])
        self.assert_no_question_for(SETTLE)
        self.assertEqual(len(world.find_windows(world.MAIN_TITLE)), 1)
        self.close_and_check(self.program, self.window)


class PrintWindowTest(UnresponsivePageCase):
    """A print window asks its own question; the main window stays usable meanwhile.
    The print window is opened through the bridge as a service page's call would."""

    DOCUMENT = "<!doctype html><title>Relatório</title><p>Relatório de vendas</p>"

    def open_print_window(self):
        before = {v["view"] for v in self.program.send("views")}
        answer = self.call_by_message(self.main, SERVICE + "/amostra", "imprimir",
                                      {"html": self.DOCUMENT, "nome": "Relatorio.pdf"})
        self.assertEqual(answer, {"answer": answer["answer"], "ok": True, "value": None})
        view = wait_until(lambda: next((v for v in self.program.send("views")
                                        if v["view"] not in before and not v["closed"]), None), 20, "the print view")
        self.channel.wait_call("ShowPrintUI", view=view["view"])
        return view

    def test_a_print_window_asks_in_itself_and_reloads_its_document(self):
        view = self.open_print_window()
        self.hang(view["view"])
        self.wait_question(owner_title=view["title"])
        self.assertTrue(self.own_window(world.MAIN_TITLE)["enabled"], "the main window is held by the question")
        mark = self.channel.mark()
        self.answer(RELOAD_KEYS)
        wait_until(lambda: [r for r in self.channel.since(mark, "closed") if r["view"] == view["view"]], 10,
                   "the hung print view closed")
        made = wait_until(lambda: [r for r in self.channel.since(mark, "CreateCoreWebView2Controller")
                                   if not r.get("failed")], 15, "a new print view")[0]
        self.assertEqual(made["title"], view["title"])
        # Its document, served again to the new view, loads and asks for the print dialog.
        wait_until(lambda: [r for r in self.channel.since(mark, "ShowPrintUI") if r["view"] == made["view"]], 15,
                   "the document again, and its print dialog")
        self.assertEqual(self.channel.since(mark, "Navigate")[0]["uri"], view["source"])
        self.close_all_and_check(self.program)


if __name__ == "__main__":
    unittest.main()
