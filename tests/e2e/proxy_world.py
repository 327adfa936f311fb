"""The world behind a proxy, for the proxy tests of both systems: a CONNECT and SOCKS proxy
of the tests' own that logs each tunnel with the process that asked for it, the direct way
to the service shut in the world's namespace, the desktop's proxy settings, and a search
for a secret left in the world's files."""


import base64
import json
import os
import socket
import subprocess
import threading
import time
import unittest
import urllib.parse

import world

MANIFEST = "/desktop/versao.json"
NOTICE = "Atualização do Quillora"
SERVICE_HOST = world.SERVICE.split("://")[1]
SERVICE_TARGET = SERVICE_HOST + ":443"
# The only source address the shut direct way lets through: the proxy's own outgoing one.
PROXY_SOURCE = "127.0.0.3"
BLOCK_TABLE = "quillora_direct_block"
# A port nothing listens on: a proxy that is down.
DEAD_PORT = 9
# Long enough for a check that went the wrong way to have done so (a refused connection
# fails at once; the check starts as the window shows).
SETTLE = 3.0

PROXY_SCHEMAS = ["org.gnome.system.proxy", "org.gnome.system.proxy.http",
                 "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks",
                 "org.gnome.system.proxy.ftp"]
# The desktop that keeps its proxy settings in org.gnome.system.proxy names itself so.
DESKTOP = {"XDG_CURRENT_DESKTOP": "GNOME"}


def newer_manifest():
    return json.dumps({"versao": "1.2.0"})


# ---------------------------------------------------------------------------------------
# Which process holds the other end of a loopback connection

def _socket_inode(local_port, remote_port):
    """The inode of the loopback TCP socket from local_port to remote_port, or None."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.readlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            local, remote, inode = fields[1], fields[2], fields[9]
            if (int(local.rsplit(":", 1)[1], 16) == local_port
                    and int(remote.rsplit(":", 1)[1], 16) == remote_port):
                return inode
    return None


def socket_owner(peer_port, own_port):
    """The process id that holds the client end of a connection to our own_port."""
    inode = _socket_inode(peer_port, own_port)
    if inode is None:
        return None
    wanted = "socket:[%s]" % inode
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        folder = "/proc/%s/fd" % entry
        try:
            for fd in os.listdir(folder):
                if os.readlink(os.path.join(folder, fd)) == wanted:
                    return int(entry)
        except OSError:
            continue
    return None


# ---------------------------------------------------------------------------------------
# The proxy

class Proxy:
    """An HTTP CONNECT and SOCKS proxy on 127.0.0.1 (a port of its own), which reaches
    services from PROXY_SOURCE. Every tunnel asked for is logged with the process that
    asked. With credentials=(user, password) it lets through only a client that gives them
    (Basic for CONNECT, user and password for SOCKS 5). socks_versions: the SOCKS versions
    it speaks (5, 4 with 4a); it refuses the others."""

    def __init__(self, credentials=None, socks_versions=(5,)):
        self.credentials = credentials
        self.socks_versions = socks_versions
        self._log = []
        self._lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def tunnels(self):
        """Each tunnel asked for: {kind, target, client (pid), authorised, name_sent}."""
        with self._lock:
            return list(self._log)

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()

    def _accept(self):
        while True:
            try:
                connection, peer = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve_client, args=(connection, peer), daemon=True).start()

    def _serve_client(self, connection, peer):
        # Looked up before the first answer, while the client waits for it and its end
        # surely exists; the kernel's tables can show the connection a moment after
        # accept returns it.
        client = None
        for _ in range(40):
            client = socket_owner(peer[1], self.port)
            if client is not None:
                break
            time.sleep(0.05)
        self._serve(connection, client)

    def _note(self, **entry):
        with self._lock:
            self._log.append(entry)

    def _serve(self, connection, client):
        connection.settimeout(30)
        try:
            first = connection.recv(1, socket.MSG_PEEK)
            if first in (b"\x04", b"\x05") and first[0] not in self.socks_versions:
                self._note(kind="socks%d" % first[0], target=None, client=client,
                           authorised=False, name_sent=None)
                upstream = None
            elif first == b"\x05":
                upstream = self._socks5(connection, client)
            elif first == b"\x04":
                upstream = self._socks4(connection, client)
            elif first:
                upstream = self._connect(connection, client)
            else:
                upstream = None
        except (OSError, ValueError, IndexError):
            upstream = None
        if upstream is None:
            connection.close()
            return
        connection.settimeout(None)
        upstream.settimeout(None)
        threading.Thread(target=self._pump, args=(upstream, connection), daemon=True).start()
        self._pump(connection, upstream)

    @staticmethod
    def _pump(source, target):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        for s in (source, target):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        source.close()

    @staticmethod
    def _reach(host, port):
        return socket.create_connection((host, port), timeout=10, source_address=(PROXY_SOURCE, 0))

    def _connect(self, connection, client):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(65536)
            if not chunk:
                return None
            head += chunk
        lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        authorised = self._basic_matches(headers.get("proxy-authorization", ""))
        self._note(kind="connect" if method == "CONNECT" else method, target=target,
                   client=client, authorised=authorised, name_sent=True)
        if method != "CONNECT":
            connection.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return None
        if not authorised:
            connection.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                               b"Proxy-Authenticate: Basic realm=\"teste\"\r\n"
                               b"Content-Length: 0\r\n\r\n")
            return None
        host, port = target.rsplit(":", 1)
        try:
            upstream = self._reach(host.strip("[]"), int(port))
        except OSError:
            connection.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return None
        connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        return upstream

    def _basic_matches(self, header):
        if self.credentials is None:
            return True
        scheme, _, token = header.partition(" ")
        if scheme.lower() != "basic":
            return False
        try:
            given = base64.b64decode(token.strip(), validate=True).decode("utf-8")
        except (ValueError, UnicodeDecodeError):
            return False
        return given == "%s:%s" % self.credentials

    @staticmethod
    def _read(connection, count):
        data = b""
        while len(data) < count:
            chunk = connection.recv(count - len(data))
            if not chunk:
                raise ValueError("closed")
            data += chunk
        return data

    @staticmethod
    def _read_text(connection):
        data = b""
        while not data.endswith(b"\0"):
            data += Proxy._read(connection, 1)
            if len(data) > 255:
                raise ValueError("too long")
        return data[:-1].decode("idna")

    def _socks4(self, connection, client):
        _, command = self._read(connection, 2)
        port = int.from_bytes(self._read(connection, 2), "big")
        address = self._read(connection, 4)
        self._read_text(connection)  # the user id, which no test sets
        # 0.0.0.x, x not 0: the name follows (4a); else the client resolved it itself.
        name_sent = address[:3] == b"\0\0\0" and address[3] != 0
        host = self._read_text(connection) if name_sent else socket.inet_ntoa(address)
        target = "%s:%d" % (host, port)
        self._note(kind="socks4a" if name_sent else "socks4", target=target, client=client,
                   authorised=self.credentials is None, name_sent=name_sent)
        return self._connect_or_refuse(connection, host, port, command == 0x01 and self.credentials is None,
                                       granted=b"\x00\x5a\x00\x00\x00\x00\x00\x00",
                                       refused=b"\x00\x5b\x00\x00\x00\x00\x00\x00")

    def _connect_or_refuse(self, connection, host, port, allowed, granted, refused):
        """Only CONNECT is served; the client gets the protocol's refusal when it cannot be."""
        try:
            upstream = self._reach(host, port) if allowed else None
        except OSError:
            upstream = None
        connection.sendall(granted if upstream else refused)
        return upstream

    def _socks5(self, connection, client):
        version, count = self._read(connection, 2)
        methods = self._read(connection, count)
        wanted = 0x02 if self.credentials else 0x00
        if wanted not in methods:
            connection.sendall(b"\x05\xff")
            self._note(kind="socks5", target=None, client=client, authorised=False,
                       name_sent=None)
            return None
        connection.sendall(bytes([5, wanted]))
        authorised = True
        if self.credentials:
            _, length = self._read(connection, 2)
            user = self._read(connection, length)
            length = self._read(connection, 1)[0]
            password = self._read(connection, length)
            authorised = (user.decode("utf-8", "replace"),
                          password.decode("utf-8", "replace")) == self.credentials
            connection.sendall(b"\x01\x00" if authorised else b"\x01\x01")
        _, command, _, kind = self._read(connection, 4)
        if kind == 0x03:
            host = self._read(connection, self._read(connection, 1)[0]).decode("idna")
        elif kind == 0x01:
            host = socket.inet_ntop(socket.AF_INET, self._read(connection, 4))
        else:
            host = socket.inet_ntop(socket.AF_INET6, self._read(connection, 16))
        port = int.from_bytes(self._read(connection, 2), "big")
        target = "%s:%d" % (host, port)
        self._note(kind="socks5", target=target, client=client, authorised=authorised,
                   name_sent=kind == 0x03)
        if not authorised:
            return None
        return self._connect_or_refuse(connection, host, port, command == 0x01,
                                       granted=b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00",
                                       refused=b"\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00")


# ---------------------------------------------------------------------------------------
# The shut direct way, and the desktop's settings

def shut_direct_way():
    """In the world's own network namespace: every connection to a web port is refused,
    except from the proxy's source address. Counts what it refused."""
    rules = """
table inet %s {
    chain output {
        type filter hook output priority 0; policy accept;
        meta nfproto ipv4 tcp dport { 80, 443 } ip saddr != %s counter reject with tcp reset
        meta nfproto ipv6 tcp dport { 80, 443 } counter reject with tcp reset
    }
}
""" % (BLOCK_TABLE, PROXY_SOURCE)
    subprocess.run(["nft", "-f", "-"], input=rules, text=True, check=True, capture_output=True)


def open_direct_way():
    subprocess.run(["nft", "delete", "table", "inet", BLOCK_TABLE], capture_output=True)


def refused_direct():
    """How many direct connection attempts the shut way has refused so far."""
    listing = subprocess.run(["nft", "-j", "list", "table", "inet", BLOCK_TABLE],
                             capture_output=True, text=True, check=True).stdout
    total = 0
    for item in json.loads(listing)["nftables"]:
        for expression in item.get("rule", {}).get("expr", []):
            if "counter" in expression:
                total += expression["counter"]["packets"]
    return total


def desktop_settings(values):
    """Sets org.gnome.system.proxy keys through GSettings (dconf): {(schema, key): value}."""
    for (schema, key), value in values.items():
        subprocess.run(["gsettings", "set", schema, key, value], check=True, capture_output=True)


def reset_desktop_settings():
    for schema in PROXY_SCHEMAS:
        subprocess.run(["gsettings", "reset-recursively", schema], check=True,
                       capture_output=True)


def manual(schema, port, host="127.0.0.1", **extra):
    """A manual proxy in the desktop's settings for one kind (http, https or socks)."""
    values = {("org.gnome.system.proxy", "mode"): "manual",
              (schema, "host"): host,
              (schema, "port"): str(port)}
    values.update({(schema, key.replace("_", "-")): value
                   for key, value in extra.items()})
    return values


def files_holding(secret, passed_over=()):
    """Files of the world's home and logs that hold secret, those under the folders
    passed over aside."""
    found = []
    needle = secret.encode("utf-8")
    for top in (os.environ["HOME"], os.path.join(world.world_dir(), "logs")):
        for folder, _, names in os.walk(top):
            if any(folder.startswith(skipped) for skipped in passed_over):
                continue
            for name in names:
                path = os.path.join(folder, name)
                try:
                    with open(path, "rb") as f:
                        if needle in f.read():
                            found.append(path)
                except OSError:
                    continue
    return found
