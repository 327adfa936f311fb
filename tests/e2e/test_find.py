"""Find in page: Ctrl+F opens the find bar over the page, the engine finds, counts and
scrolls; the bar is usable by keyboard alone and named for screen readers."""

import os
import time
import unittest

import accessible
import world

WORD = "jabuticaba"
# Three matches far down a long page, in three spellings: the search is case-insensitive.
FILLER = "".join("<p>Linha %d de um texto comprido, sem a fruta.</p>" % i for i in range(400))
LONG_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Longa</title>
<style>body { font-family: "DejaVu Sans", sans-serif; } p { margin: 6px; }</style></head>
<body><input id="campo" style="width:400px;height:40px" autofocus
  oninput="relatar('digitado', {valor: this.value})">
%s<p id="alvo1">Uma jabuticaba no pé.</p>%s<p id="alvo2">Outra JABUTICABA madura.</p>%s
<p id="alvo3">A última Jabuticaba.</p>%s
<script src="/static/relatorio.js"></script>
<script>
  addEventListener("keydown", (evento) => relatar("tecla", {nome: evento.key}));
  let espera = null;
  addEventListener("scroll", () => {
    clearTimeout(espera);
    espera = setTimeout(() => {
      const alvos = [1, 2, 3].map((n) => {
        const caixa = document.getElementById("alvo" + n).getBoundingClientRect();
        return caixa.top >= 0 && caixa.bottom <= innerHeight;
      });
      relatar("rolagem", {y: scrollY, visiveis: alvos});
    }, 200);
  });
</script></body></html>""" % (FILLER, FILLER, FILLER, FILLER)



class FindTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.serve_page("/entrar", LONG_PAGE)

    def open_page(self):
        program = self.start(env=accessible.READABLE)
        window = program.window("Quillora")
        world.wait_page("/entrar")
        world.wait_painted(window)
        return program, window

    def bar(self, program, check, what):
        return accessible.wait_widgets(program.pid, "Quillora", check, what)

    def count_shows(self, program, text):
        return self.bar(program, lambda ws: any(w["role"] == "label" and w["name"] == text and
                                                w["states"]["showing"] for w in ws),
                        "the find bar's count %r" % text)

    def wait_visible(self, since, target):
        return world.wait_until(
            lambda: next((r for r in reversed(world.reports("rolagem"))
                          if r["quando"] > since and r["visiveis"][target - 1]), None),
            10, "match %d scrolled into view" % target)

    def keep_screenshot(self, name, window):
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, name), window)

    def test_ctrl_f_finds_counts_and_scrolls_to_each_match(self):
        program, window = self.open_page()
        since = time.time()
        world.press_keys(window, "ctrl+f")
        widgets = self.bar(program, lambda ws: any(w["role"] == "text" and w["states"]["focused"]
                                                    for w in ws), "the find entry focused")
        names = {w["role"]: [] for w in widgets}
        for w in widgets:
            names[w["role"]].append(w["name"])
        self.assertIn("Procurar na página", names["text"])
        for button in ("Resultado anterior", "Próximo resultado", "Fechar a busca"):
            self.assertIn(button, names["push button"])
        world.type_text(window, WORD)
        self.count_shows(program, "1 de 3")
        self.wait_visible(since, 1)
        # Enter and F3 go on, Shift with them back; past the last match it wraps.
        for keys, shown, target in [("Return", "2 de 3", 2), ("Return", "3 de 3", 3),
                                    ("Return", "1 de 3", 1), ("shift+Return", "3 de 3", 3),
                                    ("shift+F3", "2 de 3", 2), ("F3", "3 de 3", 3)]:
            with self.subTest(keys=keys, shown=shown):
                since = time.time()
                world.press_keys(window, keys)
                self.count_shows(program, shown)
                self.wait_visible(since, target)
        world.press_keys(window, "BackSpace")  # "jabuticab": still three
        self.count_shows(program, "1 de 3")
        world.type_text(window, "x")
        self.count_shows(program, "Nenhum resultado")

    def test_escape_closes_the_bar_and_gives_the_page_its_keys(self):
        program, window = self.open_page()
        world.press_keys(window, "ctrl+f")
        world.type_text(window, WORD)
        self.count_shows(program, "1 de 3")
        world.press_keys(window, "Return", "Return")
        self.count_shows(program, "3 de 3")
        world.press_keys(window, "Escape")
        self.bar(program, lambda ws: not any(w["role"] == "text" and w["states"]["showing"]
                                             for w in ws), "the find bar gone")
        # The keys go to the page again. (Its field no longer has them: the engine's search
        # left the match selected, as browsers do.)
        since = time.time()
        world.type_text(window, "o")
        world.wait_report("tecla", after=since, nome="o")
        # F3 with no search open opens it again, with the last search, from the top again.
        since = time.time()
        world.press_keys(window, "F3")
        self.count_shows(program, "1 de 3")
        self.wait_visible(since, 1)
        # Opened again, the bar holds the last search selected, once the engine has
        # selected its match in the page too: a word typed then replaces it.
        world.press_keys(window, "Escape")
        self.bar(program, lambda ws: not any(w["role"] == "text" and w["states"]["showing"]
                                             for w in ws), "the find bar gone again")
        world.press_keys(window, "ctrl+f")
        self.count_shows(program, "1 de 3")
        world.type_text(window, "madura")
        self.count_shows(program, "1 de 1")

    def test_a_page_loaded_while_the_bar_is_open_is_searched_anew(self):
        program, window = self.open_page()
        world.press_keys(window, "ctrl+f")
        world.type_text(window, WORD)
        self.count_shows(program, "1 de 3")
        world.serve_page("/entrar", LONG_PAGE.replace("A última Jabuticaba.", "Nada aqui."))
        since = time.time()
        world.press_keys(window, "F5")  # from the bar itself
        world.wait_page("/entrar", after=since)
        self.count_shows(program, "1 de 2")

    def test_past_the_engines_limit_the_count_says_more(self):
        world.serve_page("/entrar", "<!doctype html><meta charset=utf-8><title>Muitas</title>" +
                         "<p>caju</p>" * 1200 + '<script src="/static/relatorio.js"></script>')
        program, window = self.open_page()
        world.press_keys(window, "ctrl+f")
        world.type_text(window, "caju")
        self.count_shows(program, "1 de mais de 1000")

    def test_the_bar_at_the_default_and_the_smallest_size(self):
        program, window = self.open_page()
        for width, height in [(1280, 820), (900, 600)]:
            with self.subTest(size=(width, height)):
                world.move_resize(window, 0, 0, width, height)
                world.wait_until(lambda: (world.geometry(window)["width"],
                                          world.geometry(window)["height"]) == (width, height),
                                 10, "the window at %dx%d" % (width, height))
                world.press_keys(window, "ctrl+f")
                world.press_keys(window, "ctrl+a")
                world.type_text(window, WORD)
                self.count_shows(program, "1 de 3")
                world.press_keys(window, "Return")
                self.count_shows(program, "2 de 3")
                time.sleep(0.5)
                self.keep_screenshot("find-bar-%dx%d.png" % (width, height), window)
                world.press_keys(window, "Escape")


if __name__ == "__main__":
    unittest.main()
