"""The browser's keys in the main window and in print windows: each reaches the page first,
and the program acts on it only when the page let it pass."""

import json
import subprocess
import time
import unittest

import world
from test_print import print_dialog_of, service_page as print_page_with, document, js, echoes

# Reports every key the page sees; keys named in ?cancelar= are the page's own.
KEYS_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Teclas</title></head>
<body><h1>Teclas</h1><input id="campo" style="position:absolute;left:20px;top:100px;width:400px;height:40px">
<a id="adiante" href="/segunda">segunda</a>
<script src="/static/relatorio.js"></script>
<script>
  const cancelar = new URLSearchParams(location.search).getAll("cancelar");
  addEventListener("keydown", (evento) => {
    const nome = (evento.ctrlKey ? "ctrl+" : "") + (evento.shiftKey ? "shift+" : "") +
                 (evento.altKey ? "alt+" : "") + evento.key.toLowerCase();
    const cancelada = cancelar.includes(nome);
    if (cancelada) evento.preventDefault();
    relatar("tecla", {nome: nome, cancelada: cancelada, foco: document.activeElement.id});
    // The page's own links, by key: n to the next page, l to a slow one.
    if (evento.key === "n") location.href = location.pathname === "/segunda" ? "/terceira" : "/segunda";
    if (evento.key === "l") location.href = "/lenta";
  });
  // Where a click left the focus, once the page has had it.
  addEventListener("click", () => relatar("clique", {foco: document.activeElement.id}));
</script></body></html>"""

SECOND_PAGE = KEYS_PAGE.replace("<title>Teclas</title>", "<title>Segunda</title>")
THIRD_PAGE = KEYS_PAGE.replace("<title>Teclas</title>", "<title>Terceira</title>")


def cancelling(page, keys):
    """The page, cancelling these keys (as the page names them) wherever it is served."""
    return page.replace("new URLSearchParams(location.search).getAll(\"cancelar\")", json.dumps(keys))


def windows_of(program):
    return [w for w in world.find_windows(".+") if world.window_pid(w) == program.pid]


class BrowserKeysTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.serve_page("/entrar", KEYS_PAGE)
        world.serve_page("/segunda", SECOND_PAGE)
        world.serve_page("/terceira", THIRD_PAGE)

    def open_keys_page(self):
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(window)
        return program, window

    def navigate(self, window, key):
        """The page goes elsewhere by its own script, as a link would take it."""
        since = time.time()
        world.press_keys(window, key)
        return since

    def press_and_see_the_page_first(self, window, key, seen_as):
        since = time.time()
        world.press_keys(window, key)
        seen = world.wait_report("tecla", after=since, nome=seen_as)
        return since, seen

    def wait_live(self, window):
        """Until the page shown takes keys: its load has settled."""
        self.press_and_see_the_page_first(window, "Tab", "tab")

    def go_on_by_link(self, window, path):
        self.wait_live(window)
        since = self.navigate(window, "n")
        world.wait_page(path, after=since)
        world.wait_painted(window)

    def focus_nothing(self, window):
        """Keys typed now reach the page's body: no caret anywhere."""
        geometry = world.geometry(window)
        self.click_and_see_the_focus(window, geometry["width"] // 2, geometry["height"] - 40, "")

    def put_a_caret_in_the_field(self, window):
        """A caret after typed words, where the engine takes Alt+arrows as its own moves."""
        self.click_and_see_the_focus(window, 220, 120, "campo")  # where the page puts the field
        since = time.time()
        world.type_text(window, "abc def")
        world.wait_report("tecla", after=since, nome="f", foco="campo")

    def click_and_see_the_focus(self, window, x, y, focus):
        # The engine queues clicks and keys apart: keys sent before the page has had
        # the click could reach it before the focus moved.
        since = time.time()
        world.click(window, x, y)
        world.wait_report("clique", after=since, foco=focus)

    def test_reload_keys_load_the_page_again_after_the_page_saw_them(self):
        program, window = self.open_keys_page()
        # Plain reloads revalidate; the cache-bypassing ones ask for a fresh copy.
        for key, seen_as, fresh in [("F5", "f5", False), ("ctrl+r", "ctrl+r", False),
                                    ("shift+F5", "shift+f5", True), ("ctrl+shift+r", "ctrl+shift+r", True)]:
            with self.subTest(key=key):
                before = len(world.requests("/entrar"))
                since, seen = self.press_and_see_the_page_first(window, key, seen_as)
                self.assertFalse(seen["cancelada"])
                world.wait_page("/entrar", after=since)
                request = world.wait_until(lambda: world.requests("/entrar")[before:], 10,
                                           "the reload's request")[0]
                asked = (request["headers"].get("cache-control", "") + " " +
                         request["headers"].get("pragma", "")).lower()
                self.assertEqual("no-cache" in asked, fresh, request["headers"])

    def test_a_page_that_cancels_a_key_keeps_it(self):
        world.serve_page("/segunda", cancelling(SECOND_PAGE, [
            "f5", "ctrl+r", "ctrl+p", "ctrl+f", "alt+arrowleft", "alt+arrowright"]))
        program, window = self.open_keys_page()
        self.go_on_by_link(window, "/segunda")
        self.go_on_by_link(window, "/terceira")
        geometry = world.geometry(window)
        since = time.time()
        world.click(window, geometry["width"] // 2, geometry["height"] // 2, button=8)
        world.wait_page("/segunda", after=since)
        world.wait_painted(window)
        # The second page has somewhere to go either way, and a page to load again.
        for key, seen_as, typed_in in [("F5", "f5", self.focus_nothing), ("ctrl+r", "ctrl+r", self.focus_nothing),
                                       ("ctrl+p", "ctrl+p", self.focus_nothing),
                                       ("ctrl+f", "ctrl+f", self.focus_nothing),
                                       ("alt+Left", "alt+arrowleft", self.focus_nothing),
                                       ("alt+Right", "alt+arrowright", self.focus_nothing),
                                       ("alt+Left", "alt+arrowleft", self.put_a_caret_in_the_field),
                                       ("alt+Right", "alt+arrowright", self.put_a_caret_in_the_field)]:
            with self.subTest(key=key, typed_in=typed_in.__name__):
                typed_in(window)
                requests_before = len(world.requests("/segunda"))
                since, seen = self.press_and_see_the_page_first(window, key, seen_as)
                self.assertTrue(seen["cancelada"])
                time.sleep(1.5)
                self.assertEqual(len(world.requests("/segunda")), requests_before)
                self.assertEqual(windows_of(program), [window])
                self.assertEqual([r["pagina"] for r in world.reports("pagina") if r["quando"] > since], [])

    def test_history_keys_move_one_step_from_the_page_and_from_a_text_field(self):
        program, window = self.open_keys_page()
        self.go_on_by_link(window, "/segunda")
        self.go_on_by_link(window, "/terceira")
        # Two steps back and two forward, each landing where one step takes it: a key
        # acted on twice would skip a page.
        steps = [("alt+Left", "alt+arrowleft", "/segunda"), ("alt+Left", "alt+arrowleft", "/entrar"),
                 ("alt+Right", "alt+arrowright", "/segunda"), ("alt+Right", "alt+arrowright", "/terceira")]
        for typed_in, focus in [(self.focus_nothing, ""), (self.put_a_caret_in_the_field, "campo")]:
            with self.subTest(typed_in=typed_in.__name__):
                for key, seen_as, lands in steps:
                    typed_in(window)
                    since, seen = self.press_and_see_the_page_first(window, key, seen_as)
                    self.assertEqual((seen["cancelada"], seen["foco"]), (False, focus))
                    world.wait_page(lands, after=since)
                    self.wait_live(window)
                    time.sleep(1)
                    self.assertEqual([r["pagina"] for r in world.reports("pagina") if r["quando"] > since],
                                     [lands])

    def test_back_and_forward_by_keys_and_mouse_buttons(self):
        program, window = self.open_keys_page()
        self.assertEqual(len(world.requests("/api/saude")), 1)
        since = self.navigate(window, "n")
        world.wait_page("/segunda", after=since)
        world.wait_painted(window)
        geometry = world.geometry(window)
        middle = (geometry["width"] // 2, geometry["height"] // 2)

        def back_by_key():
            world.press_keys(window, "alt+Left")

        def forward_by_key():
            world.press_keys(window, "alt+Right")

        def back_by_button():
            world.click(window, *middle, button=8)

        def forward_by_button():
            world.click(window, *middle, button=9)

        for back, forward in [(back_by_key, forward_by_key), (back_by_button, forward_by_button)]:
            with self.subTest(back=back.__name__):
                self.wait_live(window)
                since = time.time()
                back()
                world.wait_page("/entrar", after=since)
                self.wait_live(window)
                since = time.time()
                forward()
                world.wait_page("/segunda", after=since)
        # Back from the first service page: the opening screen handed over and is not
        # there to go back to, so neither it nor its probe come again.
        self.wait_live(window)
        since = time.time()
        back_by_key()
        world.wait_page("/entrar", after=since)
        self.wait_live(window)
        since = time.time()
        back_by_key()
        back_by_button()
        time.sleep(2)
        self.assertEqual(world.current_page()["pagina"], "/entrar")
        self.assertEqual([r for r in world.reports("pagina") if r["quando"] > since], [])
        self.assertEqual(len(world.requests("/api/saude")), 1)

    def test_ctrl_p_prints_the_page_shown(self):
        program, window = self.open_keys_page()
        world.press_keys(window, "ctrl+p")
        dialog = print_dialog_of(window)
        self.assertEqual(world.window_type(dialog), ["DIALOG"])
        # Non-blocking: the page behind it goes on (it still reports keys).
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        since, _ = self.press_and_see_the_page_first(window, "Tab", "tab")
        world.press_keys(window, "ctrl+p")
        print_dialog_of(window)

    def test_escape_stops_a_slow_load(self):
        program, window = self.open_keys_page()
        world.scenario("/lenta", body=SECOND_PAGE, delay=5,
                       headers={"Content-Type": "text/html; charset=utf-8"})
        for stop, arrives in [(True, False), (False, True)]:
            with self.subTest(stop=stop):
                count = len(world.requests("/lenta"))
                since = self.navigate(window, "l")
                world.wait_request("/lenta", count=count + 1)
                if stop:
                    self.press_and_see_the_page_first(window, "Escape", "escape")
                try:
                    world.wait_page("/lenta", timeout=8, after=since)
                    arrived = True
                except world.WorldTimeout:
                    arrived = False
                self.assertEqual(arrived, arrives)
                if not arrives:
                    # The page left in place still runs.
                    self.press_and_see_the_page_first(window, "Tab", "tab")
                else:
                    since = time.time()
                    world.press_keys(window, "alt+Left")
                    world.wait_page("/entrar", after=since)

    def test_developer_keys_open_nothing(self):
        # GTK's own inspector answers Ctrl+Shift+I and D once this setting is on.
        subprocess.run(["gsettings", "set", "org.gtk.Settings.Debug", "enable-inspector-keybinding",
                        "true"], check=True)
        program, window = self.open_keys_page()
        for key, seen_as in [("F12", "f12"), ("ctrl+shift+i", "ctrl+shift+i"),
                             ("ctrl+shift+c", "ctrl+shift+c"), ("ctrl+u", "ctrl+u"),
                             ("ctrl+shift+d", "ctrl+shift+d")]:
            with self.subTest(key=key):
                self.press_and_see_the_page_first(window, key, seen_as)
                time.sleep(1)
                self.assertEqual(windows_of(program), [window])
        self.assertEqual(world.current_page()["pagina"], "/entrar")


class PrintWindowKeysTest(world.WorldTestCase):
    def test_ctrl_p_raises_the_dialog_again_and_f5_reloads(self):
        world.serve_page("/entrar", print_page_with(
            "chamar('imprimir', 'imprimir', {html: %s, nome: 'recibo.pdf'});" % js(document())))
        program, main = self.start_and_wait()
        window = program.window("recibo")
        dialog = print_dialog_of(window)
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        world.press_keys(window, "ctrl+p")
        dialog = print_dialog_of(window)
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        loads = len(echoes("texto"))
        world.press_keys(window, "F5")
        world.wait_until(lambda: len(echoes("texto")) > loads, 15, "the document loaded again")
        # A finished load brings the dialog up again, as at the first.
        print_dialog_of(window)


if __name__ == "__main__":
    unittest.main()
