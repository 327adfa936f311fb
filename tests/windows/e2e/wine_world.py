"""The Windows program under wine, inside the Linux end-to-end world (tests/e2e/sandbox),
against the tests' own WebView2 loader (tests/win32_standin).

Each start gets a folder of its own with a copy of the program, the stand-in beside it and
the stand-in's settings (the port of this test's channel). The channel carries one JSON
object a line: the stand-in's records of what the program did, and the test's commands
(events raised as a page or the runtime would) with their replies.

Environment: QUILLORA_WINDOWS_PROGRAM (the built Quillora.exe, or another host of the
stand-in), QUILLORA_STANDIN (its WebView2Loader.dll), QUILLORA_WINE_PREFIX (the run's
prefix, copied here once per world), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import atexit
import json
import ntpath
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))

import world  # noqa: E402  (the Linux world's helpers: service, windows, recorders)
sys.path.insert(0, os.path.dirname(HERE))
import wine_display  # noqa: E402  (the server kept for a prefix)
from world import wait_until, WorldTimeout  # noqa: E402,F401

USER = "root" if os.geteuid() == 0 else os.environ.get("USER", "user")
# The opener's hand-off reaches the host through winebrowser, which runs the first of
# these it finds on PATH: each is a recorder here.
# The opening screen, the first address of the main window.
FIRST_ADDRESS = "quillora://localhost/index.html"
OPENERS = {"xdg-open": "opener", "xdg-email": "mailer"}
# A fresh prefix knows http, https and mailto. tel is given winebrowser, as a telephone
# program would register itself, and so is .pdf, so that a saved file's opening reaches
# the opener's recorder (as a file: URL of its host path), with its type as a reader
# would register it. whatsapp has no handler. winebrowser is told the world's recorders
# by name: left to itself it tries /usr/bin/open (Debian's mailcap brings one) before
# xdg-email for mailto.
HANDLERS = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Browsers"="xdg-open"
"Mailers"="xdg-email"

[HKEY_CLASSES_ROOT\\tel]
@="URL:tel"
"URL Protocol"=""

[HKEY_CLASSES_ROOT\\tel\\shell\\open\\command]
@="\\"C:\\\\windows\\\\system32\\\\winebrowser.exe\\" \\"%1\\""

[HKEY_CLASSES_ROOT\\.pdf]
@="pdfarquivo"
"Content Type"="application/pdf"

[HKEY_CLASSES_ROOT\\pdfarquivo\\shell\\open\\command]
@="\\"C:\\\\windows\\\\system32\\\\winebrowser.exe\\" \\"%1\\""
"""


def _env(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set (see tests/windows/e2e/wine_world.py)" % name)
    return value


def prefix():
    return os.path.join(world.world_dir(), "prefix")


def user_folder(*parts):
    return os.path.join(prefix(), "drive_c", "users", USER, *parts)


def downloads_dir():
    return user_folder("Downloads")


def appdata(*parts):
    return user_folder("AppData", "Roaming", *parts)


def to_host_path(windows_path):
    """C:\\users\\... as the host sees it in this world's prefix."""
    drive, rest = ntpath.splitdrive(windows_path)
    if drive.lower() != "c:":
        raise ValueError("not on C: %r" % windows_path)
    return os.path.join(prefix(), "drive_c", *[p for p in rest.split("\\") if p])


def make_world():
    """The prefix copied into the world, its user folders its own (not links to $HOME),
    and recorders in place of the host's openers."""
    if not os.path.isdir(prefix()):
        wine_display.copy_prefix(_env("QUILLORA_WINE_PREFIX"), prefix())
        for name in os.listdir(user_folder()):
            path = user_folder(name)
            if os.path.islink(path):
                os.unlink(path)
                os.makedirs(path)
    bin_dir = os.path.join(world.world_dir(), "openers")
    os.makedirs(bin_dir, exist_ok=True)
    for program, name in OPENERS.items():
        path = os.path.join(bin_dir, program)
        with open(path, "w") as f:
            f.write('#!/bin/sh\nexec "%s/bin/record" %s "$@"\n' % (world.world_dir(), name))
        os.chmod(path, 0o755)
    os.environ["PATH"] = bin_dir + os.pathsep + os.environ["PATH"]
    os.environ["WINEPREFIX"] = prefix()
    # wine's own errors stay: a program that crashes says where in its output.
    os.environ["WINEDEBUG"] = os.environ.get("WINEDEBUG", "fixme-all")
    # Neither is needed, and their installers would ask.
    os.environ["WINEDLLOVERRIDES"] = "mscoree=;mshtml="
    keep_server()
    marker = os.path.join(prefix(), "handlers.reg")
    if not os.path.exists(marker):
        with open(marker, "w", encoding="utf-16", newline="\r\n") as f:
            f.write("\ufeff" + HANDLERS)
        subprocess.run([_env("QUILLORA_WINE64"), "regedit", "/S", marker], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


_server_kept = False


def keep_server():
    """One server for the world's prefix, and the prefix's own processes, from here to
    the world's end (wine_display.keep_server says why)."""
    global _server_kept
    if _server_kept:
        return
    wine_display.keep_server(os.environ)
    _server_kept = True
    atexit.register(subprocess.run, [_env("QUILLORA_WINESERVER"), "-k"], stderr=subprocess.DEVNULL)


def clear_downloads():
    shutil.rmtree(downloads_dir(), ignore_errors=True)
    os.makedirs(downloads_dir())


def host_file_url(windows_path):
    """The file: URL winebrowser hands the host for a file of the prefix."""
    from urllib.parse import quote
    drive, rest = ntpath.splitdrive(windows_path)
    return "file://" + quote("%s/dosdevices/%s%s" % (prefix(), drive.lower(), rest.replace("\\", "/")), safe="/:")


def list_downloads():
    return sorted(os.listdir(downloads_dir()))


# ---------------------------------------------------------------------------------------
# The channel

class Channel:
    """The test's end of one stand-in's connection."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.records = []
        self.replies = {}
        self.lock = threading.Condition()
        self.connection = None
        self.next_id = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with self.lock:
            self.connection = connection
            self.lock.notify_all()
        buffer = b""
        while True:
            try:
                chunk = connection.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                message = json.loads(line)
                with self.lock:
                    if "reply" in message:
                        self.replies[message["reply"]] = message["answer"]
                    else:
                        message["_time"] = time.monotonic()
                        self.records.append(message)
                    self.lock.notify_all()

    def close(self):
        self.listener.close()
        if self.connection:
            self.connection.close()

    def send(self, cmd, timeout=world.DEFAULT_TIMEOUT, **arguments):
        """Runs a command on the program's UI thread; returns the stand-in's reply."""
        with self.lock:
            if not self.lock.wait_for(lambda: self.connection, timeout):
                raise WorldTimeout("the stand-in never connected")
            self.next_id += 1
            number = self.next_id
            self.connection.sendall((json.dumps(dict(arguments, cmd=cmd, id=number)) + "\n").encode())
            if not self.lock.wait_for(lambda: number in self.replies, timeout):
                raise WorldTimeout("no reply to %s %r" % (cmd, arguments))
            answer = self.replies.pop(number)
        if isinstance(answer, dict) and "error" in answer:
            raise AssertionError("stand-in: %s for %s %r" % (answer, cmd, arguments))
        return answer

    def calls(self, call=None, **fields):
        with self.lock:
            return [r for r in self.records
                    if (call is None or r.get("call") == call) and all(r.get(k) == v for k, v in fields.items())]

    def wait_call(self, call, count=1, timeout=world.DEFAULT_TIMEOUT, **fields):
        """Waits until the stand-in has recorded count such calls; returns them."""
        return wait_until(lambda: (lambda found: found if len(found) >= count else None)(
            self.calls(call, **fields)), timeout, "%d %s call(s) %r" % (count, call, fields))

    def mark(self):
        """A point in the record, for calls(after=...)."""
        with self.lock:
            return len(self.records)

    def since(self, mark, call=None):
        with self.lock:
            return [r for r in self.records[mark:] if call is None or r.get("call") == call]


# ---------------------------------------------------------------------------------------
# The program under wine

class WineProgram(world.Program):
    """One start of the program (or of another stand-in host) under wine64, in a folder of
    its own beside the stand-in, with its channel."""

    _folders = 0

    def __init__(self, args=(), env=None, program=None, connect=True, settings=None):
        WineProgram._folders += 1
        source = program or _env("QUILLORA_WINDOWS_PROGRAM")
        self.folder = os.path.join(world.world_dir(), "app-%d" % WineProgram._folders)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, os.path.basename(source))
        shutil.copy(source, self.exe)
        shutil.copy(_env("QUILLORA_STANDIN"), os.path.join(self.folder, "WebView2Loader.dll"))
        self.channel = Channel() if connect else None
        settings = dict(settings or {})
        if connect:
            settings["port"] = self.channel.port
        with open(os.path.join(self.folder, "webview2-standin.json"), "w") as f:
            json.dump(settings, f)
        self.wine_args = [_env("QUILLORA_WINE64"), self.exe, *args]
        super().__init__(args, env)

    def _spawn(self, args, env, out, err):
        return subprocess.Popen(self.wine_args, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                cwd=self.folder, env=dict(os.environ, **(env or {})))

    def exit_report(self):
        """What the stand-in left at exit: {"live": {kind: count}, "faults": [...]}, or None."""
        path = os.path.join(self.folder, "webview2-standin-exit.json")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)

    def send(self, cmd, **arguments):
        return self.channel.send(cmd, **arguments)

    def view(self, title=None, timeout=world.DEFAULT_TIMEOUT):
        """The stand-in's state of the view whose parent window has that title (the first
        view when None), once it exists."""
        def find():
            for v in self.send("views"):
                if not v["closed"] and (title is None or v["title"] == title):
                    return v
            return None
        return wait_until(find, timeout, "a web view in window %r" % title)

    def stop(self, timeout=15.0):
        status = super().stop(timeout)
        if self.channel:
            self.channel.close()
        return status


class WineTestCase(world.WorldTestCase):
    """A test of the program under wine: the world's service, recorders and display, the
    world's prefix, the Downloads of the prefix emptied. At the end every program is
    stopped, and each one that ended by itself or by its windows closing must have left
    the stand-in's ledger clean: no interface still held, none released twice."""

    @classmethod
    def setUpClass(cls):
        make_world()

    def setUp(self):
        super().setUp()
        clear_downloads()
        shutil.rmtree(appdata(world.APP_ID), ignore_errors=True)
        shutil.rmtree(user_folder("AppData", "Local", world.APP_ID), ignore_errors=True)

    def _end(self):
        # The program's own support log, kept with the test's outputs: what a failure
        # that showed nothing left for support.
        folder = world.artifacts_dir(self.id())
        log = user_folder("AppData", "Local", world.APP_ID, "logs", "quillora.log")
        if folder and os.path.exists(log):
            shutil.copy(log, os.path.join(folder, "quillora.log"))
        super()._end()

    def start(self, args=(), env=None, program=None, connect=True, settings=None):
        started = WineProgram(args, env, program, connect, settings)
        self.programs.append(started)
        return started

    def start_and_wait(self, timeout=world.DEFAULT_TIMEOUT):
        program = self.start()
        return program, program.window(world.MAIN_TITLE, timeout)

    def start_at_opening_screen(self):
        """Starts the program and waits for its opening screen to load: self.program,
        self.window, self.channel, and self.main, the main window's view."""
        self.program, self.window = self.start_and_wait()
        self.channel = self.program.channel
        self.channel.wait_call("NavigationCompleted", uri=FIRST_ADDRESS, success=True)
        self.main = self.program.view(world.MAIN_TITLE)["view"]

    def call_by_message(self, view, source, command, arguments, frame=0):
        """A page's call as the runtime delivers its web message, with `source` the sending
        document's address; returns the shell's answer, posted back to that document."""
        mark = self.channel.mark()
        message = {"call": mark + 1, "command": command, "arguments": json.dumps(arguments)}
        delivered = self.program.send("message", view=view, frame=frame, Source=source, json=json.dumps(message))
        if not delivered["delivered"]:
            raise AssertionError("no handler took the call: %r" % delivered)
        posted = wait_until(lambda: self.channel.since(mark, "PostWebMessageAsJson"), 10, "the bridge's answer")
        return json.loads(posted[0]["message"])

    def close_and_check(self, program, window):
        """Closes the window as its close button does; the program must end with 0 and
        leave the stand-in's ledger clean."""
        world.close_window(window)
        self.assertEqual(program.wait_exit(20), 0, program.stderr())
        self.assert_clean_ledger(program)

    def close_all_and_check(self, program):
        """Closes every window of the program; it must then end with 0, ledger clean."""
        for window in world.find_windows(".*"):
            if world.window_pid(window) == program.pid:
                world.close_window(window)
        self.assertEqual(program.wait_exit(30), 0, program.stderr())
        self.assert_clean_ledger(program)

    def assert_clean_ledger(self, program):
        report = wait_until(program.exit_report, 10, "the stand-in's exit report")
        self.assertEqual(report["faults"], [], "the stand-in saw misused interfaces")
        self.assertEqual(report["live"], {}, "interfaces still held when the program ended")
