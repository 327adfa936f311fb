"""The update check and notice: the program asks the service once per start whether a newer
version is published and, if so, offers the download link in a native notice."""

import json
import os
import socket
import ssl
import subprocess
import threading
import time
import unittest

import world

MANIFEST = "/desktop/versao.json"
NOTICE = "Atualização do Quillora"
TEMPLATE = ("Há uma versão nova do programa Quillora ({}). Você está com a 1.0.0.\n\n"
            "Baixe e instale por cima: seus dados continuam no sistema.")
# How long a notice may take to show once the manifest was served; measured: about 0.2 s.
GRACE = 2.0
# The accessibility bridge lets the test read the notice's texts; the world turns it off.
READABLE = {"NO_AT_BRIDGE": "0"}


def manifest(versao="1.2.0", **members):
    return json.dumps(dict(versao=versao, **members), ensure_ascii=False)


# ---------------------------------------------------------------------------------------
# Reading the notice through the accessibility bus (busctl, JSON out)

def _busctl(*args, address=None):
    where = ["--address=" + address] if address else ["--user"]
    result = subprocess.run(["busctl", *where, "--json=short", *args], capture_output=True,
                            text=True)
    return json.loads(result.stdout)["data"] if result.returncode == 0 else None


def _accessible(address, node, method):
    return _busctl("call", node[0], node[1], "org.a11y.atspi.Accessible", method,
                   address=address)


def _describe(address, node):
    name = _busctl("get-property", node[0], node[1], "org.a11y.atspi.Accessible", "Name",
                   address=address)
    role = _accessible(address, node, "GetRoleName")
    children = _accessible(address, node, "GetChildren")
    return {"node": node, "name": name, "role": role[0] if role else None,
            "children": [_describe(address, tuple(c)) for c in (children[0] if children else [])]}


def _flatten(tree):
    yield tree
    for child in tree["children"]:
        yield from _flatten(child)


def read_notice(timeout=10):
    """The open notice as the accessibility tree tells it: kind, texts, buttons."""
    def find():
        address = _busctl("call", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
        if not address:
            return None
        apps = _busctl("call", "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                       "org.a11y.atspi.Accessible", "GetChildren", address=address[0])
        for app in (apps[0] if apps else []):
            # Message dialogs are top-level: children of the application itself.
            for child in (_accessible(address[0], tuple(app), "GetChildren") or [[]])[0]:
                if (_accessible(address[0], tuple(child), "GetRoleName") or [None])[0] != "alert":
                    continue
                node = _describe(address[0], tuple(child))
                nodes = list(_flatten(node))
                return {"kind": node["name"],
                        "texts": [n["name"] for n in nodes if n["role"] == "label" and n["name"]],
                        "buttons": [n["name"] for n in nodes if n["role"] == "push button"],
                        "address": address[0],
                        "button_nodes": {n["name"]: n["node"] for n in nodes
                                         if n["role"] == "push button"}}
        return None
    return world.wait_until(find, timeout, "the notice in the accessibility tree", interval=0.3)


def click_button(notice, window, label):
    """Clicks the notice's button with that label where it shows on the screen."""
    node = notice["button_nodes"][label]
    x, y, width, height = _busctl("call", node[0], node[1], "org.a11y.atspi.Component",
                                  "GetExtents", "u", "0", address=notice["address"])[0]
    client = world.geometry(window)
    world.click(window, x - client["x"] + width // 2, y - client["y"] + height // 2)


# ---------------------------------------------------------------------------------------
# A service of the test's own on the service's address, for what the world's cannot play

def make_certificate(folder, trusted):
    """A certificate for the service host: signed by the run's CA, or by nobody known."""
    key, cert = os.path.join(folder, "own.key"), os.path.join(folder, "own.pem")
    host = world.SERVICE.split("://")[1]
    common = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", key, "-subj", "/CN=" + host, "-days", "1"]
    if trusted:
        ca = os.path.join(world.world_dir(), "ca")
        subprocess.run(["openssl", "req", *common, "-out", cert + ".csr"], check=True,
                       capture_output=True)
        ext = cert + ".ext"
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % host)
        subprocess.run(["openssl", "x509", "-req", "-in", cert + ".csr", "-CA", ca + "/ca.pem",
                        "-CAkey", ca + "/ca.key", "-CAcreateserial", "-out", cert,
                        "-extfile", ext], check=True, capture_output=True)
    else:
        subprocess.run(["openssl", "req", "-x509", *common, "-out", cert,
                        "-addext", "subjectAltName=DNS:" + host], check=True, capture_output=True)
    return cert, key


class OwnService(world.StandInService):
    """Listens on 127.0.0.1:443 in place of the world's service (whose listeners are shut).

    Serves body for the manifest, or with hang=True reads the request and never answers,
    noting when the client gives up."""

    def __init__(self, cert, key, body=None, hang=False):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.body = (body or "").encode("utf-8")
        self.hang = hang
        super().__init__()

    def serve(self, connection):
        connection.settimeout(60)
        try:
            tls = self.context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.note("refused", str(error))
            return
        with tls:
            head = self.read_head(tls)
            if head is None:
                return
            path = head.split(b" ", 2)[1].decode()
            self.note("request", path)
            if path != MANIFEST:
                tls.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                return
            if self.hang:
                try:
                    while tls.recv(4096):
                        pass
                except (ssl.SSLError, OSError):
                    pass
                self.note("client gave up", path)
                return
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(self.body)
                        + self.body)


# ---------------------------------------------------------------------------------------

class UpdateTestCase(world.WorldTestCase):
    def start_offered(self, body=None, **scenario):
        """Sets the manifest's answer and starts the program; returns (program, main)."""
        if body is not None or scenario:
            world.scenario(MANIFEST, body=body, **scenario)
        program = self.start(env=READABLE)
        return program, program.window()

    def wait_notice(self, timeout=10):
        return world.wait_window(NOTICE, timeout)

    def assert_no_notice(self, program, what):
        world.wait_request(MANIFEST)
        time.sleep(GRACE)
        self.assertEqual(world.find_windows(NOTICE), [], what)
        self.assertTrue(program.running(), what)

    def assert_nothing_opened(self):
        time.sleep(1.5)  # a handler runs in a process of its own: give it time to write
        self.assertEqual(world.all_recorded(), {})


class NoticeTest(UpdateTestCase):
    def test_a_newer_version_shows_the_exact_notice_while_the_window_stays_usable(self):
        program, main = self.start_offered(manifest("1.2.0", notas="  Correções\u3000e melhorias \n"))
        notice = self.wait_notice()
        self.assertEqual(world.window_type(notice), ["DIALOG"])
        self.assertIsNone(world.transient_for(notice))
        contents = read_notice()
        self.assertEqual(contents["kind"], "Information")
        self.assertEqual(contents["texts"], [TEMPLATE.format("1.2.0")
                                             + "\n\nNovidades:   Correções\u3000e melhorias \n"])
        self.assertEqual(contents["buttons"], ["Depois", "Baixar agora"])

        [request] = world.requests(MANIFEST)
        self.assertEqual((request["method"], request["scheme"], request["host"]),
                         ("GET", "https", "www.quillora.com.br"))
        self.assertEqual(set(request["headers"]), {"host", "accept"})  # libcurl's own two

        # The main window takes input with the notice open.
        world.wait_page("/entrar")
        world.type_text(main, "usuario@quillora.com.br")
        world.press_keys(main, "Return")
        world.wait_report("entrou", email="usuario@quillora.com.br")
        self.assertTrue(world.window_exists(notice))

    def test_the_notes_paragraph_only_for_notes_that_show_something(self):
        rows = [
            ("notes absent", manifest("2"), TEMPLATE.format("2")),
            ("notes null", manifest("2", notas=None), TEMPLATE.format("2")),
            ("notes of Unicode white space", manifest("2", notas=" \u00a0\u2003\n\u3000"),
             TEMPLATE.format("2")),
            ("version shown as received", manifest("+2.0-rc1 "), TEMPLATE.format("+2.0-rc1 ")),
        ]
        for name, body, text in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                self.start_offered(body)
                self.wait_notice()
                self.assertEqual(read_notice()["texts"], [text])

    def test_baixar_agora_hands_the_link_to_the_opener(self):
        rows = [
            ("the Linux program's link", manifest(linux="https://www.exemplo.com.br/Quillora%201.2.deb?canal=estavel",
                                                   windows="https://www.exemplo.com.br/q.exe"),
             "https", "https://www.exemplo.com.br/Quillora%201.2.deb?canal=estavel"),
            ("http link", manifest(linux="http://www.exemplo.com.br/q.deb"), "http",
             "http://www.exemplo.com.br/q.deb"),
            ("no link: the download page", manifest(), "https", world.SERVICE + "/baixar"),
            ("only a Windows installer: the download page", manifest(windows="https://www.exemplo.com.br/q.exe"),
             "https", world.SERVICE + "/baixar"),
            ("null link: the download page", manifest(linux=None, mac="https://x/q.dmg"), "https",
             world.SERVICE + "/baixar"),
        ]
        for name, body, recorder, link in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                world.clear_recorded()
                self.start_offered(body)
                notice = self.wait_notice()
                world.press_keys(notice, "Return")  # the accepting button is the default
                world.wait_window_gone(notice)
                self.assertEqual(world.wait_recorded(recorder), [link])
                time.sleep(1)
                self.assertEqual(world.all_recorded(), {recorder: [link]})

    def test_clicking_baixar_agora_opens_the_download_page(self):
        self.start_offered(manifest())
        notice = self.wait_notice()
        click_button(read_notice(), notice, "Baixar agora")
        self.assertEqual(world.wait_recorded("https"), [world.SERVICE + "/baixar"])

    def test_declining_in_any_way_opens_nothing(self):
        rows = [
            ("Depois", lambda notice: click_button(read_notice(), notice, "Depois")),
            ("Escape", lambda notice: world.press_keys(notice, "Escape")),
            ("closed by the window manager", world.close_window),
        ]
        for name, decline in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                program, main = self.start_offered(manifest())
                notice = self.wait_notice()
                decline(notice)
                world.wait_window_gone(notice)
                self.assert_nothing_opened()
                self.assertTrue(program.running())
                self.assertTrue(world.window_exists(main))

    def test_a_link_that_is_no_web_address_opens_nothing(self):
        rows = [
            ("empty", ""),
            ("local program", "/usr/bin/xterm"),
            ("file address", "file:///etc/hostname"),
            ("script", "javascript:alert(1)"),
            ("mail", "mailto:suporte@quillora.com.br"),
        ]
        for name, link in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                self.start_offered(manifest(linux=link))
                notice = self.wait_notice()
                world.press_keys(notice, "Return")
                world.wait_window_gone(notice)
                self.assert_nothing_opened()

    def test_a_redirect_over_https_is_followed(self):
        world.scenario("/desktop/nova.json", body=manifest("1.5"))
        self.start_offered("", status=302, headers={"Location": world.SERVICE + "/desktop/nova.json"})
        self.wait_notice()
        self.assertEqual(read_notice()["texts"], [TEMPLATE.format("1.5")])


class SilenceTest(UpdateTestCase):
    def test_nothing_shows_for_an_older_equal_or_unreadable_manifest(self):
        newer = manifest("9.0.0")
        too_big = os.path.join(world.world_dir(), "grande.json")
        with open(too_big, "w") as f:
            f.write('{"versao":"9.0.0"}' + " " * (1 << 20))
        rows = [
            ("equal version", dict(body=manifest("1.0.0"))),
            ("older version", dict(body=manifest("0.9.9"))),
            ("fourth piece only", dict(body=manifest("1.0.0.1"))),
            ("pieces that read as zero", dict(body=manifest("v2.0.0"))),
            ("status 404", dict(body=newer, status=404)),
            ("status 500", dict(body=newer, status=500)),
            ("HTML page", dict(body="<!doctype html><html><body>9.0.0</body></html>",
                               headers={"Content-Type": "text/html"})),
            ("versao a number", dict(body='{"versao":9}')),
            ("versao twice", dict(body='{"versao":"9.0.0","versao":"9.1.0"}')),
            ("text after the object", dict(body=newer + " x")),
            ("body above 1 MiB", dict(body_file=too_big)),
            ("connection reset", dict(mode="reset")),
            ("redirect to plain http", dict(status=302, body="",
                                            headers={"Location": "http://www.quillora.com.br/desktop/nova.json"})),
        ]
        world.scenario("/desktop/nova.json", body=newer)
        for name, scenario in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                world.scenario("/desktop/nova.json", body=newer)
                program, _ = self.start_offered(**scenario)
                self.assert_no_notice(program, name)
                self.assertEqual(world.requests("/desktop/nova.json"), [])

    def test_a_body_that_takes_longer_than_15_seconds_is_given_up(self):
        # Complete after about 22 s, one byte every 50 ms: a notice would show then.
        body = manifest("9.0.0") + " " * 420
        program, _ = self.start_offered(body, mode="slow", interval=0.05)
        world.wait_request(MANIFEST)
        time.sleep(26)
        self.assertEqual(world.find_windows(NOTICE), [])
        self.assertTrue(program.running())

    def test_a_server_that_never_answers_is_given_up_after_15_seconds(self):
        cert, key = make_certificate(world.world_dir(), trusted=True)
        own = OwnService(cert, key, hang=True)
        self.addCleanup(own.close)
        program = self.start(env=READABLE)
        program.window()
        [(asked, _, _)] = world.wait_until(lambda: [e for e in own.noted("request") if e[2] == MANIFEST],
                                           what="the manifest request")
        [(gave_up, _, _)] = world.wait_until(lambda: own.noted("client gave up"), 30,
                                             "the program to give up the request")
        print("\ngave up %.2f s after sending the request" % (gave_up - asked))
        self.assertGreater(gave_up - asked, 13)
        self.assertLess(gave_up - asked, 16)
        time.sleep(1)
        self.assertEqual(world.find_windows(NOTICE), [])
        self.assertTrue(program.running())

    def test_an_untrusted_certificate_shows_nothing(self):
        for trusted in (True, False):  # the trusted run shows that the own service works
            with self.subTest(trusted=trusted):
                world.stop_programs()
                cert, key = make_certificate(world.world_dir(), trusted=trusted)
                own = OwnService(cert, key, body=manifest("9.0.0"))
                try:
                    program = self.start(env=READABLE)
                    program.window()
                    if trusted:
                        self.wait_notice()
                        continue
                    world.wait_until(lambda: own.noted("refused"), what="a refused handshake")
                    time.sleep(GRACE)
                    self.assertEqual(own.noted("request"), [])
                    self.assertEqual(world.find_windows(NOTICE), [])
                    self.assertTrue(program.running())
                finally:
                    own.close()


class EndingTest(UpdateTestCase):
    def assert_ends_at_once(self, program, main):
        closed = time.monotonic()
        world.close_window(main)
        status = program.wait_exit(5)
        took = time.monotonic() - closed
        print("\nended %.2f s after the window closed" % took)
        self.assertEqual(status, 0)
        self.assertLess(took, 1.0)

    def test_closing_the_window_while_the_manifest_stalls_ends_at_once(self):
        program, main = self.start_offered(mode="hang")
        world.wait_request(MANIFEST)
        self.assert_ends_at_once(program, main)

    def test_closing_the_window_with_the_notice_open_ends_at_once(self):
        program, main = self.start_offered(manifest())
        notice = self.wait_notice()
        self.assert_ends_at_once(program, main)
        self.assertFalse(world.window_exists(notice))
        self.assertEqual(world.all_recorded(), {})


if __name__ == "__main__":
    unittest.main()
