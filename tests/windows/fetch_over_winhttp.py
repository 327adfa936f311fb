#!/usr/bin/env python3
"""The Win32 backend's fetch under wine against a real HTTPS service on loopback.

A CA made for the run signs the service's certificate; the fetch runs in a mount
namespace of its own where the system's CA bundle is the host's plus that CA, so
wine's TLS trusts the service as Windows would trust a root in its store. A second
service with a certificate of its own, signed by nobody trusted, must be refused.
The fetch runs in a copy of the prefix of its own; for the rows with a proxy its user
names one in Internet Settings: the fetch tunnels through it, and fails when it is down.

Usage: fetch_over_winhttp.py https_fetch_probe.exe
Environment: WINEPREFIX (a ready prefix), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import http.server
import itertools
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from internet_settings import DIRECT, NAMED_PROXY, user_settings, write_user_settings  # noqa: E402
from wine_display import keep_server, own_prefix  # noqa: E402

SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
# The service's own name, which the namespace's hosts file gives to loopback:
# wine's TLS matches a certificate's DNS names only, never its IP addresses.
HOST = "www.quillora.com.br"
BODY = "{\"versao\":\"1.0.1\"}"
SETTINGS_CHANGES = itertools.count(1)


class Service(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    seen = []  # (path, headers) of every request, for the checks on what was sent

    def log_message(self, *_):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        # Through a tunnel wine's WinHTTP asks for the whole address (absolute form),
        # which a server must take as it takes the path alone.
        if self.path.startswith(f"https://{HOST}:"):
            self.path = "/" + self.path.split("/", 3)[3]
        Service.seen.append((self.path, dict(self.headers)))
        port = self.server.server_address[1]
        if self.path == "/ok":
            self.answer(200, BODY.encode())
        elif self.path == "/missing":
            self.answer(404, b"nao ha")
        elif self.path == "/large":
            self.answer(200, b"x" * 5000)
        elif self.path.startswith("/hop/"):
            left = int(self.path.rsplit("/", 1)[1])
            target = "/ok" if left == 0 else f"/hop/{left - 1}"
            self.answer(302, headers=[("Location", f"https://{HOST}:{port}{target}")])
        elif self.path == "/to-http":
            self.answer(302, headers=[("Location", f"http://{HOST}:{port}/ok")])
        elif self.path == "/silent":
            time.sleep(20)
            self.answer(200, BODY.encode())
        elif self.path == "/drip":
            # Each byte in time for any one wait, the whole far too late.
            self.send_response(200)
            self.send_header("Content-Length", "80")
            self.end_headers()
            for _ in range(80):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.25)
        else:
            self.answer(404)


def make_certificates(folder):
    # RSA: wine 8 cannot check an ECDSA root's signature, and drops the root.
    rsa = ["-newkey", "rsa:2048", "-nodes", "-days", "2"]
    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", *rsa, "-keyout", f"{folder}/ca.key", "-out", f"{folder}/ca.pem", "-subj", "/CN=Teste CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *rsa, "-keyout", f"{folder}/service.key", "-out", f"{folder}/service.csr", "-subj", f"/CN={HOST}")
    (folder / "service.ext").write_text(f"subjectAltName=DNS:{HOST}\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", f"{folder}/service.csr", "-CA", f"{folder}/ca.pem", "-CAkey", f"{folder}/ca.key",
        "-CAcreateserial", "-out", f"{folder}/service.pem", "-days", "2", "-extfile", f"{folder}/service.ext")
    # Signed by itself: nobody's root.
    run("req", "-x509", *rsa, "-keyout", f"{folder}/stranger.key", "-out", f"{folder}/stranger.pem",
        "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=DNS:{HOST}")
    bundle = folder / "bundle.crt"
    bundle.write_bytes(SYSTEM_BUNDLE.read_bytes() + (folder / "ca.pem").read_bytes())
    (folder / "hosts").write_text(f"127.0.0.1 localhost\n127.0.0.1 {HOST}\n")
    return folder


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a fetch that gave up closes its connection mid-answer, as it should


def serve(certificate, key):
    server = Server(("127.0.0.1", 0), Service)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    # What WinHTTP offers on Windows 10, and what wine 8's TLS speaks.
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class ConnectProxy:
    """A CONNECT proxy on loopback that logs each request's method and target. The
    service's name is loopback to it, as it is to the probe."""

    def __init__(self):
        self.asked = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(65536)
                if not chunk:
                    return
                head += chunk
            method, target, _ = head.split(b"\r\n", 1)[0].decode("latin-1").split(" ", 2)
            self.asked.append((method, target))
            host, _, port = target.rpartition(":")
            if method != "CONNECT" or host != HOST:
                client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            with socket.create_connection(("127.0.0.1", int(port))) as upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                threading.Thread(target=self._pump, args=(upstream, client), daemon=True).start()
                self._pump(client, upstream)

    @staticmethod
    def _pump(source, target):
        try:
            while chunk := source.recv(65536):
                target.sendall(chunk)
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        self.listener.close()


def name_proxy(prefix, proxy):
    """The user of prefix names proxy in the LAN settings (None: connects directly), as
    Windows keeps them, each time with the next change counter."""
    named = DIRECT | (NAMED_PROXY if proxy else 0)
    write_user_settings(user_settings(named, proxy or "", "<local>" if proxy else "", changes=next(SETTINGS_CHANGES)),
                        env=dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all"))


def fetch(probe, world, prefix, url, whole_ms=5000, limit=1000, redirects=5):
    # The bundle and the hosts file replace the system's for the probe alone.
    script = ('mount --bind "$1/bundle.crt" /etc/ssl/certs/ca-certificates.crt && '
              'mount --bind "$1/hosts" /etc/hosts && shift && exec "$@"')
    command = ["unshare", "--mount", "sh", "-c", script, "sh", str(world), os.environ["QUILLORA_WINE64"], str(probe),
               url, str(whole_ms), str(limit), str(redirects)]
    # Files, not pipes: a process of the prefix that a probe brings up keeps what it
    # was given open for as long as the server stays.
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        started = time.monotonic()
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120,
                                env=dict(os.environ, WINEDEBUG="-all", WINEPREFIX=str(prefix)))
        taken = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        printed, complaints = out.read(), err.read()
    outcome, _, text = printed.replace("\r\n", "\n").partition("\n")
    if not outcome:
        text = f"nothing printed, exit {result.returncode}: {complaints.strip()[-300:]}"
    return outcome, text.strip(), taken


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("unshare") is None or os.geteuid() != 0:
        sys.exit("needs unshare and root, for the mount namespace that holds the test CA")
    probe = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory(prefix="quillora-fetch-") as scratch:
        world = make_certificates(Path(scratch))
        trusted = serve(f"{scratch}/service.pem", f"{scratch}/service.key")
        stranger = serve(f"{scratch}/stranger.pem", f"{scratch}/stranger.key")
        base = f"https://{HOST}:{trusted.server_address[1]}"
        proxy = ConnectProxy()
        live = f"127.0.0.1:{proxy.port}"
        # A port nothing listens on: the user's proxy is down.
        dead = socket.create_server(("127.0.0.1", 0))
        down = f"127.0.0.1:{dead.getsockname()[1]}"
        dead.close()
        # (row, url, arguments, outcome, what the text holds, at most this many seconds)
        # The silent and dripping answers take far longer than the limits given and
        # the time allowed, so a slow start of wine is no reason to fail.
        rows = [
            ("body_of_a_trusted_service", base + "/ok", {}, "ok", BODY, None),
            ("status_404_is_an_error", base + "/missing", {}, "error", "status 404", None),
            ("body_over_the_limit", base + "/large", {}, "error", "larger than 1000 bytes", None),
            ("redirects_within_the_limit", base + "/hop/2", {}, "ok", BODY, None),
            ("redirects_over_the_limit", base + "/hop/6", {"redirects": 3}, "error", "redirect", None),
            ("no_redirect_to_http", base + "/to-http", {}, "error", "redirect", None),
            ("untrusted_certificate", f"https://{HOST}:{stranger.server_address[1]}/ok", {}, "error", "secure", None),
            ("no_answer_in_time", base + "/silent", {"whole_ms": 2000}, "error", "no reply within", 12),
            ("whole_exchange_limit", base + "/drip", {"whole_ms": 3000}, "error", "no reply within", 12),
            ("through_the_users_proxy", base + "/ok", {"proxy": live}, "ok", BODY, None),
            ("the_users_proxy_down", base + "/ok", {"proxy": down}, "error", "cannot be reached", None),
        ]
        named = None
        # The tests beside this one start and end programs in the run's prefix, and this
        # one changes its user's proxy settings.
        prefix = own_prefix(world)
        keep_server(os.environ)
        try:
            failures = 0
            for row, url, arguments, outcome, holds, within in rows:
                Service.seen.clear()
                proxy.asked.clear()
                users_proxy = arguments.pop("proxy", None)
                if users_proxy != named:
                    name_proxy(prefix, users_proxy)
                    named = users_proxy
                got, text, taken = fetch(probe, world, prefix, url, **arguments)
                problems = []
                if got != outcome:
                    problems.append(f"gave {got!r} ({text!r}), not {outcome!r}")
                elif holds not in text:
                    problems.append(f"said {text!r}, not something with {holds!r}")
                if within is not None and taken > within:
                    problems.append(f"took {taken:.1f} s, over {within} s")
                if row == "body_of_a_trusted_service" and Service.seen:
                    sent = {name.lower() for name in Service.seen[0][1]}
                    extra = sent - {"host", "connection", "accept", "cache-control", "pragma"}
                    if extra:
                        problems.append(f"sent headers of its own: {sorted(extra)}")
                if row == "no_redirect_to_http" and any(path == "/ok" for path, _ in Service.seen):
                    problems.append("followed the redirect to plain http")
                # Only the row whose user names the live proxy goes through it, with one tunnel.
                tunnels = [("CONNECT", f"{HOST}:{trusted.server_address[1]}")] if users_proxy == live else []
                if proxy.asked != tunnels:
                    problems.append(f"the proxy was asked for {proxy.asked}, not {tunnels}")
                if row == "the_users_proxy_down" and Service.seen:
                    problems.append("went straight to the service past the user's proxy")
                print(f"{'FAIL' if problems else 'ok  '} {row} ({taken:.1f} s): {text[:80]!r}")
                for problem in problems:
                    print(f"     {problem}")
                failures += bool(problems)
        finally:
            # Persistent: it ends only when told.
            subprocess.run([os.environ["QUILLORA_WINESERVER"], "-k"], env=dict(os.environ, WINEPREFIX=str(prefix)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            trusted.shutdown()
            stranger.shutdown()
            proxy.close()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
