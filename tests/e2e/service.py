#!/usr/bin/env python3
"""The test service: answers for the service hosts on 127.0.0.1:443 (https) and :80 (http).

Default answers stand in for the real service; a test changes them per path through the
control socket (a Unix socket, out of reach of the program's pages) and reads back the
request log and what the pages reported to /relatorio.
"""

import argparse
import json
import mimetypes
import os
import socket
import ssl
import struct
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from socketserver import ThreadingMixIn, UnixStreamServer

HERE = os.path.dirname(os.path.abspath(__file__))


class State:
    """Everything a test can set or read. One lock; handlers copy what they need."""

    def __init__(self):
        self.lock = threading.Lock()
        self.scenarios = {}  # path -> scenario dict
        self.requests = []
        self.reports = []
        self.stopping = threading.Event()

    def reset(self):
        with self.lock:
            self.scenarios.clear()
            self.requests.clear()
            self.reports.clear()

    def take_scenario(self, host, path):
        """The scenario for this request, if any; counts down limited ones."""
        with self.lock:
            for key in ((host, path), (None, path)):
                scenario = self.scenarios.get(key)
                if scenario is None:
                    continue
                if scenario.get("times") is not None:
                    scenario["times"] -= 1
                    if scenario["times"] <= 0:
                        del self.scenarios[key]
                return dict(scenario)
        return None


STATE = State()


def page(name):
    with open(os.path.join(HERE, "pages", name), "rb") as f:
        return f.read()


def default_answer(path):
    """(status, headers, body) of the stand-in service."""
    json_type = {"Content-Type": "application/json; charset=utf-8"}
    html_type = {"Content-Type": "text/html; charset=utf-8"}
    if path == "/api/saude":
        return 200, json_type, b'{"situacao":"ok"}'
    if path == "/desktop/versao.json":
        return 200, json_type, b'{"versao":"1.0.0","windows":null,"mac":null,"notas":null}'
    if path == "/entrar":
        return 200, html_type, page("entrar.html")
    if path == "/amostra":
        return 200, html_type, page("amostra.html")
    if path == "/baixar":
        return 200, html_type, page("baixar.html")
    if path.startswith("/static/"):
        name = os.path.normpath(path[len("/static/"):])
        file = os.path.join(HERE, "pages", name)
        if not name.startswith("..") and os.path.isfile(file):
            kind = mimetypes.guess_type(file)[0] or "application/octet-stream"
            if kind.startswith("text/") or kind in ("application/javascript", "image/svg+xml"):
                kind += "; charset=utf-8"
            with open(file, "rb") as f:
                return 200, {"Content-Type": kind}, f.read()
    return 404, html_type, page("nao-encontrada.html")


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuilloraTeste/1.0"
    scheme = "https"

    def log_message(self, format, *args):  # the request log replaces stderr noise
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True

    def do_GET(self):
        self.answer()

    def do_HEAD(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def do_PUT(self):
        self.answer()

    def do_DELETE(self):
        self.answer()

    def do_OPTIONS(self):
        self.answer()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def answer(self):
        if self.server.listeners.refusing:
            # A connection kept open from before the listeners closed: a computer cut off
            # gets no answer on it either. Once they listen again it answers, as a
            # connection that outlived a short cut does (the client's pool may still hold it).
            self.close_connection = True
            self.connection.close()
            return
        body_in = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        entry = {
            "time": time.time(),
            "scheme": self.scheme,
            "method": self.command,
            "host": host,
            "path": url.path,
            "query": url.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body_in.decode("utf-8", "replace"),
        }
        with STATE.lock:
            STATE.requests.append(entry)

        if url.path == "/relatorio" and self.command == "POST":
            self.store_report(host, body_in)
            return self.send(204, {}, b"")

        scenario = STATE.take_scenario(host, url.path)
        if scenario is None:
            return self.send(*default_answer(url.path))
        self.play(scenario, url.path)

    def store_report(self, host, body):
        try:
            report = json.loads(body.decode("utf-8"))
        except ValueError:
            report = {"invalido": body.decode("utf-8", "replace")}
        if not isinstance(report, dict):
            report = {"valor": report}
        report.setdefault("tipo", "")
        report["_host"] = host
        report["_time"] = time.time()
        with STATE.lock:
            STATE.reports.append(report)

    def play(self, scenario, path):
        delay = float(scenario.get("delay") or 0)
        if delay > 0 and STATE.stopping.wait(delay):
            return
        mode = scenario.get("mode", "normal")
        if mode == "hang":
            # Accept, read the request, never answer: the client must give up by itself.
            self.close_connection = True
            STATE.stopping.wait()
            return
        if mode == "reset":
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        if "body_file" in scenario:
            with open(scenario["body_file"], "rb") as f:
                body = f.read()
        elif "body" in scenario:
            body = scenario["body"].encode("utf-8")
        else:
            body = default_answer(path)[2]
        headers = dict(scenario.get("headers") or {})
        if not any(k.lower() == "content-type" for k in headers):
            headers["Content-Type"] = default_answer(path)[1].get("Content-Type", "text/plain")
        status = int(scenario.get("status", 200))
        if mode == "slow":
            return self.send(status, headers, body, interval=float(scenario.get("interval", 0.05)))
        if mode == "cut":
            # The whole length announced, half the body sent, then the connection closed
            # unannounced: a transfer broken off mid-body (with "Connection: close" the
            # client would take the early end for the end).
            self.send(status, dict(headers, **{"Content-Length": str(len(body))}), body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(status, headers, body)

    def send(self, status, headers, body, interval=0.0):
        self.send_response(status)
        # A header given as None is left out; without a length the body ends with the connection.
        for name, value in headers.items():
            if value is not None:
                self.send_header(name, value)
        if not any(k.lower() == "content-length" for k in headers):
            self.send_header("Content-Length", str(len(body)))
        elif any(k.lower() == "content-length" and v is None for k, v in headers.items()):
            self.send_header("Connection", "close")
            self.close_connection = True
        # A scenario may make its answer cacheable; nothing else is.
        if not any(k.lower() == "cache-control" for k in headers):
            self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command == "HEAD":
            return
        if interval <= 0:
            self.wfile.write(body)
            return
        for i in range(len(body)):
            if STATE.stopping.wait(interval):
                return
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        sock.settimeout(30)
        # The handshake happens in the handler's thread, so one stuck client blocks no other.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # broken handshakes and dropped clients are part of the tests


class PlainServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


class HttpHandler(ServiceHandler):
    scheme = "http"


class Listeners:
    """The public listeners; closed and reopened to play "connection refused"."""

    def __init__(self, context):
        self.context = context
        self.servers = []
        self.lock = threading.Lock()

    def open(self, patience=5.0):
        """Listens again; waits up to `patience` s for a port another listener still holds."""
        with self.lock:
            if self.servers:
                return
            deadline = time.monotonic() + patience
            while True:
                try:
                    tls = TlsServer(("127.0.0.1", 443), ServiceHandler, self.context)
                    break
                except OSError as error:
                    if time.monotonic() >= deadline:
                        raise OSError("cannot listen on 127.0.0.1:443: %s" % error) from error
                    time.sleep(0.1)
            try:
                plain = PlainServer(("127.0.0.1", 80), HttpHandler)
            except OSError as error:
                tls.server_close()
                raise OSError("cannot listen on 127.0.0.1:80: %s" % error) from error
            self.servers = [tls, plain]
            for server in self.servers:
                server.listeners = self
                threading.Thread(target=server.serve_forever, daemon=True).start()

    def close(self):
        with self.lock:
            for server in self.servers:
                server.shutdown()
                server.server_close()
            self.servers = []

    @property
    def refusing(self):
        return not self.servers


class ControlServer(ThreadingMixIn, UnixStreamServer):
    daemon_threads = True


class ControlHandler(BaseHTTPRequestHandler):
    """JSON over HTTP on the control socket. See tests/e2e/README.md for the calls."""

    protocol_version = "HTTP/1.1"
    listeners = None

    def log_message(self, format, *args):
        pass

    def address_string(self):
        return "control"

    def reply(self, value, status=200):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.guarded(self.get)

    def do_POST(self):
        self.guarded(self.post)

    def guarded(self, call):
        """A failing call answers with its reason instead of dropping the connection."""
        try:
            call()
        except Exception as error:  # noqa: BLE001 (the test reads the reason)
            self.reply({"error": "%s: %s" % (type(error).__name__, error)}, 500)

    def get(self):
        path = urllib.parse.urlsplit(self.path).path
        with STATE.lock:
            if path == "/requests":
                return self.reply(list(STATE.requests))
            if path == "/reports":
                return self.reply(list(STATE.reports))
            if path == "/scenarios":
                return self.reply([{"host": h, "path": p, **s} for (h, p), s in STATE.scenarios.items()])
        if path == "/ready":
            return self.reply({"refusing": self.listeners.refusing})
        self.reply({"error": "unknown call " + path}, 404)

    def post(self):
        path = urllib.parse.urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        try:
            args = json.loads(self.rfile.read(length) or b"{}")
        except ValueError as e:
            return self.reply({"error": "bad JSON: %s" % e}, 400)
        if path == "/scenario":
            if not isinstance(args.get("path"), str) or not args["path"].startswith("/"):
                return self.reply({"error": "scenario needs a path beginning with /"}, 400)
            if args.get("mode", "normal") not in ("normal", "hang", "reset", "slow", "cut"):
                return self.reply({"error": "unknown mode %r" % args.get("mode")}, 400)
            key = (args.pop("host", None), args.pop("path"))
            with STATE.lock:
                STATE.scenarios[key] = args
            return self.reply({"ok": True})
        if path == "/clear-scenario":
            with STATE.lock:
                STATE.scenarios.pop((args.get("host"), args.get("path")), None)
            return self.reply({"ok": True})
        if path == "/reset":
            STATE.reset()
            self.listeners.open()
            return self.reply({"ok": True})
        if path == "/refuse":
            if args.get("refuse", True):
                self.listeners.close()
            else:
                self.listeners.open()
            return self.reply({"ok": True, "refusing": self.listeners.refusing})
        self.reply({"error": "unknown call " + path}, 404)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--control", required=True, help="Unix socket path of the control channel")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])
    listeners = Listeners(context)
    listeners.open()

    ControlHandler.listeners = listeners
    if os.path.exists(args.control):
        os.unlink(args.control)
    control = ControlServer(args.control, ControlHandler)
    try:
        control.serve_forever()
    finally:
        STATE.stopping.set()


if __name__ == "__main__":
    main()
