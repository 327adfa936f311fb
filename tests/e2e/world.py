"""Helpers for end-to-end tests: drive and watch the program from outside, inside the world
that tests/e2e/sandbox builds. See tests/e2e/README.md for the whole API.

Every wait is a poll with a generous limit; a wait that runs out raises WorldTimeout with
what was awaited and what was seen last.
"""

import errno
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

SERVICE = "https://www.quillora.com.br"
BARE_SERVICE = "https://quillora.com.br"
FOREIGN = "https://www.exemplo.com.br"
# Where the Linux program takes page calls (Windows takes them as web messages).
BRIDGE = "quillora-ipc://localhost/"
APP_ID = "br.com.quillora.desktop"
MAIN_TITLE = "Quillora"
# The program itself, which the entry (the binary) loads from beside it.
MODULE_FILE = "quillora-window.so"

DEFAULT_TIMEOUT = 30.0


class WorldTimeout(AssertionError):
    pass


def _env(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set: run this inside tests/e2e/sandbox" % name)
    return value


def world_dir():
    return _env("QUILLORA_WORLD")


def binary():
    return os.environ.get("QUILLORA_BINARY") or os.path.join(ROOT, "build", "dev", "quillora")


def wait_until(check, timeout=DEFAULT_TIMEOUT, what="condition", interval=0.1):
    """Polls check() until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = check()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise WorldTimeout("waited %.0f s for %s" % (timeout, what))
        time.sleep(interval)


def _tool(*command, check=True):
    result = subprocess.run(command, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), result.returncode,
                                                    result.stderr.strip()))
    return result


# ---------------------------------------------------------------------------------------
# The test service

class _UnixConnection(http.client.HTTPConnection):
    def __init__(self, path, timeout=10):
        super().__init__("control", timeout=timeout)
        self.socket_path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.socket_path)


def _control(method, path, body=None):
    connection = _UnixConnection(_env("QUILLORA_SERVICE_CONTROL"))
    try:
        data = None if body is None else json.dumps(body).encode("utf-8")
        connection.request(method, path, body=data, headers={"Content-Type": "application/json"})
        response = connection.getresponse()
        answer = json.loads(response.read() or b"null")
    finally:
        connection.close()
    if response.status != 200:
        raise RuntimeError("service control %s %s: %s" % (method, path, answer))
    return answer


def scenario(path, status=200, body=None, headers=None, delay=0.0, mode="normal",
             times=None, host=None, interval=None, body_file=None):
    """Sets how the service answers requests for path (query ignored).

    mode: "normal"; "hang" (read the request, never answer); "reset" (close with a TCP
    reset); "slow" (body one byte every interval seconds); "cut" (the whole length
    announced, half the body sent, then the connection closed). delay: seconds before answering.
    body None keeps the default body of that path. times: applies to the next N requests
    only. host: only for that host (e.g. "quillora.com.br"); default both.
    """
    args = {"path": path, "status": status, "delay": delay, "mode": mode}
    if body is not None:
        args["body"] = body
    if body_file is not None:
        args["body_file"] = body_file
    if headers:
        args["headers"] = headers
    if times is not None:
        args["times"] = times
    if host is not None:
        args["host"] = host
    if interval is not None:
        args["interval"] = interval
    _control("POST", "/scenario", args)


def serve_page(path, html, status=200):
    """Serves html at path, as a test page."""
    scenario(path, status=status, body=html, headers={"Content-Type": "text/html; charset=utf-8"})


def clear_scenario(path, host=None):
    _control("POST", "/clear-scenario", {"path": path, "host": host})


def reset_service():
    """Default answers again, empty request log and reports, listeners open."""
    _control("POST", "/reset", {})


def refuse_connections(refuse=True):
    """Closes (True) or reopens (False) the service's listeners: connections are refused."""
    _control("POST", "/refuse", {"refuse": refuse})


def requests(path=None, host=None):
    """The request log, oldest first; each a dict: time, scheme, method, host, path, query,
    headers (lower-case names), body."""
    log = _control("GET", "/requests")
    return [r for r in log
            if (path is None or r["path"] == path) and (host is None or r["host"] == host)]


def wait_request(path, count=1, timeout=DEFAULT_TIMEOUT, host=None):
    """Waits until the service has seen count requests for path; returns them."""
    return wait_until(lambda: (lambda found: found if len(found) >= count else None)(
        requests(path, host)), timeout, "%d request(s) for %s" % (count, path))


def reports(tipo=None):
    """What pages posted to /relatorio, oldest first. Each has tipo, pagina (path),
    endereco (href), titulo, _host, _time and the page's own fields."""
    return [r for r in _control("GET", "/reports") if tipo is None or r.get("tipo") == tipo]


def wait_report(tipo=None, timeout=DEFAULT_TIMEOUT, after=0.0, **fields):
    """Waits for a report of that tipo made after `after` (a time.time(); compared with the
    page's own `quando`), whose fields equal the given ones; returns the first such.
    Reports made while the service was unreachable arrive once it is back."""
    def find():
        for r in reports(tipo):
            made = r.get("quando", r["_time"])
            if made > after and all(r.get(k) == v for k, v in fields.items()):
                return r
        return None
    return wait_until(find, timeout, "a report %r %r" % (tipo, fields))


def shown_pages():
    """Every service page shown so far (reports of tipo "pagina"), oldest first."""
    return reports("pagina")


def current_page():
    """The last service page that reported itself shown, or None."""
    pages = shown_pages()
    return pages[-1] if pages else None


def wait_page(path, timeout=DEFAULT_TIMEOUT, after=0.0, host=None):
    """Waits until the service page at path reports it is shown; returns its report."""
    fields = {"pagina": path}
    if host is not None:
        fields["_host"] = host
    return wait_report("pagina", timeout, after, **fields)


# ---------------------------------------------------------------------------------------
# Network

def go_offline(service_too=False):
    """Removes the default route: pages get "offline" 2-6 s later. The service lives on
    loopback, which keeps answering whatever the route says; with service_too=True its
    listeners close as well (connections refused), as for a computer really cut off."""
    _tool("ip", "route", "del", "default", check=False)
    if service_too:
        refuse_connections(True)


def go_online(service_too=False):
    """Puts the default route back ("online" 2-6 s later); with service_too=True reopens
    the service's listeners too."""
    if service_too:
        refuse_connections(False)
    _tool("ip", "route", "replace", "default", "dev", "lo")


# ---------------------------------------------------------------------------------------
# The program

class Program:
    """One start of the program; output goes to files under $QUILLORA_WORLD/logs."""

    _count = 0

    def __init__(self, args=(), env=None):
        Program._count += 1
        logs = os.path.join(world_dir(), "logs")
        os.makedirs(logs, exist_ok=True)
        self.stdout_path = os.path.join(logs, "quillora-%d.out" % Program._count)
        self.stderr_path = os.path.join(logs, "quillora-%d.err" % Program._count)
        self.started = time.time()
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.process = wait_until(lambda: self._spawn(args, env, out, err), 60,
                                      "%s to be executable (is it being rebuilt?)" % binary())
        _started.append(self)

    @staticmethod
    def _spawn(args, env, out, err):
        # A binary the linker is still writing cannot run yet; it can once it is marked
        # executable, which the linker does last.
        try:
            return subprocess.Popen([binary(), *args], stdout=out, stderr=err,
                                    stdin=subprocess.DEVNULL, env=dict(os.environ, **(env or {})))
        except (PermissionError, OSError) as error:
            if isinstance(error, FileNotFoundError) or error.errno not in (errno.EACCES, errno.ETXTBSY):
                raise
            return None

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit status."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WorldTimeout("program %d still running after %.0f s" % (self.pid, timeout))

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self.stdout_path, errors="replace") as f:
            return f.read()

    def window(self, title=MAIN_TITLE, timeout=DEFAULT_TIMEOUT):
        """Waits for a visible window of this process with exactly that title."""
        def find():
            if not self.running():
                raise AssertionError("program ended (status %s) before its window showed:\n%s"
                                     % (self.process.returncode, self.stderr()))
            for w in find_windows(title):
                if window_pid(w) == self.pid:
                    return w
            return None
        return wait_until(find, timeout, "window %r of program %d" % (title, self.pid))

    def stop(self, timeout=10.0):
        """Ends the program: its windows closed politely, else SIGTERM, else SIGKILL."""
        if not self.running():
            return self.process.returncode
        for w in find_windows(".*"):
            if window_pid(w) == self.pid:
                close_window(w)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.terminate()
        try:
            return self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


_started = []


def start_program(args=(), env=None):
    """Starts build/dev/quillora (or $QUILLORA_BINARY); returns a Program."""
    return Program(args, env)


def stop_programs():
    """Ends every program started through this module that still runs."""
    for program in list(_started):
        program.stop()
    _started.clear()


# ---------------------------------------------------------------------------------------
# Windows (X11, through xdotool, xwininfo, xprop, wmctrl and ImageMagick)

def find_windows(title):
    """Visible windows whose whole title matches the regular expression title (X ids)."""
    result = _tool("xdotool", "search", "--onlyvisible", "--name", "^(%s)$" % title, check=False)
    return [int(w) for w in result.stdout.split()]


def wait_window(title, timeout=DEFAULT_TIMEOUT, exclude=()):
    """Waits for a visible window titled title (regex, whole title); returns its id."""
    return wait_until(lambda: next((w for w in find_windows(title) if w not in exclude), None),
                      timeout, "a window titled %r" % title)


def wait_window_gone(window, timeout=DEFAULT_TIMEOUT):
    wait_until(lambda: not window_exists(window), timeout, "window %#x to close" % window)


def window_exists(window):
    """True while the window exists and is mapped."""
    result = _tool("xwininfo", "-id", str(window), check=False)
    return result.returncode == 0 and "IsViewable" in result.stdout


def window_title(window):
    return _tool("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")


def window_pid(window):
    result = _tool("xdotool", "getwindowpid", str(window), check=False)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None


def _xprop(window, prop):
    return _tool("xprop", "-id", str(window), prop, check=False).stdout


def window_type(window):
    """_NET_WM_WINDOW_TYPE names without the prefix, e.g. ["NORMAL"] or ["DIALOG"]."""
    return re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", _xprop(window, "_NET_WM_WINDOW_TYPE"))


def wm_state(window):
    """_NET_WM_STATE names without the prefix, e.g. {"MAXIMIZED_VERT", "HIDDEN"}."""
    return set(re.findall(r"_NET_WM_STATE_(\w+)", _xprop(window, "_NET_WM_STATE")))


def transient_for(window):
    """The window this one is transient for, or None."""
    found = re.search(r"window id # (0x[0-9a-f]+)", _xprop(window, "WM_TRANSIENT_FOR"))
    return int(found.group(1), 16) if found else None


def geometry(window):
    """The client area's size and absolute position, and the frame's position and extents:
    {"x","y","width","height","frame_x","frame_y","frame": (left, right, top, bottom)}."""
    info = _tool("xwininfo", "-id", str(window)).stdout
    value = {name: int(re.search(pattern + r":\s+(-?\d+)", info).group(1)) for name, pattern in (
        ("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
        ("width", "Width"), ("height", "Height"))}
    extents = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", _xprop(window, "_NET_FRAME_EXTENTS"))
    left, right, top, bottom = (int(g) for g in extents.groups()) if extents else (0, 0, 0, 0)
    value.update(frame=(left, right, top, bottom), frame_x=value["x"] - left,
                 frame_y=value["y"] - top)
    return value


def min_size(window):
    """The WM_NORMAL_HINTS minimum size (width, height), or None."""
    found = re.search(r"minimum size: (\d+) by (\d+)", _xprop(window, "WM_NORMAL_HINTS"))
    return (int(found.group(1)), int(found.group(2))) if found else None


def screen_size():
    found = re.search(r"dimensions:\s+(\d+)x(\d+)", _tool("xdpyinfo").stdout)
    return int(found.group(1)), int(found.group(2))


def screenshot(path, window=None):
    """Saves a PNG of the window (or the whole screen) and returns path."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    _tool("import", "-window", "root" if window is None else str(window), path)
    return path


def colour_count(window=None):
    """How many distinct colours the window (or the screen) shows now."""
    target = "root" if window is None else str(window)
    return int(_tool("import", "-window", target, "-format", "%k", "info:").stdout.strip() or 0)


def wait_painted(window, timeout=DEFAULT_TIMEOUT, colours=3):
    """Waits until the window shows at least `colours` colours (it has drawn content)."""
    return wait_until(lambda: colour_count(window) >= colours, timeout,
                      "window %#x to draw its content" % window, interval=0.25)


def pixel(window, x, y):
    """The colour at (x, y) of the window's client area, as "#rrggbb"."""
    result = _tool("import", "-window", str(window), "-crop", "1x1+%d+%d" % (x, y),
                   "-depth", "8", "txt:-")
    return "#" + re.search(r"#([0-9A-Fa-f]{6})", result.stdout).group(1).lower()


def region_rgb(window, x, y, width, height):
    """The raw 8-bit RGB bytes of a region of the window's client area, row by row."""
    return subprocess.run(["import", "-window", str(window), "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                           "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def activate(window):
    _tool("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: active_window() == window, 10, "window %#x to take focus" % window)


def active_window():
    result = _tool("xdotool", "getactivewindow", check=False)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None


def press_keys(window, *keys):
    """Focuses the window and presses keys (xdotool names: "Return", "Escape", "Tab",
    "alt+F4", "ctrl+p")."""
    activate(window)
    _tool("xdotool", "key", "--clearmodifiers", *keys)


def type_text(window, text):
    activate(window)
    _tool("xdotool", "type", "--delay", "20", text)


def click(window, x, y, button=1):
    """Clicks at (x, y) of the window's client area."""
    activate(window)
    _tool("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", str(button))


def close_window(window):
    """Asks the window to close, as the window manager's close button does."""
    _tool("wmctrl", "-ic", hex(window), check=False)


def minimize(window):
    _tool("xdotool", "windowminimize", "--sync", str(window))


def maximize(window):
    _tool("wmctrl", "-ir", hex(window), "-b", "add,maximized_vert,maximized_horz")


def unmaximize(window):
    _tool("wmctrl", "-ir", hex(window), "-b", "remove,maximized_vert,maximized_horz")


def move_resize(window, x, y, width, height):
    """Moves the frame to (x, y) and sizes the client area, through the window manager."""
    _tool("wmctrl", "-ir", hex(window), "-e", "0,%d,%d,%d,%d" % (x, y, width, height))


# ---------------------------------------------------------------------------------------
# Recorder handlers, Downloads, files of the program

def recorded(name):
    """Lines the recorder handler name ("https", "http", "mailto", "tel", "whatsapp",
    "pdf", "text", "directory") was given, oldest first."""
    path = os.path.join(_env("QUILLORA_RECORDED"), name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def recorded_environment(name):
    """The environment the recorder handler name was last started with: {variable: value}."""
    path = _env("QUILLORA_RECORDED") + "-env/" + name
    with open(path) as f:
        return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)


def all_recorded():
    """{name: lines} of every recorder that was called."""
    folder = _env("QUILLORA_RECORDED")
    return {name: recorded(name) for name in sorted(os.listdir(folder))}


def wait_recorded(name, count=1, timeout=DEFAULT_TIMEOUT):
    return wait_until(lambda: (lambda lines: lines if len(lines) >= count else None)(
        recorded(name)), timeout, "%d call(s) of the %s handler" % (count, name))


def clear_recorded():
    folder = _env("QUILLORA_RECORDED")
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))


def add_handler(name, mime_types):
    """Registers one more recorder handler, e.g. add_handler("whatsapp",
    ["x-scheme-handler/whatsapp"]), as the default for mime_types."""
    home = os.environ["XDG_DATA_HOME"]
    scheme = all(t.startswith("x-scheme-handler/") for t in mime_types)
    desktop = os.path.join(home, "applications", "recorder-%s.desktop" % name)
    with open(desktop, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder %s\nExec=%s/bin/record %s %s\n"
                "MimeType=%s;\nNoDisplay=true\n"
                % (name, world_dir(), name, "%u" if scheme else "%f", ";".join(mime_types)))
    mimeapps = os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list")
    with open(mimeapps, "a") as f:
        f.write("".join("%s=recorder-%s.desktop\n" % (t, name) for t in mime_types))


def add_whatsapp_handler():
    add_handler("whatsapp", ["x-scheme-handler/whatsapp"])


def downloads_dir():
    return os.path.join(os.environ["HOME"], "Downloads")


def list_downloads():
    """Names in the Downloads folder, sorted."""
    return sorted(os.listdir(downloads_dir()))


def wait_download(name, timeout=DEFAULT_TIMEOUT):
    """Waits until Downloads holds name; returns its full path."""
    path = os.path.join(downloads_dir(), name)
    return wait_until(lambda: os.path.exists(path) and path, timeout,
                      "%s in Downloads (has %s)" % (name, list_downloads()))


def clear_downloads():
    shutil.rmtree(downloads_dir(), ignore_errors=True)
    os.makedirs(downloads_dir())


def config_dir():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], APP_ID)


def permission_file():
    """Where the program keeps the answers to sites' permission questions."""
    return os.path.join(os.environ["XDG_DATA_HOME"], APP_ID, "permissoes.json")


def window_state_path():
    return os.path.join(config_dir(), ".window-state.json")


def read_window_state():
    """The window-state file as a dict, or None when it does not exist."""
    try:
        with open(window_state_path()) as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def clear_program_state():
    shutil.rmtree(config_dir(), ignore_errors=True)
    shutil.rmtree(os.path.join(os.environ["XDG_DATA_HOME"], APP_ID), ignore_errors=True)
    shutil.rmtree(os.path.join(os.environ["XDG_CACHE_HOME"], APP_ID), ignore_errors=True)


# ---------------------------------------------------------------------------------------
# Test base

class StandInService:
    """Listens on 127.0.0.1:443 in place of the world's service, whose listeners are shut
    meanwhile: for what that service cannot be (another certificate, a server that never
    answers). A subclass answers each connection in serve(connection), on a thread of its
    own, and notes what happened; close() gives the port back to the world's service."""

    def __init__(self):
        self._events = []
        self._lock = threading.Lock()
        refuse_connections(True)
        self.listener = socket.create_server(("127.0.0.1", 443))  # SO_REUSEADDR on POSIX
        threading.Thread(target=self._accept, daemon=True).start()

    def note(self, kind, *details):
        with self._lock:
            self._events.append((time.monotonic(), kind, *details))

    def noted(self, kind):
        """(time, kind, details...) of every event of that kind, oldest first."""
        with self._lock:
            return [event for event in self._events if event[1] == kind]

    def close(self):
        # A thread blocked in accept() keeps a merely closed socket listening.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        refuse_connections(False)

    @staticmethod
    def read_head(connection):
        """Reads a request up to the end of its head; returns what was read (the head and
        any body bytes that came with it), or None when the peer closed first."""
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                return None
            data += chunk
        return data

    def serve(self, connection):
        raise NotImplementedError

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(connection,), daemon=True).start()


# --- processes ------------------------------------------------------------------------

def process_tree(root):
    """root and every process below it, as /proc shows them now."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def children_named(pid, prefix):
    """Descendants of pid whose process name starts with prefix, leaving out those that
    have ended and wait to be reaped."""
    return [p for p in process_tree(pid)[1:]
            if command_name(p).startswith(prefix) and not process_ended(p)]


def _kib_field(path, field):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def status_kib(pid, field):
    """A kB field of /proc/PID/status (VmHWM, VmRSS...); 0 once the process is gone."""
    return _kib_field("/proc/%d/status" % pid, field)


def pss_kib(pid):
    """The process's proportional set size; 0 once it is gone."""
    return _kib_field("/proc/%d/smaps_rollup" % pid, "Pss")


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def end_process(process, timeout=10):
    """Ends a process the test started, by its handle: asked first, then killed."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def process_ended(pid):
    """Whether the process is gone, or has ended and waits to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return True
    return state in ("Z", "X")


def artifacts_dir(test_id):
    base = os.environ.get("QUILLORA_E2E_ARTIFACTS")
    return os.path.join(base, test_id) if base else None


class WorldTestCase(unittest.TestCase):
    """Each test starts from a fresh state: service defaults, no reports or requests, no
    recorded calls, empty Downloads, no saved program state, no program running. At the end
    its programs are stopped and a screenshot plus the program's output are kept under
    $QUILLORA_E2E_ARTIFACTS/<test id>/ when that is set."""

    def setUp(self):
        folder = artifacts_dir(self.id())
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        stop_programs()
        reset_service()
        clear_recorded()
        clear_downloads()
        clear_program_state()
        go_online()
        self.programs = []
        self.addCleanup(self._end)

    def start(self, args=(), env=None):
        program = start_program(args, env)
        self.programs.append(program)
        return program

    def start_and_wait(self, timeout=DEFAULT_TIMEOUT):
        """Starts the program and waits for its main window; returns (program, window)."""
        program = self.start()
        return program, program.window(MAIN_TITLE, timeout)

    def _end(self):
        folder = artifacts_dir(self.id())
        if folder:
            try:
                screenshot(os.path.join(folder, "screen.png"))
            except Exception:  # noqa: BLE001 (the test's own result matters more)
                pass
            for i, program in enumerate(self.programs):
                for path in (program.stdout_path, program.stderr_path):
                    if os.path.exists(path):
                        shutil.copy(path, os.path.join(folder, "%d-%s" % (i, os.path.basename(path))))
        stop_programs()
