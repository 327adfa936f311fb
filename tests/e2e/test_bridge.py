"""The command bridge from outside: who may call, and what a refused call sees."""

import json
import time
import unittest

import world

CSRF_DOCUMENT = {"html": "<p>x</p>", "nome": "forjado"}


def js(value):
    return json.dumps(value, ensure_ascii=False).replace("</", "<\\/")


def service_page(script, body=""):
    return """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Teste</title></head>
<body>%s<script src="/static/relatorio.js"></script><script src="/static/bridge_chamar.js"></script>
<script>%s</script></body></html>""" % (body, script)


def refused(answer, command):
    return answer["ok"] is False and isinstance(answer["valor"], str) and command in answer["valor"]


class BridgeTest(world.WorldTestCase):
    def test_frames_are_judged_by_their_own_origin(self):
        frames = "".join('<iframe src="%s/static/bridge_quadro.html"></iframe>' % site
                         for site in (world.FOREIGN, world.SERVICE, world.BARE_SERVICE))
        # A sandboxed frame's origin is opaque ("null").
        sandboxed = ("<script>const p = window.__QUILLORA_IPC__;"
                     "if (!p) parent.postMessage({ok: false, valor: null, ponte: false}, '*');"
                     "else p.invoke('imprimir', {html: '', nome: 'isolado'})"
                     ".then(v => parent.postMessage({ok: true, valor: v, ponte: true}, '*'),"
                     " e => parent.postMessage({ok: false, valor: e, ponte: true}, '*'))</script>")
        script = ("addEventListener('message', (e) => relatar('chamada', Object.assign({rotulo: 'isolado'}, e.data)));"
                  "document.getElementById('isolado').srcdoc = %s;" % js(sandboxed))
        world.serve_page("/entrar", service_page(
            script, frames + '<iframe id="isolado" sandbox="allow-scripts"></iframe>'))
        program, main = self.start_and_wait()

        foreign = world.wait_report("chamada", rotulo="quadro:www.exemplo.com.br")
        self.assertTrue(foreign["ponte"], "the bridge is in every frame")
        self.assertTrue(refused(foreign, "imprimir"), foreign)
        self.assertTrue(refused(world.wait_report("chamada", rotulo="isolado"), "imprimir"))
        for host in ("www.quillora.com.br", "quillora.com.br"):
            answer = world.wait_report("chamada", rotulo="quadro:" + host)
            self.assertEqual((answer["ok"], answer["valor"]), (True, None), host)
        world.wait_until(lambda: len(world.find_windows("quadro")) == 2, 15, "two print windows")
        time.sleep(1)
        self.assertEqual(len(world.find_windows("quadro")), 2)
        self.assertEqual(world.find_windows("isolado"), [])

    def test_unknown_commands_are_refused_by_name(self):
        names = ["abrir", "Imprimir", "imprimir/", "plugin:dialog|message", "ação"]
        script = "".join("chamar(%s, %s, {});" % (js(n), js(n)) for n in names)
        world.serve_page("/entrar", service_page(script))
        self.start_and_wait()
        for name in names:
            answer = world.wait_report("chamada", rotulo=name)
            self.assertTrue(refused(answer, name), answer)

    def test_loads_of_the_bridge_address_that_are_not_calls_run_nothing(self):
        address = world.BRIDGE + "imprimir"
        body = json.dumps(CSRF_DOCUMENT)
        # A form can post this very body with an Origin; only its type gives it away.
        form = ('<iframe name="alvo"></iframe>'
                '<form id="forma" method="POST" enctype="text/plain" action="%s" target="alvo">'
                '<input name=\'{"html":"x","nome":"forjado","x":"\' value=\'"}\'></form>'
                '<img src="%s"><iframe src="%s"></iframe>') % (address, address, address)
        script = """
          const answer = (rotulo) => (r) => r.text().then((t) => relatar('chamada', {rotulo, ok: r.ok, valor: t}));
          const failed = (rotulo) => (e) => relatar('chamada', {rotulo, ok: false, valor: 'falhou ' + e});
          fetch(%(a)s).then(answer('get'), failed('get'));
          fetch(%(a)s, {method: 'POST', body: %(b)s}).then(answer('texto'), failed('texto'));
          fetch(%(a)s, {method: 'PUT', body: %(b)s, headers: {'Content-Type': 'application/json'}})
            .then(answer('put'), failed('put'));
          document.getElementById('forma').submit();
          setTimeout(() => relatar('pronto'), 1500);
        """ % {"a": js(address), "b": js(body)}
        world.serve_page("/entrar", service_page(script, form))
        program, main = self.start_and_wait()
        for label in ("get", "texto", "put"):
            answer = world.wait_report("chamada", rotulo=label)
            self.assertFalse(answer["ok"], answer)
            self.assertIn("imprimir", answer["valor"], answer)
        world.wait_report("pronto")
        time.sleep(1)
        self.assertEqual(world.find_windows("forjado"), [])
        self.assertEqual(world.find_windows("x"), [])
        self.assertTrue(program.running())

    def test_calls_that_fail_before_the_handler_still_name_the_command(self):
        # Each row reports the bridge's rejection beside the error the page meets itself.
        unsendable = """
          let own = null;
          try { JSON.stringify({html: 1n}); } catch (e) { own = String(e); }
          __QUILLORA_IPC__.invoke('imprimir', {html: 1n, nome: 'x'})
            .then(() => relatar('falha', {rotulo: 'argumentos', ok: true}),
                  (valor) => relatar('falha', {rotulo: 'argumentos', ok: false, valor, proprio: own}));
        """
        # A page whose policy lets it reach its own site only cannot reach the bridge either.
        blocked_page = """<!doctype html><html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="connect-src 'self'"><title>Fechada</title></head>
<body><script src="/static/relatorio.js"></script><script>
  fetch('quillora-ipc://localhost/imprimir', {method: 'POST', body: '{}'}).then(
    () => relatar('falha', {rotulo: 'bloqueada', ok: true}),
    (own) => __QUILLORA_IPC__.invoke('imprimir', {html: '', nome: 'fechada'}).then(
      () => relatar('falha', {rotulo: 'bloqueada', ok: true}),
      (valor) => relatar('falha', {rotulo: 'bloqueada', ok: false, valor, proprio: String(own)})));
</script></body></html>"""
        elsewhere = """
          fetch('quillora-ipc://outro/imprimir', {method: 'POST', body: '{"html":"","nome":"outro"}',
                                                  headers: {'Content-Type': 'application/json'}})
            .then((r) => r.text().then((t) => relatar('falha', {rotulo: 'outro', ok: r.ok, situacao: r.status,
                                                                 valor: t})));
        """
        world.serve_page("/fechada", blocked_page)
        world.serve_page("/entrar", service_page(unsendable + elsewhere, '<iframe src="/fechada"></iframe>'))
        program, main = self.start_and_wait()

        answer = world.wait_report("falha", rotulo="argumentos")
        self.assertFalse(answer["ok"], answer)
        self.assertTrue(answer["proprio"].startswith("TypeError"), answer)
        self.assertEqual(answer["valor"], "comando imprimir: argumentos inválidos: " + answer["proprio"])

        answer = world.wait_report("falha", rotulo="bloqueada")
        self.assertFalse(answer["ok"], answer)
        self.assertEqual(answer["valor"], "comando imprimir: " + answer["proprio"])

        answer = world.wait_report("falha", rotulo="outro")
        self.assertEqual((answer["ok"], answer["situacao"]), (False, 404), answer)
        self.assertEqual(json.loads(answer["valor"]), "comando imprimir desconhecido")
        time.sleep(1)
        self.assertEqual(world.find_windows("x|fechada|outro"), [])
        self.assertTrue(program.running())

    def test_confirm_reports_consent_only_when_given(self):
        # The engine's own dialog, drawn inside the page.
        rows = [("dismissed", ["Escape"], False), ("dismissed_again", ["Escape"], False),
                ("accepted", ["Return"], True)]
        script = """
          const ask = (rotulo) => new Promise((done) => setTimeout(() => {
            relatar('perguntou', {rotulo});
            setTimeout(() => done(relatar('respondeu', {rotulo, valor: confirm('Continuar?')})), 300);
          }, 300));
          %s.reduce((before, rotulo) => before.then(() => ask(rotulo)), Promise.resolve());
        """ % js([label for label, _, _ in rows])
        world.serve_page("/entrar", service_page(script))
        program, main = self.start_and_wait()
        for label, keys, consent in rows:
            world.wait_report("perguntou", rotulo=label)
            time.sleep(1.5)
            world.activate(main)
            world.press_keys(main, *keys)
            self.assertIs(world.wait_report("respondeu", rotulo=label)["valor"], consent, label)


if __name__ == "__main__":
    unittest.main()
