"""The test world itself: names, certificates, the service's scenarios, the recorder
handlers and the display work as the other end-to-end tests assume."""

import http.client
import json
import os
import socket
import ssl
import subprocess
import time
import unittest
import urllib.error
import urllib.request
import zipfile

import world


def fetch(url, timeout=10, data=None, headers=None):
    """(status, body, headers) of one request made with the system's trust store."""
    request = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.status, answer.read(), answer.headers
    except urllib.error.HTTPError as error:
        return error.code, error.read(), error.headers


class ServiceByNameTest(world.WorldTestCase):
    def test_both_service_hosts_answer_over_https_with_the_runs_ca(self):
        rows = [
            ("health", world.SERVICE + "/api/saude", 200, b'"situacao"'),
            ("bare host health", world.BARE_SERVICE + "/api/saude", 200, b'"situacao"'),
            ("sign-in page", world.SERVICE + "/entrar", 200, "Entrar".encode()),
            ("manifest", world.SERVICE + "/desktop/versao.json", 200, b'"versao":"1.0.0"'),
            ("sample page", world.SERVICE + "/amostra", 200, b"relatorio.js"),
            ("static page file", world.SERVICE + "/static/relatorio.js", 200, b"relatar"),
            ("unknown path", world.SERVICE + "/nao-existe", 404, "não encontrada".encode()),
            ("path escaping the pages", world.SERVICE + "/static/../service.py", 404, b""),
        ]
        for name, url, status, needle in rows:
            with self.subTest(name):
                got_status, body, _ = fetch(url)
                self.assertEqual(got_status, status)
                self.assertIn(needle, body)

    def test_the_certificate_is_trusted_only_for_its_hosts(self):
        context = ssl.create_default_context()
        with socket.create_connection(("127.0.0.1", 443), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                context.wrap_socket(raw, server_hostname="www.outro.com.br")

    def test_names_outside_the_world_fail_at_once(self):
        started = time.monotonic()
        with self.assertRaises(socket.gaierror):
            socket.getaddrinfo("www.google.com", 443, flags=socket.AI_ADDRCONFIG)
        self.assertLess(time.monotonic() - started, 5)

    def test_the_request_log_keeps_method_host_path_and_headers(self):
        fetch(world.BARE_SERVICE + "/desktop/versao.json?x=1", headers={"X-Teste": "sim"})
        [entry] = world.requests("/desktop/versao.json")
        self.assertEqual(entry["method"], "GET")
        self.assertEqual(entry["host"], "quillora.com.br")
        self.assertEqual(entry["query"], "x=1")
        self.assertEqual(entry["headers"]["x-teste"], "sim")
        self.assertEqual(entry["scheme"], "https")

    def test_reports_posted_by_pages_are_read_back(self):
        body = json.dumps({"tipo": "pagina", "pagina": "/entrar", "online": True}).encode()
        status, _, _ = fetch(world.SERVICE + "/relatorio", data=body,
                             headers={"Content-Type": "application/json"})
        self.assertEqual(status, 204)
        fetch(world.SERVICE + "/relatorio", data=b"not json {")
        report = world.wait_page("/entrar")
        self.assertEqual(report["_host"], "www.quillora.com.br")
        self.assertTrue(report["online"])
        self.assertEqual(world.current_page()["pagina"], "/entrar")
        self.assertEqual(world.reports("")[0]["invalido"], "not json {")


class ScenarioTest(world.WorldTestCase):
    def test_status_body_headers_and_count(self):
        world.scenario("/api/saude", status=503, body="fora do ar", headers={"X-Motivo": "teste"},
                       times=1)
        status, body, headers = fetch(world.SERVICE + "/api/saude")
        self.assertEqual((status, body, headers["X-Motivo"]), (503, b"fora do ar", "teste"))
        status, body, _ = fetch(world.SERVICE + "/api/saude")
        self.assertEqual((status, body), (200, b'{"situacao":"ok"}'))

    def test_a_scenario_for_one_host_leaves_the_other(self):
        world.scenario("/entrar", status=500, host="quillora.com.br")
        self.assertEqual(fetch(world.BARE_SERVICE + "/entrar")[0], 500)
        self.assertEqual(fetch(world.SERVICE + "/entrar")[0], 200)

    def test_test_pages_can_be_served_at_any_path(self):
        world.serve_page("/teste/pagina", "<p>olá</p>")
        status, body, headers = fetch(world.SERVICE + "/teste/pagina")
        self.assertEqual((status, body.decode()), (200, "<p>olá</p>"))
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")

    def test_delay_and_slow_body_take_their_time(self):
        rows = [
            ("delay", dict(delay=1.0, body="x"), 1.0, b"x"),
            ("slow", dict(mode="slow", interval=0.1, body="abcdefghij"), 0.9, b"abcdefghij"),
        ]
        for name, settings, at_least, expected in rows:
            with self.subTest(name):
                world.scenario("/lento", **settings)
                started = time.monotonic()
                status, body, _ = fetch(world.SERVICE + "/lento")
                self.assertGreaterEqual(time.monotonic() - started, at_least)
                self.assertEqual((status, body), (200, expected))

    def test_hang_reset_and_refusal_fail_the_client_each_in_its_way(self):
        world.scenario("/api/saude", mode="hang")
        with self.assertRaises((TimeoutError, socket.timeout, urllib.error.URLError)):
            fetch(world.SERVICE + "/api/saude", timeout=1.5)
        self.assertEqual(len(world.requests("/api/saude")), 1)  # it was read, not answered

        world.scenario("/api/saude", mode="reset")
        with self.assertRaises((ConnectionResetError, urllib.error.URLError)) as caught:
            fetch(world.SERVICE + "/api/saude")
        self.assertNotIsInstance(getattr(caught.exception, "reason", None), TimeoutError)

        world.scenario("/api/saude", mode="cut", body="0123456789")
        with self.assertRaises(http.client.IncompleteRead) as caught:
            fetch(world.SERVICE + "/api/saude")
        self.assertEqual((caught.exception.partial, caught.exception.expected), (b"01234", 5))

        world.refuse_connections()
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", 443), timeout=5)
        world.refuse_connections(False)
        world.clear_scenario("/api/saude")
        self.assertEqual(fetch(world.SERVICE + "/api/saude")[0], 200)

    def test_reopening_while_another_listener_holds_the_port_says_why(self):
        world.refuse_connections()
        squatter = socket.create_server(("127.0.0.1", 443))
        with self.assertRaisesRegex(RuntimeError, "cannot listen on 127.0.0.1:443"):
            world.refuse_connections(False)
        squatter.close()
        world.refuse_connections(False)
        self.assertEqual(fetch(world.SERVICE + "/api/saude")[0], 200)

    def test_bad_control_calls_are_refused_with_a_reason(self):
        for name, args in [("no path", {"status": 200}), ("relative path", {"path": "x"}),
                           ("unknown mode", {"path": "/x", "mode": "explode"})]:
            with self.subTest(name):
                with self.assertRaisesRegex(RuntimeError, "path|mode"):
                    world._control("POST", "/scenario", args)


class RecorderTest(world.WorldTestCase):
    def gio_open(self, target):
        return subprocess.run(["gio", "open", target], capture_output=True, text=True,
                              timeout=30)

    def test_each_handler_records_what_it_was_given(self):
        text_file = os.path.join(os.environ["HOME"], "nota.txt")
        pdf_file = os.path.join(os.environ["HOME"], "documento.pdf")
        with open(text_file, "w") as f:
            f.write("texto")
        with open(pdf_file, "wb") as f:
            f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n")
        rows = [
            ("https", "https://www.exemplo.com.br/caminho?a=1", "https://www.exemplo.com.br/caminho?a=1"),
            ("http", "http://exemplo.com.br/", "http://exemplo.com.br/"),
            ("mailto", "mailto:contato@quillora.com.br", "mailto:contato@quillora.com.br"),
            ("tel", "tel:+5511999999999", "tel:+5511999999999"),
            ("text", text_file, text_file),
            ("pdf", pdf_file, pdf_file),
            ("directory", world.downloads_dir(), world.downloads_dir()),
        ]
        for name, target, expected in rows:
            with self.subTest(name):
                result = self.gio_open(target)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(world.wait_recorded(name, timeout=10), [expected])
        self.assertEqual(sorted(world.all_recorded()), sorted(name for name, _, _ in rows))

    def test_types_without_a_recorder_open_nothing_of_the_machines(self):
        # (text/html would go to the text recorder: GIO treats it as a kind of text/plain.)
        archive = os.path.join(os.environ["HOME"], "pacote.zip")
        image = os.path.join(os.environ["HOME"], "imagem.png")
        world.screenshot(image)
        with zipfile.ZipFile(archive, "w") as f:
            f.writestr("leia.txt", "olá")
        for target in (archive, image):
            with self.subTest(os.path.basename(target)):
                self.assertNotEqual(self.gio_open(target).returncode, 0)
        self.assertEqual(world.all_recorded(), {})
        self.assertEqual(os.listdir("/usr/share/applications"), [])

    def test_whatsapp_has_no_handler_until_a_test_adds_one(self):
        self.assertNotEqual(self.gio_open("whatsapp://send?phone=5511999999999").returncode, 0)
        self.assertEqual(world.all_recorded(), {})
        world.add_whatsapp_handler()
        self.assertEqual(self.gio_open("whatsapp://send?phone=5511999999999").returncode, 0)
        self.assertEqual(world.wait_recorded("whatsapp", timeout=10),
                         ["whatsapp://send?phone=5511999999999"])


class NetworkTest(world.WorldTestCase):
    def default_route(self):
        return subprocess.run(["ip", "route", "show", "default"], capture_output=True,
                              text=True).stdout.strip()

    def test_offline_with_the_service_too_refuses_it_and_online_brings_both_back(self):
        self.assertIn("default", self.default_route())
        world.go_offline(service_too=True)
        self.assertEqual(self.default_route(), "")
        with self.assertRaises(urllib.error.URLError) as caught:
            fetch(world.SERVICE + "/api/saude")
        self.assertIsInstance(caught.exception.reason, ConnectionRefusedError)
        world.go_online(service_too=True)
        world.go_online(service_too=True)  # twice is harmless
        self.assertIn("default", self.default_route())
        self.assertEqual(fetch(world.SERVICE + "/api/saude")[0], 200)

    def test_offline_alone_takes_only_the_route(self):
        world.go_offline()
        self.assertEqual(self.default_route(), "")
        self.assertEqual(fetch(world.SERVICE + "/api/saude")[0], 200)
        world.go_online()
        self.assertIn("default", self.default_route())

    def test_pages_in_the_program_see_the_network_go_and_come_back(self):
        program, _ = self.start_and_wait()
        self.assertTrue(world.wait_page("/entrar", timeout=60)["online"])
        went = time.time()
        world.go_offline(service_too=True)
        # Nothing outside can see the page while the service is away: give the offline
        # event (2-6 s) its time.
        time.sleep(8)
        back = time.time()
        world.go_online(service_too=True)
        offline = world.wait_report("offline", timeout=20, after=went)
        online = world.wait_report("online", timeout=20, after=back)
        self.assertLess(offline["quando"], back)
        self.assertGreater(offline["_time"], back)  # held back, then delivered
        self.assertGreater(online["quando"], back)
        self.assertTrue(program.running())


class SandboxTest(unittest.TestCase):
    """The launcher's own failures, run from inside a world (so a nested launcher starts)."""

    def run_sandbox(self, *args, path_first=None):
        env = dict(os.environ)
        if path_first:
            env["PATH"] = path_first + ":" + env["PATH"]
        return subprocess.run([os.path.join(world.HERE, "sandbox"), *args], env=env,
                              capture_output=True, text=True, timeout=120)

    def test_without_namespaces_it_says_so_and_exits_2(self):
        fake = os.path.join(world.world_dir(), "no-namespaces")
        os.makedirs(fake, exist_ok=True)
        with open(os.path.join(fake, "unshare"), "w") as f:
            f.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
        os.chmod(os.path.join(fake, "unshare"), 0o755)
        result = self.run_sandbox("true", path_first=fake)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot create the private namespaces", result.stderr)
        self.assertIn("Operation not permitted", result.stderr)

    def test_a_nested_world_passes_the_commands_status_and_is_its_own(self):
        result = self.run_sandbox("sh", "-c", 'test "$QUILLORA_WORLD" = /tmp/world && '
                                  'test ! -e /tmp/world/logs/quillora-1.out && exit 7')
        self.assertEqual(result.returncode, 7, result.stderr)
        result = self.run_sandbox("no-such-command-here")
        self.assertEqual(result.returncode, 127)
        self.assertIn("command not found", result.stderr)


class ProgramWindowTest(world.WorldTestCase):
    def test_the_program_shows_its_window_and_ends_when_it_is_closed(self):
        program, window = self.start_and_wait()
        self.assertEqual(world.window_title(window), "Quillora")
        self.assertIn("NORMAL", world.window_type(window))
        size = world.geometry(window)
        self.assertGreater(size["width"], 0)
        self.assertGreater(size["height"], 0)
        world.wait_painted(window)
        shot = world.screenshot(os.path.join(world.world_dir(), "janela.png"), window)
        self.assertGreater(os.path.getsize(shot), 1000)
        world.close_window(window)
        self.assertEqual(program.wait_exit(), 0)
        world.wait_window_gone(window, timeout=10)


if __name__ == "__main__":
    unittest.main()
