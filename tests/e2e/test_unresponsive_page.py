"""A page that stops answering: once the engine has waited its few seconds for an answer to
the user's input, the page's window asks whether to wait or reload. The question closes
itself when the page answers again; after "Esperar" it comes again only after another
spell of silence; "Recarregar" ends the page's renderer and loads the page again, and a
form's answer is fetched again without the form being sent again. The question holds its
own window only, and goes with it.

pages/ocupada.html holds its script busy on a key (F2: 2 s, F6: 6 s, F9: 90 s), reports
"livre" when it is done, and reports F4 and clicks at once. The engine only notices a page
that leaves a key (or the wheel) unanswered, so every hang here begins with a key."""

import os
import subprocess
import sys
import time
import unittest

import accessible
import world
from test_print import js, print_dialog_of, service_page

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Quillora"
MESSAGE = "A página não está respondendo."
DETAIL = "Você pode esperar que ela volte a responder ou recarregá-la."
WAIT, RELOAD = "Esperar", "Recarregar"
ENGINE_SILENCE = 3  # the engine's wait for an answer to input, in seconds
ASK_AGAIN = 10      # after "Esperar", while the page is still silent
PAGE_BACKGROUND = "#f4f6fa"  # estilo.css; the renderer-lost panel is dark blue

# A print window's document: busy for 90 s on F9. It cannot report, so it tells the
# service through an image address.
BUSY_DOCUMENT = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8">
<title>Recibo</title></head><body><h1>Recibo</h1><script>
  addEventListener("keydown", (e) => {
    if (e.key !== "F9") return;
    const fim = performance.now() + 90000;
    while (performance.now() < fim) {}
  });
  new Image().src = "https://www.quillora.com.br/eco?tipo=pronto";
</script></body></html>"""


def busy_page():
    with open(os.path.join(HERE, "pages", "ocupada.html"), encoding="utf-8") as f:
        return f.read()


def note(text):
    sys.stderr.write("  %s\n" % text)


def questions(program):
    """The program's shown dialogs titled like the question (X window ids)."""
    return [w for w in world.find_windows(TITLE)
            if world.window_pid(w) == program.pid and world.window_type(w) == ["DIALOG"]]


def read(program):
    """The open question as a screen reader has it, found by its accessible name:
    {"role", "description", "labels", "buttons": {name: focused}, "widgets"}; None while
    there is none."""
    found = accessible.widgets(program.pid, MESSAGE)
    if not found:
        return None
    buttons = {w["name"]: w["states"]["focused"] for w in found if w["role"] == "push button"}
    if not buttons:
        return None
    return {"role": found[0]["role"], "description": accessible.description(found[0]),
            "labels": sorted(w["name"] for w in found if w["role"] == "label" and w["name"]),
            "buttons": buttons, "widgets": found}


def press(question, name):
    """Presses one of the question's buttons as a screen reader's user would."""
    accessible.press([w for w in question["widgets"] if w["role"] == "push button" and w["name"] == name][0])


def try_to_activate(window):
    """Asks the window manager to bring the window forward, without waiting for it."""
    subprocess.run(["xdotool", "windowactivate", str(window)], capture_output=True)
    time.sleep(0.5)


def click_without_activating(window, x, y):
    """A click at (x, y) of the window, where the window manager may not let it come forward."""
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                   capture_output=True)


def renderers(program):
    return set(world.children_named(program.pid, "WebKitWebProces"))


class UnresponsivePageTest(world.WorldTestCase):
    def open_busy_page(self):
        world.serve_page("/entrar", busy_page())
        program = self.start(env=accessible.READABLE)
        window = program.window()
        world.wait_page("/entrar")
        world.wait_painted(window)
        self.addCleanup(self.keep_shot, window, "final")
        return program, window

    def keep_shot(self, window, name):
        folder = world.artifacts_dir(self.id())
        if folder and world.window_exists(window):
            world.screenshot(os.path.join(folder, name + ".png"), window)

    def hang(self, window, key):
        """Presses the key that holds the page busy; returns when."""
        world.activate(window)
        started = time.time()
        world.press_keys(window, key)
        return started

    def wait_question(self, program, window, since, what):
        """Waits for the question over the window; returns its X window and how long after
        `since` it came."""
        dialog = world.wait_until(lambda: (questions(program) or [None])[0], ENGINE_SILENCE + 12,
                                  "the question (%s)" % what, interval=0.05)
        after = time.time() - since
        note("asked %.2f s after %s" % (after, what))
        self.assertEqual(world.transient_for(dialog), window, "the question stands over its own window")
        return dialog, after

    def assert_no_question(self, program, seconds, why):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(questions(program), [], why)
            time.sleep(0.1)

    # -----------------------------------------------------------------------------------

    def test_a_page_busy_for_two_seconds_asks_nothing(self):
        program, window = self.open_busy_page()
        started = self.hang(window, "F2")
        time.sleep(1)
        world.press_keys(window, "F4")  # more input while it is busy
        free = world.wait_report("livre", after=started - 1)
        self.assertEqual(free["segundos"], 2)
        world.wait_report("tecla", after=started - 1)
        # Past the engine's wait for the key that began it, and some.
        self.assert_no_question(program, started + ENGINE_SILENCE + 2 - time.time(), "a question came")

    def test_a_long_hang_asks_and_waiting_asks_again_after_another_spell(self):
        program, window = self.open_busy_page()
        started = self.hang(window, "F9")
        dialog, after = self.wait_question(program, window, started, "the hang began")
        self.assertGreaterEqual(after, ENGINE_SILENCE - 0.5, "asked before the page had been silent")
        self.assertEqual(world.window_title(dialog), TITLE)
        self.assertIn("MODAL", world.wm_state(dialog))
        question = world.wait_until(lambda: read(program), 10, "the question on the accessibility bus")
        self.assertEqual(question["role"], "alert")
        self.assertEqual(question["description"], DETAIL)
        self.assertEqual(question["labels"], sorted([MESSAGE, DETAIL]), "the question says nothing else")
        self.assertEqual(question["buttons"], {WAIT: True, RELOAD: False}, "Esperar has the focus")
        self.keep_shot(dialog, "pergunta")
        # Its own window cannot be brought over it, nor take input past it.
        try_to_activate(window)
        self.assertEqual(world.active_window(), dialog)

        # Return is the default, "Esperar": not asked again while the page has had less
        # than its time, then asked again, as it is still silent.
        world.press_keys(dialog, "Return")
        world.wait_window_gone(dialog, timeout=5)
        waited = time.time()
        self.assert_no_question(program, ASK_AGAIN - 2, "asked again at once")
        again, _ = self.wait_question(program, window, waited, "Esperar, the page still silent")

        # The question's close button waits too.
        world.close_window(again)
        world.wait_window_gone(again, timeout=5)
        self.assertEqual(world.reports("livre"), [])
        self.assert_no_question(program, 2, "asked again at once")
        self.assertTrue(world.window_exists(window))

    def test_a_page_that_answers_again_closes_the_question_and_a_new_spell_asks_again(self):
        program, window = self.open_busy_page()
        started = self.hang(window, "F6")
        dialog, _ = self.wait_question(program, window, started, "a six-second hang began")
        # Its window takes no input while it is asked: the page never hears of this click.
        click_without_activating(window, 100, 700)
        world.wait_window_gone(dialog, timeout=ENGINE_SILENCE + 8)
        gone = time.time()
        free = world.wait_report("livre", after=started - 1)
        self.assertEqual(free["segundos"], 6)
        self.assertLess(abs(gone - (free["inicio"] + 6)), 2, "the question went when the page answered")
        self.assert_no_question(program, 1, "asked again with the page answering")
        self.assertEqual(world.reports("clique"), [], "a click reached the page past the question")
        world.click(window, 100, 700)
        world.wait_report("clique")

        # Waited, then the page answers: its next silence asks again as soon as the engine
        # has waited for it, not after the ten seconds of a page that stayed silent.
        started = self.hang(window, "F6")
        dialog, _ = self.wait_question(program, window, started, "another six-second hang began")
        world.press_keys(dialog, "Escape")
        waited = time.time()
        world.wait_window_gone(dialog, timeout=5)
        world.wait_report("livre", after=started)
        started = self.hang(window, "F9")
        dialog, _ = self.wait_question(program, window, started, "a new hang began after waiting")
        self.assertLess(time.time() - waited, ASK_AGAIN, "the new spell waited for the old one's time")

        # The window's own close button still closes it, the question with it.
        world.close_window(window)
        world.wait_window_gone(dialog, timeout=10)
        self.assertEqual(program.wait_exit(), 0)

    def test_reloading_ends_the_renderer_and_loads_the_page_again(self):
        program, window = self.open_busy_page()
        shown = world.current_page()
        health_checks = len(world.requests("/api/saude"))
        for how in ("keyboard", "screen reader"):
            with self.subTest(how):
                before = renderers(program)
                loads = len(world.requests("/entrar"))
                started = self.hang(window, "F9")
                dialog, _ = self.wait_question(program, window, started, "the hang began")
                question = world.wait_until(lambda: read(program), 10, "the question on the accessibility bus")
                if how == "keyboard":
                    world.press_keys(dialog, "shift+Tab")
                    world.wait_until(lambda: (read(program) or {}).get("buttons", {}).get(RELOAD), 5,
                                     "the focus on Recarregar")
                    world.press_keys(dialog, "Return")
                else:
                    press(question, RELOAD)
                world.wait_window_gone(dialog, timeout=5)

                # The service is asked for the page again, and the same page shows.
                world.wait_request("/entrar", count=loads + 1, timeout=15)
                page = world.wait_page("/entrar", timeout=15, after=started)
                self.assertEqual(page["endereco"], shown["endereco"])
                world.wait_until(lambda: before.isdisjoint(renderers(program)), 10, "the hung renderer to end")
                # Neither counted as a renderer lost (a restart at the opening screen, which
                # checks the service first) nor its panel.
                self.assertEqual(len(world.requests("/api/saude")), health_checks)
                world.wait_painted(window)
                self.assertEqual(world.pixel(window, 20, 300), PAGE_BACKGROUND)

                # The new renderer answers.
                answered = self.hang(window, "F4")
                world.wait_report("tecla", after=answered - 1)
                self.assertEqual(questions(program), [])
        self.keep_shot(window, "recarregada")

    def test_reloading_a_forms_answer_sends_the_form_no_more(self):
        world.serve_page("/entrar", """<form method="post" action="/enviado"><input name="valor" value="1">
            <button id="enviar">Enviar</button></form>
            <script>setTimeout(() => document.getElementById("enviar").click(), 300);</script>""")
        world.serve_page("/enviado", busy_page())
        program = self.start(env=accessible.READABLE)
        window = program.window()
        world.wait_page("/enviado")
        world.wait_painted(window)
        started = self.hang(window, "F9")
        self.wait_question(program, window, started, "the hang of a form's answer began")
        press(world.wait_until(lambda: read(program), 10, "the question on the accessibility bus"), RELOAD)
        world.wait_page("/enviado", timeout=15, after=started)
        self.assertEqual([r["method"] for r in world.requests("/enviado")], ["POST", "GET"])

    def test_a_print_window_asks_over_itself_alone_reloads_and_closes_with_its_question(self):
        world.serve_page("/entrar", service_page(
            "chamar('imprimir', 'imprimir', {html: %s, nome: 'recibo'});" % js(BUSY_DOCUMENT)))
        program = self.start(env=accessible.READABLE)
        main = program.window()
        printing = program.window("recibo")
        print_dialog = print_dialog_of(printing)
        world.press_keys(print_dialog, "Escape")
        world.wait_window_gone(print_dialog)
        world.wait_request("/eco")
        world.wait_painted(printing)

        # Reloaded, the print window's own document comes again, and with it its print dialog.
        started = self.hang(printing, "F9")
        self.wait_question(program, printing, started, "the print window's hang began")
        press(world.wait_until(lambda: read(program), 10, "the question on the accessibility bus"), RELOAD)
        world.wait_request("/eco", count=2, timeout=15)
        print_dialog = print_dialog_of(printing)
        world.press_keys(print_dialog, "Escape")
        world.wait_window_gone(print_dialog)
        world.wait_painted(printing)

        started = self.hang(printing, "F9")
        dialog, _ = self.wait_question(program, printing, started, "the reloaded print window's hang began")
        self.assertIn("MODAL", world.wm_state(dialog))
        question = world.wait_until(lambda: read(program), 10, "the question on the accessibility bus")
        self.assertEqual(question["buttons"], {WAIT: True, RELOAD: False})
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, "pergunta-na-impressao.png"))

        # The main window goes on taking input under it; the print window stays behind it.
        world.click(main, 200, 20)
        world.type_text(main, "abc")
        world.wait_report("digitado", valor="abc")
        self.assertTrue(world.window_exists(dialog))
        try_to_activate(printing)
        self.assertEqual(world.active_window(), dialog)

        # The print window closes with its question open; the question goes with it.
        world.close_window(printing)
        world.wait_window_gone(printing, timeout=10)
        world.wait_window_gone(dialog, timeout=10)
        self.assertTrue(program.running())
        world.click(main, 200, 20)
        world.press_keys(main, "End")
        world.type_text(main, "de")
        world.wait_report("digitado", valor="abcde")
        self.assertEqual(questions(program), [])
        world.close_window(main)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
