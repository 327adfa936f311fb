"""Print documents as the print window gets them: from memory, at an address of that window
alone, with an opaque origin of their own; documents of any size up to the bridge's limit; a
bounded number of print windows."""

import json
import os
import signal
import time
import unittest

import world
from test_hostile_pages import echoes
from test_print import print_dialog_of

ECHO_JS = r"""
function eco(tipo, valor) {
  new Image().src = 'https://www.quillora.com.br/eco?' + new URLSearchParams({tipo: tipo, valor: valor});
}
"""

# Builds a document of exactly `tamanho` bytes in the page (ASCII filler, so characters are
# bytes); it reports its own load, and a click on it reloads it.
DOCUMENT_JS = ECHO_JS + r"""
function documento(rotulo, tamanho, extra) {
  const cabeca = '<!doctype html><meta charset=utf-8><title>' + rotulo + '</title>' +
    '<body onclick="location.reload()" style="margin:40px">' +
    '<h1 style="font-size:64px;color:#1f3a93">Primeiras palavras ' + rotulo + '</h1>' +
    '<script>' + eco.toString() + 'eco("carregado", ' + JSON.stringify(rotulo) + ');' + (extra || '') + '<\/script>';
  const linha = '<p>Relatorio mensal: situacao concluida</p>\n';
  let html = cabeca + linha.repeat(Math.max(0, Math.floor((tamanho - cabeca.length) / linha.length)));
  return html + ' '.repeat(Math.max(0, tamanho - html.length));
}
"""


def page(script, body=""):
    return """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Teste</title></head>
<body style="margin:0;height:100vh;background:#dde6f3"><h1>Imprimir</h1>%s<script src="/static/relatorio.js"></script>
<script src="/static/bridge_chamar.js"></script><script>%s</script><script>%s</script></body></html>""" % (
        body, DOCUMENT_JS, script)


def wait_echoes(tipo, value, count, timeout=world.DEFAULT_TIMEOUT):
    return world.wait_until(lambda: echoes(tipo).count(value) >= count, timeout,
                            "%d echo(es) %r = %r" % (count, tipo, value))


def cancel(dialog):
    world.press_keys(dialog, "Escape")
    world.wait_window_gone(dialog, timeout=30)


def renderers(program):
    return set(world.children_named(program.pid, "WebKitWebProces"))


# Each click on the main window's page makes its next call of `chamadas`, a list of
# [rotulo, tamanho, extra] rows, so the test decides when each comes.
CALLS_ON_CLICK = """
  let proxima = 0;
  document.body.onclick = () => {
    const chamada = chamadas[proxima++];
    if (!chamada) return window.depois && window.depois();
    const [rotulo, tamanho, extra] = chamada;
    const html = documento(rotulo, tamanho, extra);
    relatar('pedido', {rotulo: rotulo, bytes: new TextEncoder().encode(html).length});
    chamar(rotulo, 'imprimir', {html: html, nome: rotulo});
  };
"""


class PrintDocumentCase(world.WorldTestCase):
    def start_with_calls(self, calls, script=""):
        world.serve_page("/entrar", page("const chamadas = %s;" % json.dumps(calls) + CALLS_ON_CLICK + script))
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(main)
        return program, main

    def next_call(self, main, label, timeout=world.DEFAULT_TIMEOUT):
        """Clicks for the page's next call and returns the bridge's answer to it."""
        world.click(main, 300, 300)
        return world.wait_report("chamada", timeout=timeout, rotulo=label)

    # One click makes a round's calls at once: a click between two dialogs coming up would
    # lose the focus to them.
    ROUNDS_ON_CLICK = """
      const umaChamada = document.body.onclick;
      document.body.onclick = () => { const n = porRodada.shift(); for (let i = 0; i < n; i++) umaChamada(); };
    """

    def start_with_rounds(self, rounds):
        """rounds: lists of (rotulo, tamanho); each click makes the next round's calls."""
        calls = [[label, size, ""] for labels in rounds for label, size in labels]
        return self.start_with_calls(
            calls, "const porRodada = %s;" % json.dumps([len(labels) for labels in rounds]) + self.ROUNDS_ON_CLICK)

    def print_and_close_round(self, program, main, labels):
        """Makes the next round's calls, waits for each window's dialog, then cancels and closes each."""
        world.click(main, 300, 300)
        windows = []
        for label, _ in labels:
            self.assertTrue(world.wait_report("chamada", timeout=120, rotulo=label)["ok"])
            window = program.window(label, timeout=60)
            windows.append((window, print_dialog_of(window, timeout=120)))
        for window, dialog in windows:
            cancel(dialog)
            world.close_window(window)
            world.wait_window_gone(window, timeout=30)


class PrintDocumentTest(PrintDocumentCase):
    def test_documents_of_every_size_up_to_the_limit_print(self):
        sizes = [("pequeno", 1000), ("medio", 3_000_000), ("grande", 20_000_000), ("limite", 64_000_000 - 1)]
        program, main = self.start_with_calls([[name, size, ""] for name, size in sizes])
        for name, size in sizes:
            with self.subTest(name):
                answer = self.next_call(main, name, timeout=120)
                self.assertEqual(world.wait_report("pedido", rotulo=name)["bytes"], size)
                self.assertTrue(answer["ok"], answer)
                window = program.window(name, timeout=60)
                dialog = print_dialog_of(window, timeout=120)
                wait_echoes("carregado", name, 1)
                cancel(dialog)
                world.wait_painted(window)
                self.assertGreater(world.colour_count(window), 8, "the document's first words are on screen")
                world.close_window(window)
                world.wait_window_gone(window, timeout=30)
        self.assertEqual(echoes("carregado"), [name for name, _ in sizes], "each document loaded once")

    def test_a_document_has_an_origin_of_its_own_and_reaches_nothing_of_the_service(self):
        world.scenario("/entrar", headers={"Set-Cookie": "sessao=segredo; Path=/; Secure"},
                       body=page("localStorage.setItem('guardado', 'segredo');"
                                 "const chamadas = %s;" % json.dumps([["isolado", 1000, r"""
            const visto = {origem: self.origin};
            try { visto.cookie = document.cookie; } catch (e) { visto.cookie = 'erro ' + e.name; }
            try { visto.armazenamento = String(localStorage.getItem('guardado')); }
            catch (e) { visto.armazenamento = 'erro ' + e.name; }
            try { visto.banco = typeof indexedDB.open('x'); } catch (e) { visto.banco = 'erro ' + e.name; }
            eco('isolamento', JSON.stringify(visto));
            window.__QUILLORA_IPC__.invoke('imprimir', {html: '<p>de dentro</p>', nome: 'de dentro'}).then(
              () => eco('ponte', 'resolvida'), (e) => eco('ponte', 'recusada ' + e));
            fetch('/api/saude').then(() => eco('relativo', 'carregou'), () => eco('relativo', 'nada'));
        """]]) + CALLS_ON_CLICK))
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(main)
        self.assertTrue(self.next_call(main, "isolado")["ok"])
        window = program.window("isolado")
        seen = json.loads(world.wait_until(lambda: (echoes("isolamento") or [None])[0], what="what the document saw"))
        self.assertEqual(seen["origem"], "null")
        for reached in ("cookie", "armazenamento", "banco"):
            self.assertNotIn("segredo", seen[reached], reached)
        self.assertTrue(seen["armazenamento"].startswith("erro"), seen)
        self.assertEqual(world.wait_until(lambda: (echoes("ponte") or [None])[0]),
                         "recusada comando imprimir não permitido nesta página")
        # A relative address resolves against the document's own address, which serves nothing else.
        self.assertEqual(world.wait_until(lambda: (echoes("relativo") or [None])[0]), "nada")
        self.assertEqual(world.find_windows("de dentro"), [])
        cancel(print_dialog_of(window))

    def test_no_other_window_or_page_gets_a_documents_address(self):
        first_address = "quillora://impressao-0/documento"
        # The second document and the main window's page each try to load the first one.
        program, main = self.start_with_calls(
            [["primeiro", 1000, ""],
             ["segundo", 1000, "const q = document.createElement('iframe'); q.src = %s;"
                               "document.body.appendChild(q);" % json.dumps(first_address)]],
            """
            window.depois = () => {
              const q = document.createElement('iframe'); q.src = %s;
              q.onload = () => relatar('quadro', {});
              document.body.appendChild(q);
            };
            """ % json.dumps(first_address))
        self.assertTrue(self.next_call(main, "primeiro")["ok"])
        first = program.window("primeiro")
        cancel(print_dialog_of(first))
        self.assertTrue(self.next_call(main, "segundo")["ok"])
        second = program.window("segundo")
        cancel(print_dialog_of(second))
        world.click(main, 300, 300)
        world.wait_report("quadro")
        time.sleep(2)
        self.assertEqual(echoes("carregado").count("primeiro"), 1, "only its own window loaded the first document")
        self.assertTrue(world.window_exists(first) and world.window_exists(second))

    def test_a_reload_and_a_killed_renderer_bring_the_document_and_the_dialog_back(self):
        program, main = self.start_with_calls([["recarga", 2_000_000, ""]])
        before = renderers(program)
        self.assertTrue(self.next_call(main, "recarga")["ok"])
        window = program.window("recarga")
        cancel(print_dialog_of(window))
        wait_echoes("carregado", "recarga", 1)

        # The document reloads itself on a click.
        world.click(window, 400, 400)
        cancel(print_dialog_of(window, timeout=60))
        wait_echoes("carregado", "recarga", 2)

        own = world.wait_until(lambda: renderers(program) - before, what="the print window's renderer")
        for pid in own:
            os.kill(pid, signal.SIGKILL)
        cancel(print_dialog_of(window, timeout=60))
        wait_echoes("carregado", "recarga", 3)
        self.assertTrue(world.window_exists(window))
        self.assertGreater(world.colour_count(window), 8)


class PrintWindowBoundTest(PrintDocumentCase):
    def test_a_loop_of_a_hundred_calls_opens_twenty_windows_and_one_more_once_one_has_closed(self):
        world.serve_page("/entrar", page("""
          Promise.all(Array.from({length: 100}, (_, i) =>
            chamar('laco-' + i, 'imprimir', {html: '<p>laco ' + i + '</p>', nome: 'laco-' + i}))
          ).then(() => relatar('todas'));
          document.body.onclick = () => chamar('depois', 'imprimir', {html: '<p>depois</p>', nome: 'depois'});
        """))
        program, main = self.start_and_wait()
        world.wait_report("todas", timeout=120)
        answers = [r for r in world.reports("chamada") if r["rotulo"].startswith("laco-")]
        self.assertEqual(len(answers), 100)
        opened = sorted(r["rotulo"] for r in answers if r["ok"])
        refused = [r["valor"] for r in answers if not r["ok"]]
        self.assertEqual(len(opened), 20)
        self.assertEqual(set(refused), {"comando imprimir recusado: há janelas de impressão demais abertas"})
        self.assertEqual(len(refused), 80)
        windows = [program.window(label, timeout=60) for label in opened]

        world.close_window(windows[0])
        world.wait_window_gone(windows[0], timeout=30)
        world.click(main, 300, 300)
        self.assertTrue(world.wait_report("chamada", rotulo="depois")["ok"])
        program.window("depois")


if __name__ == "__main__":
    unittest.main()
