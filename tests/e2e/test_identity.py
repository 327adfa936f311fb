"""The desktop identity object, window.__QUILLORA_DESKTOP__, as the pages of the main window
see it: there before their own first script, frozen, back after a reload, and absent from
the pages' frames.

The opening screen is built into the program and cannot report; it is loaded by the same
window with the same document-start script, and hands over to the sign-in page, whose report
is checked here too."""

import json
import unittest

import world

IDENTITY = {"versao": "1.0.0", "sistema": "linux", "congelado": True,
            "chaves": ["versao", "sistema"]}

# The first script of the page, at the top of <head>: what the page finds before anything
# of its own has run.
FIRST_LOOK = """<script>
  function descrever(objeto) {
    if (objeto === undefined || objeto === null) return null;
    return { versao: objeto.versao, sistema: objeto.sistema,
             congelado: Object.isFrozen(objeto), chaves: Object.keys(objeto) };
  }
  const noInicio = descrever(window.__QUILLORA_DESKTOP__);
</script>"""

TAMPERING_PAGE = """<!doctype html><html><head>%s
<meta charset="utf-8"><title>Identidade</title>
<script src="/static/relatorio.js"></script>
<script>
  const carga = Number(sessionStorage.getItem("carga") || 0) + 1;
  sessionStorage.setItem("carga", String(carga));
  const objeto = window.__QUILLORA_DESKTOP__;
  let estrito = "sem objeto";
  if (objeto) {
    objeto.versao = "9.9.9";          // sloppy mode: ignored without a word
    objeto.novo = "x";
    delete objeto.sistema;
    estrito = (function () {
      "use strict";
      try { objeto.versao = "9.9.9"; return "sem erro"; } catch (e) { return e.name; }
    })();
  }
  const depois = descrever(window.__QUILLORA_DESKTOP__);
  // The global itself is an ordinary property: a page may put something else there.
  window.__QUILLORA_DESKTOP__ = { versao: "falso", sistema: "falso" };
  relatar("identidade", { carga: carga, noInicio: noInicio, depois: depois, estrito: estrito,
                          trocado: window.__QUILLORA_DESKTOP__.versao })
    .then(function () { if (carga === 1) location.reload(); });
</script></head><body>Identidade</body></html>""" % FIRST_LOOK

FRAME_PAGE = """<!doctype html><html><head>%s<meta charset="utf-8">
<script src="/static/relatorio.js"></script></head><body><script>
  relatar("quadro", { noInicio: noInicio, nome: window.name,
                      doPai: descrever(parent.__QUILLORA_DESKTOP__) });
</script></body></html>""" % FIRST_LOOK

FRAMES_PAGE = """<!doctype html><html><head>%s<meta charset="utf-8"><title>Quadros</title>
<script src="/static/relatorio.js"></script></head><body>
<iframe name="mesma-origem" src="/teste/quadro"></iframe>
<iframe name="srcdoc" srcdoc="%s"></iframe>
<iframe id="vazio"></iframe>
<script>
  const vazio = document.getElementById("vazio").contentWindow;
  relatar("topo", { noInicio: noInicio, vazio: descrever(vazio.__QUILLORA_DESKTOP__) });
</script></body></html>""" % (FIRST_LOOK, FRAME_PAGE.replace("&", "&amp;").replace('"', "&quot;"))


class IdentityObjectTest(world.WorldTestCase):
    def test_the_page_handed_over_to_by_the_opening_screen_finds_it(self):
        self.start_and_wait()
        page = world.wait_page("/entrar")
        self.assertEqual(page["desktop"], IDENTITY)

    def test_it_is_there_before_the_pages_scripts_frozen_and_back_after_a_reload(self):
        world.serve_page("/entrar", TAMPERING_PAGE)
        self.start_and_wait()
        first = world.wait_report("identidade", carga=1)
        second = world.wait_report("identidade", carga=2)
        for name, report in (("first load", first), ("after a reload", second)):
            with self.subTest(name):
                self.assertEqual(report["noInicio"], IDENTITY)
                self.assertEqual(report["depois"], IDENTITY, "changed by the page")
                self.assertEqual(report["estrito"], "TypeError")
                self.assertEqual(report["trocado"], "falso")

    def test_frames_inside_a_page_do_not_get_it(self):
        world.serve_page("/entrar", FRAMES_PAGE)
        world.serve_page("/teste/quadro", FRAME_PAGE)
        self.start_and_wait()
        top = world.wait_report("topo")
        self.assertEqual(top["noInicio"], IDENTITY)
        self.assertIsNone(top["vazio"], "a frame made without an address")
        for name in ("mesma-origem", "srcdoc"):
            with self.subTest(name):
                frame = world.wait_report("quadro", nome=name)
                self.assertIsNone(frame["noInicio"], json.dumps(frame))
                self.assertEqual(frame["doPai"], IDENTITY)


if __name__ == "__main__":
    unittest.main()
