"""Hostile pages, permissions and untrusted certificates, seen from outside.

A page may flood the program with requests, try to run the bridge from documents and loads
that have no right to it, ask for every device and permission, or be served by a host whose
certificate the system does not trust. Each case checks what got through (windows, hand-offs
to the recorders, requests the service saw) and that the program answered throughout."""

import base64
import json
import os
import socket
import ssl
import subprocess
import threading
import time
import unittest
import urllib.parse

import world
import test_opening_screen as opening

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE, BARE, FOREIGN = world.SERVICE, world.BARE_SERVICE, world.FOREIGN
BRIDGE = world.BRIDGE + "imprimir"
SETTLE = 1.5  # long enough for a late, unwanted window or hand-off to show


def js(value):
    # A literal that cannot end the script element it sits in.
    return json.dumps(value, ensure_ascii=False).replace("</", "<\\/")


def service_page(script, body=""):
    return """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Teste</title>
<style>html, body {{ margin: 0; height: 100%; }}
.tudo {{ position: fixed; inset: 0; display: block; width: 100%; height: 100%; background: #dde6f3; }}</style></head>
<body>{body}<script src="/static/relatorio.js"></script><script src="/static/bridge_chamar.js"></script>
<script>{script}</script></body></html>""".format(body=body, script=script)


def windows_of(program):
    """Every visible window of the program, dialogs included."""
    return [w for w in world.find_windows(".*") if world.window_pid(w) == program.pid]


def echoes(tipo):
    found = []
    for r in world.requests("/eco"):
        query = urllib.parse.parse_qs(r["query"])
        if query.get("tipo") == [tipo]:
            found.append(query.get("valor", [""])[0])
    return found


def wait_echo(tipo, timeout=world.DEFAULT_TIMEOUT):
    return world.wait_until(lambda: (echoes(tipo) or [None])[0], timeout, "echo %r" % tipo)


# Reports by image, from documents (data:, opaque origins) that cannot post a report.
ECHO = "new Image().src = 'https://www.quillora.com.br/eco?tipo=' + %s + '&valor=' + encodeURIComponent(%s);"


def echo_js(tipo_expression, value_expression):
    return ECHO % (tipo_expression, value_expression)


class HostileCase(world.WorldTestCase):
    def keep_screenshot(self, name, window=None):
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, name), window)

    def assert_responsive(self, main, text="vivo"):
        """The main window still takes input and its page still runs."""
        world.activate(main)
        world.click(main, 200, 20)
        world.type_text(main, text)
        world.wait_report("digitado", valor=text, timeout=20)


INPUT = '<input id="campo" style="position:fixed;left:0;top:0;width:400px;height:40px;z-index:2" ' \
        'oninput="relatar(\'digitado\', {valor: this.value})">'


# ---------------------------------------------------------------------------------------

class FloodTest(HostileCase):
    def test_a_flood_of_window_open_hands_each_request_off_once(self):
        count = 40
        # In a click's gesture and then from timers without one; every call gets no window.
        script = """
          const abrir = (tipo, i) => window.open('https://www.exemplo.com.br/h/' + tipo + '-' + i);
          document.getElementById('alvo').addEventListener('click', () => {
            const dados = [];
            for (let i = 0; i < %(n)d; i++) dados.push(String(abrir('clique', i)));
            relatar('aberturas', {modo: 'clique', valores: dados});
          });
          const dados = [];
          for (let i = 0; i < %(n)d; i++) dados.push(String(abrir('script', i)));
          relatar('aberturas', {modo: 'script', valores: dados});
        """ % {"n": count}
        world.serve_page("/entrar", service_page(script, INPUT + '<div id="alvo" class="tudo"></div>'))
        program, main = self.start_and_wait()
        scripted = world.wait_report("aberturas", modo="script")
        world.click(main, 400, 400)
        clicked = world.wait_report("aberturas", modo="clique")
        for report in (scripted, clicked):
            self.assertEqual(report["valores"], ["null"] * count, report["modo"])

        time.sleep(SETTLE)
        handed = world.recorded("https")
        print("\nwindow.open x%d from a script: %d hand-off(s); x%d in one click: %d"
              % (count, sum("/h/script-" in h for h in handed), count, sum("/h/clique-" in h for h in handed)))
        self.assertEqual(len(handed), len(set(handed)), "a request handed off twice")
        allowed = {FOREIGN + "/h/%s-%d" % (kind, i) for kind in ("clique", "script") for i in range(count)}
        self.assertLessEqual(set(handed), allowed)
        self.assertIn(FOREIGN + "/h/clique-0", handed, "the click's own request is handed off")
        self.assertEqual(world.requests(host="www.exemplo.com.br"), [])
        self.assertEqual(windows_of(program), [main])
        self.assert_responsive(main)

    def test_a_flood_of_refused_schemes_hands_off_only_what_the_user_clicked(self):
        count, clicks = 20, 15
        # Navigations from timers, each in a task of its own: none is the user's, so none
        # reaches a handler, and the page stays.
        script = """
          const alvos = [];
          for (let i = 0; i < %(n)d; i++) {
            alvos.push('mailto:enxurrada-' + i + '@exemplo.com.br', 'file:///etc/hostname?' + i,
                       'sms:+55' + i, 'quillora-ipc://localhost/imprimir?' + i, 'ftp://exemplo.com.br/' + i);
          }
          alvos.forEach((alvo, i) => setTimeout(() => { location.href = alvo; }, 20 * i));
          setTimeout(() => relatar('navegou', {quantas: alvos.length}), 20 * alvos.length + 500);
        """ % {"n": count}
        world.serve_page("/entrar", service_page(
            script, INPUT + '<a class="tudo" href="mailto:clique@exemplo.com.br">e-mail</a>'))
        program, main = self.start_and_wait()
        started = world.wait_report("pagina", pagina="/entrar")
        world.wait_report("navegou", timeout=60)
        time.sleep(SETTLE)
        self.assertEqual(world.all_recorded(), {})

        # Each of the user's clicks is one hand-off.
        world.activate(main)
        subprocess.run(["xdotool", "mousemove", "--window", str(main), "600", "500",
                        "click", "--repeat", str(clicks), "--delay", "80", "1"], check=True)
        try:
            world.wait_recorded("mailto", clicks, timeout=30)
        finally:
            time.sleep(SETTLE)
            print("\n%d scripted navigations, %d clicks: %d hand-off(s)"
                  % (5 * count, clicks, len(world.recorded("mailto"))))
        self.assertEqual(world.all_recorded(), {"mailto": ["mailto:clique@exemplo.com.br"] * clicks})
        self.assertEqual(windows_of(program), [main])
        # The page that asked is the one still shown.
        self.assertEqual([r for r in world.shown_pages() if r["quando"] > started["quando"]], [])
        self.assert_responsive(main)

    def test_a_flood_of_imprimir_gives_each_call_its_own_window_and_label(self):
        count = 12
        script = """
          Promise.all(Array.from({length: %(n)d}, (_, i) =>
            chamar('enxurrada-' + i, 'imprimir', {html: '<p>documento ' + i + '</p>', nome: 'enxurrada-' + i}))
          ).then(() => relatar('todas'));
        """ % {"n": count}
        world.serve_page("/entrar", service_page(script, INPUT))
        program, main = self.start_and_wait()
        world.wait_report("todas", timeout=60)
        for i in range(count):
            answer = world.wait_report("chamada", rotulo="enxurrada-%d" % i)
            self.assertEqual((answer["ok"], answer["valor"]), (True, None), i)
        windows = {i: program.window("enxurrada-%d" % i) for i in range(count)}
        self.assertEqual(len(set(windows.values())), count)
        # One print dialog each; nothing else of the program's on the screen.
        world.wait_until(lambda: len(windows_of(program)) == 1 + 2 * count, 60, "a dialog over each window")
        time.sleep(SETTLE)
        self.assertEqual(len(windows_of(program)), 1 + 2 * count)
        self.assert_responsive(main)

        for window in windows.values():
            world.close_window(window)
        world.close_window(main)
        self.assertEqual(program.wait_exit(60), 0)
        labels = sorted(k for k in world.read_window_state() if k.startswith("impressao-"))
        self.assertEqual(labels, sorted("impressao-%d" % i for i in range(count)))


# ---------------------------------------------------------------------------------------

class OpaqueOriginTest(HostileCase):
    def data_document(self, tipo):
        """A data: document that calls imprimir and echoes how the call ended."""
        script = ("const p = window.__QUILLORA_IPC__;" + echo_js(js(tipo + "-carregado"), "'sim'") +
                  "if (!p) {" + echo_js(js(tipo), "'sem ponte'") + "} else "
                  "p.invoke('imprimir', {html: '<p>x</p>', nome: %s}).then((v) => {%s}, (e) => {%s});"
                  % (js("opaco-" + tipo), echo_js(js(tipo), "'aceita ' + v"),
                     echo_js(js(tipo), "'recusada ' + e")))
        html = "<!doctype html><meta charset=utf-8><title>dados</title><script>%s</script>" % script
        return "data:text/html;base64," + base64.b64encode(html.encode()).decode()

    def test_a_data_document_neither_takes_the_main_window_nor_prints(self):
        top_by_script = self.data_document("topo-script")
        top_by_click = self.data_document("topo-clique")
        framed = self.data_document("quadro")
        script = """
          document.getElementById('alvo').addEventListener('click', () => relatar('clicado'));
          setTimeout(() => { location.href = %(top)s; }, 300);
          setTimeout(() => relatar('ainda_aqui', {endereco: location.href}), 1500);
        """ % {"top": js(top_by_script)}
        body = (INPUT + '<a id="alvo" class="tudo" href="%s">dados</a><iframe src="%s"></iframe>'
                % (top_by_click, framed))
        world.serve_page("/entrar", service_page(script, body))
        program, main = self.start_and_wait()

        # A data: frame runs, has the bridge, and is refused by it: its origin is opaque.
        world.wait_until(lambda: echoes("quadro-carregado"), what="the data: frame")
        answer = wait_echo("quadro")
        self.assertTrue(answer.startswith("recusada ") and "imprimir" in answer, answer)

        # The engine does not let the page move its own top frame to data:, by script or link.
        world.wait_report("ainda_aqui", endereco=SERVICE + "/entrar")
        world.click(main, 600, 500)
        world.wait_report("clicado")
        time.sleep(SETTLE)
        self.assertEqual(echoes("topo-script-carregado") + echoes("topo-clique-carregado"), [])
        self.assertEqual(echoes("topo-script") + echoes("topo-clique"), [])
        self.assertEqual(world.find_windows("opaco-.*"), [])
        self.assertEqual(windows_of(program), [main])
        self.assert_responsive(main)

    def test_the_bridge_reached_by_navigation_or_beacon_runs_nothing(self):
        document = json.dumps({"html": "<p>x</p>", "nome": "forjado"})
        form = ('<form id="forma" method="POST" enctype="text/plain" action="%s">'
                '<input name=\'{"html":"x","nome":"forjado","x":"\' value=\'"}\'></form>') % BRIDGE
        script = """
          const passos = [
            () => navigator.sendBeacon(%(a)s, %(b)s),
            () => navigator.sendBeacon(%(a)s, new Blob([%(b)s], {type: 'application/json'})),
            () => { location.href = %(a)s; },
            () => { location.assign(%(a)s + '?html=x&nome=forjado'); },
            () => { document.getElementById('forma').submit(); },
          ];
          passos.forEach((passo, i) => setTimeout(() => {
            let valor;
            try { valor = String(passo()); } catch (e) { valor = 'erro ' + e; }
            relatar('passo', {i, valor});
          }, 300 * (i + 1)));
          setTimeout(() => relatar('pronto', {endereco: location.href}), 300 * (passos.length + 2));
        """ % {"a": js(BRIDGE), "b": js(document)}
        world.serve_page("/entrar", service_page(script, INPUT + form))
        program, main = self.start_and_wait()
        world.wait_report("pronto", endereco=SERVICE + "/entrar", timeout=20)
        time.sleep(SETTLE)
        self.assertEqual(world.find_windows("forjado|x|Imprimir"), [])
        self.assertEqual(windows_of(program), [main])
        self.assertEqual(world.all_recorded(), {})
        self.assertEqual(len(world.shown_pages()), 1, "the page stayed as it was")
        self.assert_responsive(main)


# ---------------------------------------------------------------------------------------

# ---------------------------------------------------------------------------------------

class PermissionTest(HostileCase):
    def test_every_permission_a_page_asks_for_is_refused_without_a_prompt(self):
        page = "/static/hostil_permissoes.html"
        # A user who has said no to everything the program asks about: nothing may then
        # wait for an answer or be granted.
        folder = os.path.join(os.environ["XDG_DATA_HOME"], world.APP_ID)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "permissoes.json"), "w", encoding="utf-8") as f:
            json.dump({world.SERVICE: {kind: "negado" for kind in (
                "notificacoes", "camera", "microfone", "localizacao", "area-de-transferencia")}}, f)
        world.serve_page("/entrar", "<script>location.replace(%s)</script>" % js(page))
        program, main = self.start_and_wait()
        world.wait_page(page)
        world.wait_report("pedidos_feitos", timeout=40)
        world.click(main, 400, 400)
        pointer = world.wait_report("ponteiro", timeout=20)
        world.wait_report("permissao", nome="area_de_transferencia_no_clique", timeout=20)
        time.sleep(SETTLE)

        asked = {r["nome"]: r["resultado"] for r in world.reports("permissao")}
        told = {r["nome"]: r["estado"] for r in world.reports("estado")}
        print("\n" + "\n".join("%-32s %s" % item for item in sorted(asked.items())))
        print("\n".join("query %-26s %s" % item for item in sorted(told.items())))
        self.assertEqual(len(asked), 9, asked)
        for name, result in asked.items():
            with self.subTest(name):
                # Nothing waits for an answer (a prompt would) and nothing is granted.
                self.assertTrue(result.startswith("recusada"), result)
        self.assertEqual(pointer["resultado"], "recusada")
        self.assertNotIn("granted", told.values())
        self.assertEqual(told["geolocation"], "denied")
        self.assertEqual(windows_of(program), [main])


# ---------------------------------------------------------------------------------------
# A service of the test's own on 127.0.0.1:443, with a certificate per host name

def make_ca(folder, name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=" + name, "-days", "1",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"],
                   check=True, capture_output=True)
    return cert, key


def make_certificate(folder, host, ca):
    """A certificate for host signed by ca (cert, key)."""
    key, cert = os.path.join(folder, host + ".key"), os.path.join(folder, host + ".pem")
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-subj", "/CN=" + host, "-out", cert + ".csr"], check=True, capture_output=True)
    with open(cert + ".ext", "w") as f:
        f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % host)
    subprocess.run(["openssl", "x509", "-req", "-in", cert + ".csr", "-CA", ca[0], "-CAkey", ca[1],
                    "-CAcreateserial", "-out", cert, "-days", "1", "-extfile", cert + ".ext"],
                   check=True, capture_output=True)
    return cert, key


class OwnService(world.StandInService):
    """Stands in for the world's service (whose listeners are shut). Hosts in `untrusted` get a
    certificate of a CA the system does not know, the others one of the run's CA. Serves
    `pages` ({path: html}), the files under /static/, and takes reports at /relatorio.
    Notes every handshake refused (with the name asked for) and every request."""

    def __init__(self, pages, untrusted):
        folder = os.path.join(world.world_dir(), "own-service")
        os.makedirs(folder, exist_ok=True)
        run_ca = (os.path.join(world.world_dir(), "ca", "ca.pem"), os.path.join(world.world_dir(), "ca", "ca.key"))
        unknown_ca = make_ca(folder, "desconhecida")
        self.contexts = {}
        for host in ("www.quillora.com.br", "quillora.com.br"):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*make_certificate(folder, host, unknown_ca if host in untrusted else run_ca))
            self.contexts[host] = context
        self.default = self.contexts["www.quillora.com.br"]
        self.default.sni_callback = self._choose
        self.pages = pages
        super().__init__()

    def _choose(self, connection, name, _context):
        connection.context = self.contexts.get(name, self.default)
        connection.sni = name

    def seen(self, kind):
        """The details of every event of that kind, oldest first."""
        return [event[2:] for event in self.noted(kind)]

    def reports(self, tipo):
        return [r for r in self.seen("report") if r[0].get("tipo") == tipo]

    def serve(self, connection):
        connection.settimeout(30)
        try:
            tls = self.default.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.note("refused", getattr(error, "reason", str(error)))
            return
        with tls:
            try:
                self._answer(tls)
            except (ssl.SSLError, OSError):
                pass

    def _answer(self, tls):
        data = self.read_head(tls)
        if data is None:
            return
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, target = lines[0].split(" ")[:2]
        headers = {k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:] if ":" in line)}
        length = int(headers.get("content-length", 0))
        while len(body) < length:
            body += tls.recv(65536)
        host, path = headers.get("host", "").split(":")[0], target.split("?")[0]
        self.note("request", host, method, path)
        status, kind, answer = 404, "text/plain", b""
        if method == "POST" and path == "/relatorio":
            self.note("report", json.loads(body or b"{}"))
            status = 204
        elif path in self.pages:
            status, kind, answer = 200, "text/html; charset=utf-8", self.pages[path].encode()
        elif path == "/api/saude":
            status, kind, answer = 200, "application/json", b'{"situacao":"ok"}'
        elif path.startswith("/static/") and os.path.isfile(os.path.join(HERE, "pages", path[8:])):
            with open(os.path.join(HERE, "pages", path[8:]), "rb") as f:
                answer = f.read()
            status, kind = 200, "text/javascript; charset=utf-8" if path.endswith(".js") else "text/html"
        tls.sendall(b"HTTP/1.1 %d X\r\nContent-Type: %s\r\nContent-Length: %d\r\nCache-Control: no-store\r\n"
                    b"Connection: close\r\n\r\n" % (status, kind.encode(), len(answer)) + answer)


class UntrustedCertificateTest(HostileCase):
    def own_service(self, pages, untrusted):
        own = OwnService(pages, untrusted)
        self.addCleanup(own.close)
        return own

    def assert_nothing_offered(self, program, expected_windows):
        """No dialog, no other window: nothing asks the user to trust the certificate."""
        time.sleep(SETTLE)
        self.assertEqual(sorted(windows_of(program)), sorted(expected_windows))
        self.assertEqual(world.all_recorded(), {})

    def test_an_untrusted_service_leaves_the_opening_screen_without_connection(self):
        own = self.own_service({"/entrar": "<title>Entrar</title><p>não deveria aparecer</p>"},
                               untrusted={"www.quillora.com.br", "quillora.com.br"})
        program, main = self.start_and_wait()
        opening.wait_state(main, opening.NO_CONNECTION, timeout=20)
        world.wait_until(lambda: own.seen("refused"), what="a refused handshake")
        # The retry tries again, and is refused again.
        refused = len(own.seen("refused"))
        world.press_keys(main, "Tab", "Return")
        world.wait_until(lambda: len(own.seen("refused")) > refused, 20, "the retry's handshake")
        opening.wait_state(main, opening.NO_CONNECTION, timeout=20)
        self.keep_screenshot("sem-conexao.png", main)
        self.assertEqual(own.seen("request"), [])
        self.assertEqual(world.window_title(main), "Quillora")
        self.assert_nothing_offered(program, [main])

    def test_pages_and_print_documents_reach_nothing_on_an_untrusted_host(self):
        untrusted = BARE + "/alvo"
        # Each window moves on when the test says so, once its own loads have been
        # refused: a navigation started earlier would stop them, on a busy machine
        # before their handshake.
        moves_on_a_key = 'addEventListener("keydown", () => { location.href = %s; });'
        document = ('<p>documento</p><img src="%s.png"><iframe src="%s-quadro"></iframe><script>%s</script>'
                    % (untrusted, untrusted, moves_on_a_key % js(untrusted + "-impressao")))
        entrar = service_page("chamar('imprimir', 'imprimir', {html: %s, nome: 'documento'}); %s"
                              % (js(document), moves_on_a_key % js(untrusted + "-principal")),
                              '<iframe src="%s-quadro-principal"></iframe>' % untrusted)
        own = self.own_service({"/entrar": entrar}, untrusted={"quillora.com.br"})
        program, main = self.start_and_wait()
        world.wait_until(lambda: own.reports("pagina"), what="the trusted sign-in page")
        window = program.window("documento")
        dialog = world.wait_until(lambda: next((w for w in windows_of(program)
                                                if world.window_type(w) == ["DIALOG"]), None),
                                  what="the print dialog")
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        # The frames and the image of both windows, then each window's own move.
        for handshakes, moving in ((3, None), (4, main), (5, window)):
            if moving:
                world.press_keys(moving, "n")
            world.wait_until(lambda: len(own.seen("refused")) >= handshakes, 20, "%d handshakes" % handshakes)
        time.sleep(2)
        self.keep_screenshot("principal.png", main)
        self.keep_screenshot("impressao.png", window)
        requests = own.seen("request")
        self.assertEqual([r for r in requests if r[0] != "www.quillora.com.br"], [], requests)
        self.assertEqual([r for r in requests if "/alvo" in r[2]], [])
        self.assertEqual(len(own.reports("pagina")), 1, "no second page reported")
        # The engine's error page is a finished load of the print window, which brings
        # its own print dialog again: that asks nothing about the certificate.
        reprinted = [w for w in windows_of(program)
                     if world.window_title(w) == "Print" and world.transient_for(w) == window]
        self.assert_nothing_offered(program, [main, window, *reprinted])


if __name__ == "__main__":
    unittest.main()
