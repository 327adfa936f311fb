"""soak.py [--scale S] [--only OP,...] [--out DIR] [--tool heaptrack|massif]

Runs inside tests/e2e/sandbox (bench/soak does that). Starts the program once and drives it
through a working week of use in cycles: navigations between service pages (reloads and
steps back among them), print windows opened through `imprimir` with their dialog cancelled
and the window closed, downloads (some broken off by the service), zoom changes, searches
in the page with the find bar, second starts, the network dropped and back, and its renderer
and network process killed. From
outside, every `interval` seconds and at the end of every cycle, it reads the memory of each
process of the program's tree, the program's descriptors, threads and X windows, the engine's
processes and the size of the folders the program and the engine write. It prints a table,
draws a plot and checks the goals against the level after the first tenth of the cycles.
See bench/README.md.
"""

import argparse
import json
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import notification_stand_in  # noqa: E402
import world  # noqa: E402

# A working week of use, before --scale.
WEEK = {
    "navigation": 2000,
    "print": 300,
    "download": 300,
    "zoom": 200,
    "second_start": 200,
    "offline": 20,
    "renderer_kill": 30,
    "network_kill": 10,
    "find": 200,
    "notification": 200,
}
# The operations one_cycle does in an order of its own.
ORDERED = ("navigation", "print", "download", "zoom", "second_start", "offline", "renderer_kill", "network_kill")
CYCLES = 100
PHASES = {"offline": 0.25, "network_kill": 0.5}
INTERVAL = 30.0
CHAIN = 20            # navigations one command sets going, at most
CUT_EVERY = 5         # one download in five is broken off by the service
# The program gives up restarting a renderer after three restarts within a minute; kills
# this far apart each get their restart.
KILL_SPACING = 25.0
SETTLE = 60.0         # at the end, for idle threads and closed connections to go
PAGE_MODELS = 8
# The X server hands each client a range of ids: the bits above this mask name the client.
X_CLIENT_MASK = ~0x1FFFFF

WEB = "WebKitWebProces"      # /proc/PID/comm keeps 15 characters
NETWORK = "WebKitNetworkPr"
ENGINE_NAMES = {WEB: "web", NETWORK: "network", "bwrap": "bwrap", "xdg-dbus-proxy": "dbus-proxy"}
MIB = 1024.0


# ---------------------------------------------------------------------------------------
# The plan

class Plan:
    """How many of each operation every cycle does: the week's totals spread evenly, so
    cycle c does floor((c+1)·T/C) − floor(c·T/C) of an operation with total T."""

    def __init__(self, totals, cycles, interval=INTERVAL, phases=None):
        self.totals = dict(totals)
        self.cycles = cycles
        self.interval = interval
        # Shifts an operation's turns within the run, so that rare ones fall apart.
        self.phases = dict(PHASES if phases is None else phases)

    @classmethod
    def week(cls, scale=1.0):
        totals = {op: int(round(n * scale)) for op, n in WEEK.items()}
        return cls(totals, max(10, int(round(CYCLES * scale))), INTERVAL * scale)

    def count(self, op, cycle):
        total, phase = self.totals.get(op, 0), self.phases.get(op, 0.0)
        return (math.floor((cycle + 1) * total / self.cycles + phase)
                - math.floor(cycle * total / self.cycles + phase))

    def baseline_cycle(self):
        """The last cycle of the first tenth."""
        return max(0, int(math.ceil(self.cycles / 10.0)) - 1)


# ---------------------------------------------------------------------------------------
# Pages the soak serves

def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


LOREM = ("Lançamento de cobrança nº {i}: João da Silva, São Paulo — R$ {v},00. A prestação de "
         "serviços de contabilidade foi concluída; o próximo período começa na segunda-feira, "
         "com a conciliação das notas e a revisão do balanço. ")


# What find in page looks for: each word's matches in the pages, top to bottom, each in
# an element naming it, so the page can tell which match the engine selected.
FIND_WORDS = (("jabuticaba", 3), ("pitanga", 2))


def find_match(word, number, spelling=None):
    return '<span data-achado="%s-%d">%s</span>' % (word, number, spelling or word)


FIND_TOP = "<p>Uma %s no pé.</p>" % find_match("jabuticaba", 1)
FIND_MIDDLE = "<p>Outra %s e uma %s madura.</p>" % (find_match("jabuticaba", 2, "JABUTICABA"),
                                                     find_match("pitanga", 1))
FIND_END = "<footer><p>A última %s, a última %s.</p></footer>" % (find_match("jabuticaba", 3, "Jabuticaba"),
                                                                  find_match("pitanga", 2, "Pitanga"))


def page_model(index):
    """The index-th of the service pages the soak walks through, each of another kind."""
    blocks = {
        0: "".join("<p>%s</p>" % LOREM.format(i=i, v=i * 7) for i in range(30))
           + '<img alt="" width="320" height="200" id="figura">',
        1: "<table>" + "".join("<tr><td>%d</td><td>Cliente %d</td><td>R$ %d,%02d</td></tr>" % (i, i, i * 13, i % 100)
                               for i in range(300)) + "</table>",
        2: '<svg width="800" height="300" viewBox="0 0 800 300">' + "".join(
            '<rect x="%d" y="%d" width="3" height="%d" fill="#0B1F4D"/>' % (i * 4, 300 - (i * 37) % 280, (i * 37) % 280)
            for i in range(200)) + "</svg>",
        3: '<canvas id="tela" width="800" height="400"></canvas><script>(function () {'
           'const c = document.getElementById("tela").getContext("2d");'
           'for (let i = 0; i < 400; i++) { c.fillStyle = "hsl(" + (i * 7) % 360 + ",60%,50%)";'
           'c.fillRect((i * 53) % 780, (i * 31) % 380, 20, 20); } })();</script>',
        4: '<form><label>Nome <input id="nome" value="Maria"></label><label>Cidade <select>'
           + "".join("<option>Cidade %d</option>" % i for i in range(100)) + "</select></label>"
           '<textarea id="rascunho" rows="6" cols="60"></textarea></form><script>(function () {'
           'const texto = "rascunho ".repeat(500);'
           'localStorage.setItem("soak-rascunho", texto);'
           'document.getElementById("rascunho").value = localStorage.getItem("soak-rascunho");'
           'document.cookie = "soak_sessao=" + Date.now() + "; max-age=604800; path=/; secure";'
           '})();</script>',
        5: '<iframe src="/soak/quadro" width="600" height="200"></iframe>'
           + "".join("<p>%s</p>" % LOREM.format(i=i, v=i) for i in range(5)),
        6: "<ul>" + "".join("<li>Item %d — observação número %d</li>" % (i, i * 3) for i in range(500)) + "</ul>",
        7: '<img alt="" width="640" height="360" id="figura">'
           + "".join("<p>%s</p>" % LOREM.format(i=i, v=i * 11) for i in range(10)),
    }
    # Pages with a picture take a new one at each visit, as new documents bring new pictures;
    # the engine may keep each in its disk cache.
    picture = ('<script>(function () { const f = document.getElementById("figura");'
               'if (f) f.src = "/soak/figura.svg?v=" + encodeURIComponent(location.search) + %d; })();</script>' % index)
    return """<!doctype html>
<html lang="pt-BR" data-modelo="{index}" data-modelos="{models}">
<head><meta charset="utf-8"><title>Página {index} — Quillora</title>
<link rel="stylesheet" href="/soak/estilo.css"></head>
<body><header><strong>Quill<span>ora</span></strong></header><main><h1>Página {index}</h1>
{top}{block}{middle}</main>{end}{picture}
<script src="/static/relatorio.js"></script><script src="/soak/soak.js"></script>
</body></html>""".format(index=index, models=PAGE_MODELS, block=blocks[index], picture=picture,
           top=FIND_TOP, middle=FIND_MIDDLE, end=FIND_END)


def control_page():
    """The sign-in page of the soak: where the program arrives after every restart."""
    return """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Entrar — Quillora</title>
<link rel="stylesheet" href="/soak/estilo.css"></head>
<body><header><strong>Quill<span>ora</span></strong></header><main><h1>Entrar</h1>
<input id="email" type="email" autofocus>%s%s</main>%s
<script src="/static/relatorio.js"></script><script src="/soak/soak.js"></script>
</body></html>""" % (FIND_TOP, FIND_MIDDLE, FIND_END)


def picture_svg():
    shapes = "".join('<circle cx="%d" cy="%d" r="%d" fill="hsl(%d,55%%,55%%)"/>'
                     % ((i * 97) % 640, (i * 61) % 360, 4 + i % 20, (i * 13) % 360) for i in range(900))
    return '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360">%s</svg>' % shapes


def print_document(number):
    rows = "".join("<tr><td>%d</td><td>Serviço de contabilidade, mês %d</td><td>R$ %d,%02d</td></tr>"
                   % (i, i % 12 + 1, 100 + i * 7, i % 100) for i in range(120))
    return ("<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Recibo</title>"
            "<style>td { border-bottom: 1px solid #ccc; padding: 2px 8px; }</style></head><body>"
            "<h1>Recibo nº %d</h1><p>Ação, coração, João, pães, ônibus, útil, à vista.</p>"
            "<table>%s</table></body></html>" % (number, rows))


def download_body(number):
    return "".join("linha %d do relatório %d: cobrança, João, São Paulo\n" % (i, number) for i in range(4000))


CACHEABLE = {"Cache-Control": "max-age=604800"}


def serve_pages():
    """What the service answers for the soak; again after each reset of its log."""
    world.serve_page("/entrar", control_page())
    for i in range(PAGE_MODELS):
        world.serve_page("/soak/p%d" % i, page_model(i))
    world.serve_page("/soak/quadro", "<!doctype html><meta charset=\"utf-8\"><title>Quadro</title>"
                                     "<p>Quadro de resumo: três notas pendentes.</p>")
    world.scenario("/soak/soak.js", body=_read(os.path.join(HERE, "pages", "soak.js")),
                   headers={"Content-Type": "application/javascript; charset=utf-8"})
    world.scenario("/soak/estilo.css", body=_read(os.path.join(ROOT, "tests", "e2e", "pages", "estilo.css")),
                   headers=dict(CACHEABLE, **{"Content-Type": "text/css; charset=utf-8"}))
    world.scenario("/soak/figura.svg", body=picture_svg(),
                   headers=dict(CACHEABLE, **{"Content-Type": "image/svg+xml"}))


# ---------------------------------------------------------------------------------------
# Reading the program from outside

def tree_of(root):
    """pid -> command name of root and every live process below it."""
    return {pid: world.command_name(pid) for pid in world.process_tree(root) if not world.process_ended(pid)}


def count_entries(path):
    try:
        return len(os.listdir(path))
    except OSError:
        return 0


def folder_bytes(path):
    """Bytes the folder takes on its file system (allocated blocks, as du counts)."""
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            try:
                total += os.lstat(os.path.join(folder, name)).st_blocks * 512
            except OSError:
                pass
    return total


def zombies_below(root):
    return sum(1 for pid in world.process_tree(root)[1:] if world.process_ended(pid))


def x_client_of(program_pid):
    """The id range of the program's X connection: that of the windows that carry its
    _NET_WM_PID. It keeps the one connection for as long as it runs."""
    result = subprocess.run(["xdotool", "search", "--pid", str(program_pid)], capture_output=True, text=True)
    clients = {int(w) & X_CLIENT_MASK for w in result.stdout.split()}
    if len(clients) != 1:
        raise SoakError("the program's windows belong to %d X clients" % len(clients))
    return clients.pop()


def x_windows(program_client):
    """(windows of the program's X client, windows of its web processes' clients) in the
    whole window tree of the display, each window counted by the client whose id range
    holds it; a web process's client is the one whose leader window the engine names
    WebKitWebProcess."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    counts, web_clients = {}, set()
    for line in tree.splitlines():
        found = re.match(r"\s+(0x[0-9a-f]+) ", line)
        if not found:
            continue
        client = int(found.group(1), 16) & X_CLIENT_MASK
        counts[client] = counts.get(client, 0) + 1
        if '("WebKitWebProcess" "WebKitWebProcess")' in line:
            web_clients.add(client)
    return counts.get(program_client, 0), sum(counts.get(c, 0) for c in web_clients - {program_client})


def pss_by_mapping(pid, names=None):
    """The process's PSS in KiB by what is mapped: the brk heap, other anonymous memory
    (malloc's thread arenas, the engine's own allocator, stacks), shared memory (frames,
    memfd, X shared images), and files (libraries, fonts, caches). With names, a dict,
    also adds up each mapped name there."""
    found = {"heap": 0, "anonymous": 0, "shared": 0, "files": 0}
    kind, name = "anonymous", ""
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                    fields = line.split(None, 5)
                    name = fields[5].strip() if len(fields) > 5 else ""
                    if name == "[heap]":
                        kind = "heap"
                    elif not name or name.startswith("[anon") or name in ("[stack]",):
                        kind = "anonymous"
                    elif name.startswith(("/memfd:", "/dev/shm", "/SYSV")) or "(deleted)" in name:
                        kind = "shared"
                    elif name.startswith("["):
                        kind = "anonymous"
                    else:
                        kind = "files"
                elif line.startswith("Pss:"):
                    found[kind] += int(line.split()[1])
                    if names is not None:
                        names[name or "(anonymous)"] = names.get(name or "(anonymous)", 0) + int(line.split()[1])
    except OSError:
        pass
    return found


def x_server_pid():
    for entry in os.listdir("/proc"):
        if entry.isdigit() and world.command_name(int(entry)) == "Xvfb":
            return int(entry)
    return None


def home_folders():
    """{name: path} of what the program and the engine may write in the world's home."""
    home = os.environ["HOME"]
    folders = {
        "data": os.path.join(os.environ["XDG_DATA_HOME"], world.APP_ID),
        "cache": os.path.join(os.environ["XDG_CACHE_HOME"], world.APP_ID),
        "config": world.config_dir(),
    }
    return home, folders


def other_home_bytes(home, folders):
    """Bytes under the home outside the program's folders, Downloads (the user's files) and
    the world's own set-up, by top folder: whatever else the engine writes."""
    skip = set(folders.values()) | {world.downloads_dir()}
    found = {}
    for folder, dirs, files in os.walk(home):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        relative = os.path.relpath(folder, home)
        parts = relative.split(os.sep)
        if parts[0] in (".", "Desktop"):
            continue
        # ~/.cache/NAME, ~/.local/share/NAME, ~/.config/NAME: the world's own files there
        # (handlers, openbox) never grow.
        key = os.path.join(*parts[:3]) if parts[0] == ".local" else os.path.join(*parts[:2])
        for name in files:
            try:
                found[key] = found.get(key, 0) + os.lstat(os.path.join(folder, name)).st_blocks * 512
            except OSError:
                pass
    return found


def engine_cache_limit(path):
    """The disk cache capacity the engine gives itself for a cache at path, in bytes: its
    table by the free space of the volume, in units of 1,024,000 bytes, for the
    web-browser cache model (the default context's)."""
    os.makedirs(path, exist_ok=True)
    stat = os.statvfs(path)
    free = stat.f_bavail * stat.f_frsize // (1024 * 1000)
    for floor, capacity in ((16384, 1024), (8192, 500), (4096, 250), (2048, 200), (1024, 150)):
        if free >= floor:
            return capacity * 1024 * 1024
    return 100 * 1024 * 1024


class Reader:
    """Takes one sample of the program's tree, its X windows and its folders."""

    def __init__(self, program_pid):
        self.pid = program_pid
        self.x_client = x_client_of(program_pid)
        self.x_server = x_server_pid()
        self.home, self.folders = home_folders()

    def sample(self, progress, kind):
        started = time.monotonic()
        processes = tree_of(self.pid)
        pss = {"program": 0, "web": 0, "network": 0, "sandbox": 0, "other": 0}
        by_mapping = {"heap": 0, "anonymous": 0, "shared": 0, "files": 0}
        engine = {"web": 0, "network": 0, "bwrap": 0, "dbus-proxy": 0}
        own = dict.fromkeys(pss, 0)   # the same without file pages, which other processes share
        names = {}
        for pid, name in processes.items():
            kinds = pss_by_mapping(pid, names if pid == self.pid else None)
            kib = sum(kinds.values())
            if pid == self.pid:
                group = "program"
                by_mapping = kinds
            else:
                kind_of = ENGINE_NAMES.get(name)
                if kind_of:
                    engine[kind_of] += 1
                group = {"web": "web", "network": "network", "bwrap": "sandbox",
                         "dbus-proxy": "sandbox"}.get(kind_of, "other")
            pss[group] += kib
            own[group] += kib - kinds["files"]
        program_windows, web_windows = x_windows(self.x_client)
        sizes = {name: folder_bytes(path) for name, path in self.folders.items()}
        other = other_home_bytes(self.home, self.folders)
        return {
            "kind": kind,
            "time": time.time(),
            "progress": progress,
            "pss_kib": pss,
            "pss_total_kib": sum(pss.values()),
            "pss_own_kib": own,
            "pss_own_total_kib": sum(own.values()),
            "program_pss_by_mapping_kib": by_mapping,
            # At rest only: what each mapping of the program holds, the largest first.
            "program_pss_by_name_kib": dict(sorted(names.items(), key=lambda kv: -kv[1])[:40]) if kind != "time" else {},
            "x_server_pss_kib": world.pss_kib(self.x_server) if self.x_server else 0,
            "fds": count_entries("/proc/%d/fd" % self.pid),
            "threads": count_entries("/proc/%d/task" % self.pid),
            "tree_fds": sum(count_entries("/proc/%d/fd" % pid) for pid in processes),
            "x_windows": program_windows,
            "web_x_windows": web_windows,
            "engine": engine,
            "engine_total": sum(engine.values()),
            "zombies": zombies_below(self.pid),
            "bytes": sizes,
            "other_bytes": other,
            "other_total_bytes": sum(other.values()),
            "took": time.monotonic() - started,
        }


class Sampler:
    """Samples in the background every `interval` seconds."""

    def __init__(self, reader, interval, progress):
        self.reader = reader
        self.interval = interval
        self.progress = progress
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            try:
                self.samples.append(self.reader.sample(self.progress(), "time"))
            except Exception as error:  # noqa: BLE001 (one lost sample must not end the run)
                print("soak: a sample failed: %r" % error, flush=True)
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()


# ---------------------------------------------------------------------------------------
# Driving the program

class SoakError(AssertionError):
    pass


class Driver:
    """The operations of a working week, each done the way a user or the system does it,
    each checked to have happened."""

    def __init__(self, program, window, binary):
        self.program = program
        self.pid = program_pid(program.pid, binary)
        self.window = window
        self.binary = binary
        self.n = 0                  # the last command published
        self.chains = 0
        self.prints = 0
        self.downloads = 0
        self.zoom_steps = 0
        self.searches = 0
        self.notes = 0
        self.notifications = None   # the stand-in notification service, when notifications are driven
        self.keys_pressed_again = 0
        self.zoom = 1.0
        self.width = None
        self.last_kill = 0.0
        self.done = {op: 0 for op in WEEK}  # a method of a new row counts its own here
        self.seconds = {}           # time spent on each operation
        self.loads = {"pages": 0, "reloads": 0, "backs": 0}
        self.print_web_ends = []    # seconds from a print window closing to its web process ending
        self.late_web_ends = 0
        self.web_end_timeout = 10.0
        self.download_failures_seen = 0

    def timed(self, op, act, *args):
        began = time.monotonic()
        try:
            return act(*args)
        finally:
            self.seconds[op] = self.seconds.get(op, 0.0) + time.monotonic() - began

    # -- the page ---------------------------------------------------------------------

    def publish(self, js):
        self.n += 1
        world.scenario("/soak/comando", body=json.dumps({"n": self.n, "js": js}),
                       headers={"Content-Type": "application/json"})
        return self.n

    def run_js(self, js, timeout=20):
        """Runs js (a function body; it may return a Promise) in the page shown now."""
        n = self.publish(js)
        return world.wait_report("soak_feito", timeout, n=n)["resultado"]

    def wait_ready(self, after, timeout=60, **fields):
        """Waits for a page shown after `after` to take commands."""
        return world.wait_report("soak_pronta", timeout, after=after, **fields)

    def reset_log(self):
        """Empties the service's request log and reports, which would otherwise grow all
        week, and serves the soak's pages again. The last command stays published, made
        harmless, so a page reading it in between does not take it for a new one."""
        world.reset_service()
        serve_pages()
        world.scenario("/soak/comando", body=json.dumps({"n": self.n, "js": "return 'visto';"}),
                       headers={"Content-Type": "application/json"})

    # -- navigation -------------------------------------------------------------------

    def navigation(self, count):
        while count > 0:
            steps = min(CHAIN, count)
            self.chains += 1
            chain = "c%d" % self.chains
            start = time.time()
            first = "/soak/p%d?cadeia=%s&resto=%d" % (self.chains % PAGE_MODELS, chain, steps - 1)
            self.publish("location.assign(%s); return 'indo';" % json.dumps(first))
            end = self.wait_ready(start, 30 + steps, cadeia=chain)
            self.loads["pages"] += end["cargas"]
            self.loads["reloads"] += end["recargas"]
            self.loads["backs"] += end["voltas"]
            self.done["navigation"] += steps
            count -= steps

    # -- printing ---------------------------------------------------------------------

    def visible_windows(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                capture_output=True, text=True)
        return [int(w) for w in result.stdout.split()]

    def web_processes(self):
        return [pid for pid, name in tree_of(self.pid).items() if name == WEB]

    def print(self, count):
        for _ in range(count):
            self.prints += 1
            name = "soak-%d" % self.prints
            webs_before = set(self.web_processes())
            self.run_js("window.__QUILLORA_IPC__.invoke('imprimir', %s); return 'pedido';"
                        % json.dumps({"html": print_document(self.prints), "nome": name + ".pdf"}))
            window = world.wait_window(re.escape(name), 30)

            def dialog():
                for w in self.visible_windows():
                    if w not in (window, self.window) and world.transient_for(w) == window \
                            and world.window_type(w) == ["DIALOG"]:
                        return w
                return None
            shown = world.wait_until(dialog, 30, "the print dialog of %s" % name, interval=0.05)
            webs = set(self.web_processes()) - webs_before
            world.press_keys(shown, "Escape")
            world.wait_window_gone(shown, 15)
            world.close_window(window)
            world.wait_window_gone(window, 15)
            closed = time.monotonic()
            try:
                world.wait_until(lambda: all(world.process_ended(p) for p in webs), self.web_end_timeout,
                                 "the web process of %s to end" % name, interval=0.05)
                self.print_web_ends.append(time.monotonic() - closed)
            except world.WorldTimeout:
                self.late_web_ends += 1
                print("soak: the web process of %s outlived its window by %.0f s" % (name, self.web_end_timeout),
                      flush=True)
            self.done["print"] += 1

    # -- downloads --------------------------------------------------------------------

    def download(self, count):
        for _ in range(count):
            self.downloads += 1
            number = self.downloads
            cut = number % CUT_EVERY == 0
            path = "/soak/baixar-%d" % number
            name = "soak-%d.txt" % number
            world.scenario(path, body=download_body(number), mode="cut" if cut else "normal",
                           headers={"Content-Type": "text/plain; charset=utf-8",
                                    "Content-Disposition": 'attachment; filename="%s"' % name})
            opened = len(world.recorded("text"))
            self.run_js("const q = document.createElement('iframe'); q.hidden = true; q.src = %s;"
                        "document.body.appendChild(q); setTimeout(() => q.remove(), 15000); return 'baixando';"
                        % json.dumps(path))
            if cut:
                def warning():
                    for w in self.visible_windows():
                        if w != self.window and world.window_title(w) == world.MAIN_TITLE \
                                and world.window_type(w) == ["DIALOG"]:
                            return w
                    return None
                dialog = world.wait_until(warning, 30, "the warning of broken download %d" % number, interval=0.05)
                world.press_keys(dialog, "Return")
                world.wait_window_gone(dialog, 15)
                self.download_failures_seen += 1
            else:
                world.wait_recorded("text", opened + 1, 30)
                saved = os.path.join(world.downloads_dir(), name)
                if not os.path.exists(saved):
                    raise SoakError("download %d opened but not in Downloads" % number)
            self.done["download"] += 1

    def tidy_downloads(self):
        """The user clears Downloads now and then; the recorders' notes go too."""
        world.clear_downloads()
        world.clear_recorded()

    # -- zoom -------------------------------------------------------------------------

    ZOOM_KEYS = ("ctrl+plus", "ctrl+plus", "ctrl+minus", "ctrl+plus", "ctrl+0", "ctrl+minus")
    ZOOM_STEPS = (0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0)

    def zoom_after(self, key):
        levels = self.ZOOM_STEPS
        if key == "ctrl+0":
            return 1.0
        if key == "ctrl+plus":
            return next((z for z in levels if z > self.zoom + 1e-3), self.zoom)
        return next((z for z in reversed(levels) if z < self.zoom - 1e-3), self.zoom)

    def inner_width(self):
        return int(self.run_js("return innerWidth;"))

    def zoom_change(self, count):
        if self.width is None:
            self.width = round(self.inner_width() * self.zoom)
        for _ in range(count):
            key = self.ZOOM_KEYS[self.zoom_steps % len(self.ZOOM_KEYS)]
            self.zoom_steps += 1
            self.zoom = self.zoom_after(key)
            world.press_keys(self.window, key)
            expected = round(self.width / self.zoom)
            world.wait_until(lambda: abs(self.inner_width() - expected) <= 1, 15,
                             "the page %d px wide at zoom %g" % (expected, self.zoom), interval=0.05)
            self.done["zoom"] += 1

    # -- find in page ------------------------------------------------------------------

    # Which match the engine selected, and whether it shows (a match at the very end of a
    # page may be cut by the window's edge). The page's log of its keys
    # starts again: none are due to it while the find bar has them.
    SELECTED_MATCH = ("soakTeclas.length = 0; const s = getSelection();"
                      "if (!s.rangeCount || s.isCollapsed) return 'nada';"
                      "const n = s.anchorNode, e = (n.nodeType === 1 ? n : n.parentElement).closest('[data-achado]');"
                      "if (!e) return 'fora: ' + s.toString().slice(0, 40);"
                      "const r = e.getBoundingClientRect();"
                      "return e.dataset.achado + (r.bottom > 0 && r.top < innerHeight ? '' : ' fora de vista');")

    def wait_selected(self, word, number, what):
        wanted = "%s-%d" % (word, number)
        seen = []

        def selected():
            seen.append(self.run_js(self.SELECTED_MATCH))
            return seen[-1] == wanted
        try:
            world.wait_until(selected, 15, what, interval=0.05)
        except world.WorldTimeout:
            raise SoakError("%s: the page's selection was %r, not %s" % (what, seen[-1:], wanted)) from None

    def find(self, count):
        """Ctrl+F, a word typed, F3 (or Shift+F3) through every match and round to the
        first, Escape; each match must be the one selected, and in view, and after
        Escape the page must have its keys again."""
        for _ in range(count):
            word, matches = FIND_WORDS[self.searches % len(FIND_WORDS)]
            forward = self.searches % 2 == 0
            self.searches += 1
            # The bar takes its height from the page's: back to this, the bar has gone.
            height = self.run_js("return innerHeight;")
            world.press_keys(self.window, "ctrl+f")
            world.type_text(self.window, word)
            self.wait_selected(word, 1, "search %d for %r" % (self.searches, word))
            order = list(range(2, matches + 1)) if forward else list(range(matches, 1, -1))
            for number in order + [1]:
                world.press_keys(self.window, "F3" if forward else "shift+F3")
                self.wait_selected(word, number, "search %d, %s to match %d"
                                   % (self.searches, "F3" if forward else "Shift+F3", number))
            world.press_keys(self.window, "Escape")
            world.wait_until(lambda: self.run_js("return innerHeight;") == height, 15,
                             "search %d: the find bar gone after Escape" % self.searches, interval=0.05)
            self.keys_reach_page("search %d: the page's keys back after Escape" % self.searches)
            self.done["find"] += 1

    def keys_reach_page(self, what):
        """A key pressed in the window reaches the page. A key the X server lost on a busy
        computer is pressed again, twice at most, and counted."""
        seen = []
        for attempt in range(3):
            world.press_keys(self.window, "shift")
            try:
                world.wait_until(lambda: seen.append(self.run_js("return soakTeclas.join(' ');")) or
                                 seen[-1].split(" ")[0] == "Shift", 5, what, interval=0.05)
                self.keys_pressed_again += attempt
                return
            except world.WorldTimeout:
                pass
        raise SoakError("%s: the page saw the keys %r" % (what, seen[-1:]))

    # -- notifications ----------------------------------------------------------------

    # What becomes of each notification, in turn: the user clicks it (and the page then
    # withdraws it, as a page does once its news is read), the user closes it on the
    # desktop, or the page withdraws it unread.
    NOTIFICATION_FATES = ("click", "dismiss", "withdrawn")

    SHOW_NOTIFICATION = """
const notas = window.soakNotas || (window.soakNotas = {});
return new Promise(function (feito) {
  const n = new Notification(%(title)s, {body: %(body)s, tag: %(title)s});
  const nota = notas[%(title)s] = {n: n, eventos: []};
  n.onshow = function () { nota.eventos.push("mostrada"); feito("mostrada"); };
  n.onerror = function () { feito("falhou"); };
  n.onclick = function () { nota.eventos.push("clicada"); };
  n.onclose = function () { nota.eventos.push("fechada"); };
  setTimeout(function () { feito("sem resposta, permissão " + Notification.permission); }, 15000);
});"""

    def note_events(self, title):
        return self.run_js("const nota = (window.soakNotas || {})[%s]; return nota ? nota.eventos.join(' ') : 'perdida';"
                           % json.dumps(title))

    def wait_note_event(self, title, event, what):
        seen = []
        try:
            world.wait_until(lambda: seen.append(self.note_events(title)) or event in seen[-1].split(), 15,
                             what, interval=0.05)
        except world.WorldTimeout:
            raise SoakError("%s: the page saw %r" % (what, seen[-1:])) from None

    def notification(self, count):
        """The page shows a notification; it reaches the desktop's service from the program
        with its title, and goes by its fate; every step is checked at the service and in
        the page."""
        service = self.notifications
        if service is None:
            raise SoakError("notifications are driven only with the stand-in notification service running")
        for _ in range(count):
            self.notes += 1
            title = "Aviso %d" % self.notes
            fate = self.NOTIFICATION_FATES[(self.notes - 1) % len(self.NOTIFICATION_FATES)]
            shown = len(service.calls("Notify"))
            result = self.run_js(self.SHOW_NOTIFICATION % {
                "title": json.dumps(title), "body": json.dumps(LOREM.format(i=self.notes, v=self.notes)[:120])})
            if result != "mostrada":
                raise SoakError("notification %d: the page got %r" % (self.notes, result))
            [call] = [c for c in service.wait_calls("Notify", shown + 1, 15)[shown:] if c["summary"] == title] or [None]
            if call is None or call.get("sender_pid") != self.pid:
                raise SoakError("notification %d did not reach the service from the program: %r" % (self.notes, call))
            closed = len(service.calls("CloseNotification"))
            if fate == "click":
                service.click(call["id"])
                self.wait_note_event(title, "clicada", "notification %d: the click reaching the page" % self.notes)
            if fate == "dismiss":
                service.dismiss(call["id"])
                self.wait_note_event(title, "fechada", "notification %d: closed on the desktop" % self.notes)
            else:
                self.run_js("window.soakNotas[%s].n.close(); return 'fechando';" % json.dumps(title))
                try:
                    world.wait_until(
                        lambda: [c for c in service.calls("CloseNotification")[closed:] if c["id"] == call["id"]],
                        15, "notification %d withdrawn by the page" % self.notes, interval=0.05)
                except world.WorldTimeout:
                    raise SoakError("notification %d was not withdrawn at the service" % self.notes) from None
            self.run_js("delete window.soakNotas[%s]; return 'esquecida';" % json.dumps(title))
            self.done["notification"] += 1

    # -- second starts ----------------------------------------------------------------

    def second_start(self, count):
        for _ in range(count):
            again = start_program(self.binary)
            status = again.wait_exit(30)
            if status != 0:
                raise SoakError("a second start ended with %s:\n%s" % (status, again.stderr()))
            self.done["second_start"] += 1
        if world.find_windows(world.MAIN_TITLE) != [self.window]:
            raise SoakError("second starts left main windows %s" % world.find_windows(world.MAIN_TITLE))

    # -- the network ------------------------------------------------------------------

    def offline_begin(self):
        at = time.time()
        world.go_offline()
        return at

    def offline_end(self, since):
        """The page saw the network go (an event, or a page shown meanwhile said so), and
        then saw it come back."""
        def saw(online):
            for r in world.reports():
                if r.get("quando", 0) <= since:
                    continue
                if r.get("tipo") == ("online" if online else "offline"):
                    return r
                if r.get("tipo") == "pagina" and r.get("online") is online:
                    return r
            return None
        world.wait_until(lambda: saw(False), 20, "the page to see the network go", interval=0.2)
        back = time.time()
        world.go_online()
        since = back
        world.wait_until(lambda: saw(True), 20, "the page to see the network come back", interval=0.2)
        self.done["offline"] += 1

    # -- engine processes -------------------------------------------------------------

    def space_kills(self):
        wait = self.last_kill + KILL_SPACING - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.last_kill = time.monotonic()

    def renderer_kill(self, count):
        for _ in range(count):
            self.space_kills()
            [web] = world.wait_until(lambda: (lambda w: w if len(w) == 1 else None)(self.web_processes()), 15,
                                     "the main window's one web process")
            killed = time.time()
            os.kill(web, signal.SIGKILL)
            self.wait_ready(killed, 60, pagina="/entrar")
            self.done["renderer_kill"] += 1

    def network_kill(self, count):
        for _ in range(count):
            self.space_kills()
            [network] = world.wait_until(
                lambda: [p for p, name in tree_of(self.pid).items() if name == NETWORK] or None, 15,
                "the network process")
            killed = time.time()
            os.kill(network, signal.SIGKILL)
            self.wait_ready(killed, 60, pagina="/entrar")
            self.done["network_kill"] += 1


def program_pid(started, binary):
    """The program's own process: the started one, or below it when a tool runs it."""
    real = os.path.realpath(binary)
    for pid in world.process_tree(started):
        try:
            if os.path.realpath("/proc/%d/exe" % pid) == real:
                return pid
        except OSError:
            pass
    return started


def grant_notifications():
    """The user let the service's pages show notifications at some earlier start."""
    path = world.permission_file()
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump({world.SERVICE: {"notificacoes": "permitido"}}, f)


def start_program(binary, tool=None, env=None):
    """Starts the program (under tool, a command prefix, when given)."""
    saved = os.environ.get("QUILLORA_BINARY")
    args = ()
    if tool:
        os.environ["QUILLORA_BINARY"] = tool[0]
        args = tuple(tool[1:]) + (binary,)
    else:
        os.environ["QUILLORA_BINARY"] = binary
    try:
        return world.start_program(args, env)
    finally:
        if saved is None:
            os.environ.pop("QUILLORA_BINARY", None)
        else:
            os.environ["QUILLORA_BINARY"] = saved


# ---------------------------------------------------------------------------------------
# LeakSanitizer, in a sanitizer build, while the program runs

class LeakChecks:
    """Asks a sanitizer build of the program for LeakSanitizer's check while it runs
    (bench/lsan_on_request.c, preloaded), and keeps each check's report."""

    def __init__(self, binary, out):
        self.out = out
        helper = os.path.join(out, "lsan_on_request.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-pthread", "-o", helper,
                        os.path.join(HERE, "lsan_on_request.c")], check=True)
        runtime = re.search(r"(\S*libasan\.so\S*) => (\S+)",
                            subprocess.run(["ldd", binary], capture_output=True, text=True).stdout)
        if not runtime:
            raise SoakError("%s is not a sanitizer build (no libasan)" % binary)
        self.request = os.path.join(out, "lsan-request")
        self.log = os.path.join(out, "lsan")
        for name in os.listdir(out):
            if name.startswith("lsan.") or name == "lsan-request":
                os.unlink(os.path.join(out, name))
        self.env = {
            # The sanitizer's runtime first, as it requires.
            "LD_PRELOAD": runtime.group(2) + " " + helper,
            "QUILLORA_LSAN_REQUEST": self.request,
            # Whole stacks: most libraries here keep no frame pointers.
            "ASAN_OPTIONS": "detect_leaks=1:halt_on_error=0:fast_unwind_on_malloc=0:malloc_context_size=25:"
                            "log_path=%s" % self.log,
            # Its reading of glibc's dynamic thread-local blocks is off with this glibc (a
            # bogus range, and its tracer crashes on it): thread-local storage is not
            # scanned, so a block only it holds shows as a leak in both checks alike.
            "LSAN_OPTIONS": "use_tls=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:log_path=%s-ubsan" % self.log,
        }
        self.reports = []

    def check(self, pid, label):
        path = "%s.%d" % (self.log, pid)
        before = os.path.getsize(path) if os.path.exists(path) else 0
        open(self.request, "w").close()
        world.wait_until(lambda: not os.path.exists(self.request), 600, "LeakSanitizer's check", interval=0.5)
        with open(path, errors="replace") if os.path.exists(path) else open(os.devnull) as f:
            f.seek(before)
            text = f.read()
        self.reports.append((label, text))
        return text


LEAK_HEAD = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\) allocated from:")
OUR_FRAME = re.compile(r"quillora::|" + re.escape(ROOT) + r"/(src|shell)/")


def leak_records(text):
    """{(kind, stack): (bytes, objects)} of a LeakSanitizer report."""
    found, current, stack = {}, None, []
    for line in text.splitlines() + [""]:
        head = LEAK_HEAD.match(line.strip())
        if head:
            current, stack = (head.group(1), int(head.group(2)), int(head.group(3))), []
            continue
        if current and line.strip().startswith("#"):
            stack.append(re.sub(r"^#\d+ 0x[0-9a-f]+ ", "", line.strip()))
            continue
        if current:
            key = (current[0], "\n".join(stack))
            old = found.get(key, (0, 0))
            found[key] = (old[0] + current[1], old[1] + current[2])
            current = None
    return found


def leak_growth(first, last):
    """Leaks of the last report that are new or larger than in the first, ours first:
    [(ours, kind, bytes before, bytes after, objects before, objects after, stack)]."""
    before, after = leak_records(first), leak_records(last)
    rows = []
    for (kind, stack), (size, objects) in after.items():
        was_size, was_objects = before.get((kind, stack), (0, 0))
        if objects > was_objects:
            rows.append((bool(OUR_FRAME.search(stack)), kind, was_size, size, was_objects, objects, stack))
    return sorted(rows, key=lambda r: (not r[0], -(r[3] - r[2])))


# ---------------------------------------------------------------------------------------
# The run

class Soak:
    def __init__(self, plan, binary=None, tool=None, log=print, settle=SETTLE, web_end_timeout=10.0,
                 leak_checks=None, level_cycle=None):
        self.plan = plan
        self.binary = os.path.abspath(binary or world.binary())
        self.tool = tool
        self.log = log
        self.level_cycle = plan.baseline_cycle() if level_cycle is None else level_cycle
        self.settle = settle
        self.web_end_timeout = web_end_timeout
        self.leak_checks = leak_checks
        self.quiet = []            # one sample at the end of each cycle, the tree at rest
        self.settled = None        # the sample after the last cycle and SETTLE
        self.cycle_times = []
        self.progress = 0.0

    def level(self):
        """The sample the end is judged against: the end of the first tenth of the cycles."""
        return self.quiet[self.level_cycle] if len(self.quiet) > self.level_cycle else None

    def quiet_sample(self, reader, driver, progress, kind="cycle", settle=0.0):
        """A sample once no print window, dialog or extra web process is left; with
        `settle`, after up to that many seconds for descriptors, threads, X windows and
        engine processes to come down to their level."""
        world.wait_until(lambda: len(driver.visible_windows()) == 1 and len(driver.web_processes()) <= 1,
                         30, "the program to be back to its main window and one web process", interval=0.1)
        deadline = time.monotonic() + settle
        reference = self.level()
        while True:
            sample = reader.sample(progress, kind)
            if reference is None or time.monotonic() >= deadline or all(
                    sample[k] <= reference[k] for k in ("fds", "threads", "x_windows", "engine_total")):
                return sample
            time.sleep(0.5)

    def run(self):
        notifications = None
        try:
            if self.plan.totals.get("notification"):
                notifications = notification_stand_in.StandIn()
            return self._run(notifications)
        finally:
            if notifications:
                notifications.stop()

    def _run(self, notifications):
        world.stop_programs()
        world.reset_service()
        world.clear_recorded()
        world.clear_downloads()
        world.clear_program_state()
        world.go_online()
        serve_pages()
        if notifications:
            grant_notifications()
        started = time.time()
        program = start_program(self.binary, self.tool, self.leak_checks.env if self.leak_checks else None)
        if self.tool and self.tool[0] == "heaptrack":
            # heaptrack's script starts the program as a process of its own.
            world.wait_until(lambda: program_pid(program.pid, self.binary) != program.pid, 30,
                             "the program under heaptrack")
        pid = program_pid(program.pid, self.binary)
        window = world.wait_until(lambda: next((w for w in world.find_windows(world.MAIN_TITLE)
                                                if world.window_pid(w) == pid), None), 120, "the main window")
        driver = Driver(program, window, self.binary)
        driver.web_end_timeout = self.web_end_timeout
        driver.notifications = notifications
        driver.wait_ready(0, 120, pagina="/entrar")
        reader = Reader(driver.pid)
        plan = self.plan
        total_ops = sum(plan.totals.values()) or 1
        done_ops = lambda: sum(driver.done.values())  # noqa: E731
        self.progress_of = lambda: plan.cycles * done_ops() / total_ops  # noqa: E731
        sampler = Sampler(reader, plan.interval, self.progress_of)
        try:
            for cycle in range(plan.cycles):
                began = time.monotonic()
                self.one_cycle(driver, cycle)
                self.quiet.append(self.quiet_sample(reader, driver, cycle + 1))
                self.cycle_times.append(time.monotonic() - began)
                if self.leak_checks and cycle == self.level_cycle:
                    self.leak_checks.check(driver.pid, "first tenth")
                q = self.quiet[-1]
                self.log("cycle %3d/%d %5.1f s: PSS %6.1f MiB (program %5.1f), fds %d, threads %d, "
                         "X windows %d, engine processes %d, cache %.1f MiB"
                         % (cycle + 1, plan.cycles, self.cycle_times[-1], q["pss_total_kib"] / MIB,
                            q["pss_kib"]["program"] / MIB, q["fds"], q["threads"], q["x_windows"],
                            q["engine_total"], q["bytes"]["cache"] / MIB / 1024))
            self.settled = self.quiet_sample(reader, driver, plan.cycles, "settled", settle=self.settle)
            if self.leak_checks:
                self.leak_checks.check(driver.pid, "end")
        finally:
            sampler.stop()
        self.samples = sampler.samples
        self.driver = driver
        self.cache_limit = engine_cache_limit(reader.folders["cache"])
        self.wall = time.time() - started
        world.close_window(window)
        status = program.wait_exit(600 if self.tool else 60)
        if status != 0:
            raise SoakError("the program ended with %s:\n%s" % (status, program.stderr()[-4000:]))
        # The window-state file is written at exit, one record per label ever shown.
        self.after_exit = {"config_bytes": folder_bytes(reader.folders["config"]),
                           "window_state_records": len(world.read_window_state() or {})}
        return self

    def one_cycle(self, driver, cycle):
        plan = self.plan
        n = lambda op: plan.count(op, cycle)  # noqa: E731
        timed = driver.timed
        driver.reset_log()
        offline = timed("offline", driver.offline_begin) if n("offline") else None
        # Half the navigations while the network may be gone: the service is on loopback and
        # still answers, as a local network does when the uplink drops.
        timed("navigation", driver.navigation, n("navigation") // 2)
        timed("second_start", driver.second_start, n("second_start"))
        timed("zoom", driver.zoom_change, n("zoom"))
        timed("print", driver.print, n("print"))
        timed("download", driver.download, n("download"))
        timed("navigation", driver.navigation, n("navigation") - n("navigation") // 2)
        if offline is not None:
            timed("offline", driver.offline_end, offline)
        # Any other row of WEEK (find in page, notifications): the Driver method of its name.
        for op in plan.totals:
            if op not in ORDERED and n(op):
                timed(op, getattr(driver, op), n(op))
        timed("renderer_kill", driver.renderer_kill, n("renderer_kill"))
        timed("network_kill", driver.network_kill, n("network_kill"))
        driver.tidy_downloads()


# ---------------------------------------------------------------------------------------
# Goals, table and plot

def baseline_of(soak):
    return soak.level()


def goals(soak):
    """[(goal, baseline, end, met)] against the level after the first tenth of the cycles."""
    base, end = baseline_of(soak), soak.settled
    d = soak.driver
    rows = [
        ("program's PSS within +10 %", "%.1f MiB" % (base["pss_kib"]["program"] / MIB),
         "%.1f MiB (%+.1f %%)" % (end["pss_kib"]["program"] / MIB,
                                  100.0 * (end["pss_kib"]["program"] / base["pss_kib"]["program"] - 1)),
         end["pss_kib"]["program"] <= 1.10 * base["pss_kib"]["program"]),
        ("total PSS within +15 %", "%.1f MiB" % (base["pss_total_kib"] / MIB),
         "%.1f MiB (%+.1f %%)" % (end["pss_total_kib"] / MIB, 100.0 * (end["pss_total_kib"] / base["pss_total_kib"] - 1)),
         end["pss_total_kib"] <= 1.15 * base["pss_total_kib"]),
        ("program's PSS without file pages within +10 %", "%.1f MiB" % (base["pss_own_kib"]["program"] / MIB),
         "%.1f MiB (%+.1f %%)" % (end["pss_own_kib"]["program"] / MIB,
                                  100.0 * (end["pss_own_kib"]["program"] / base["pss_own_kib"]["program"] - 1)),
         end["pss_own_kib"]["program"] <= 1.10 * base["pss_own_kib"]["program"]),
        ("total PSS without file pages within +15 %", "%.1f MiB" % (base["pss_own_total_kib"] / MIB),
         "%.1f MiB (%+.1f %%)" % (end["pss_own_total_kib"] / MIB,
                                  100.0 * (end["pss_own_total_kib"] / base["pss_own_total_kib"] - 1)),
         end["pss_own_total_kib"] <= 1.15 * base["pss_own_total_kib"]),
    ]
    for key, label in (("fds", "file descriptors"), ("threads", "threads"), ("x_windows", "X windows")):
        rows.append(("%s back to their level" % label, str(base[key]), str(end[key]), end[key] <= base[key]))
    ends = sorted(d.print_web_ends)
    slowest = "%.1f s" % ends[-1] if ends else "—"
    rows.append(("web processes end when their windows close",
                 "%d engine processes" % base["engine_total"],
                 "%d engine processes; %d print windows, each one's web process gone within %s, %d later than 10 s"
                 % (end["engine_total"], d.done["print"], slowest, d.late_web_ends),
                 d.late_web_ends == 0 and end["engine_total"] <= base["engine_total"]))
    peak_cache = max([s["bytes"]["cache"] for s in soak.samples + soak.quiet + [end]])
    rows.append(("disk cache within the engine's limit", "limit %.0f MiB" % (soak.cache_limit / MIB / 1024),
                 "%.1f MiB at most" % (peak_cache / MIB / 1024), peak_cache <= soak.cache_limit))
    return rows


def sample_row(s):
    pss = s["pss_kib"]
    return "| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %d | %d | %d | %d | %d | %.2f | %.2f | %.2f | %.2f |" % (
        s["label"], s["progress"], pss["program"] / MIB, pss["web"] / MIB, pss["network"] / MIB,
        s["pss_total_kib"] / MIB, s["pss_own_kib"]["program"] / MIB, s["pss_own_total_kib"] / MIB,
        s["x_server_pss_kib"] / MIB, s["fds"], s["threads"], s["x_windows"],
        s["web_x_windows"], s["engine_total"], s["bytes"]["data"] / MIB / 1024, s["bytes"]["cache"] / MIB / 1024,
        s["bytes"]["config"] / MIB / 1024, s["other_total_bytes"] / MIB / 1024)


TABLE_HEAD = ("| sample | cycle | program PSS | web PSS | network PSS | total PSS | program, no files | total, no files "
              "| X server PSS | fds | threads | X windows | web X windows | engine processes | data MiB | cache MiB "
              "| config MiB | other home MiB |\n" + "|---" * 18 + "|")


def table(soak, every=1):
    start = soak.samples[0]["time"] if soak.samples else 0
    rows = []
    for i, s in enumerate(soak.samples):
        if i % every == 0 or i == len(soak.samples) - 1:
            rows.append(sample_row(dict(s, label="%.0f s" % (s["time"] - start))))
    rows.append(sample_row(dict(baseline_of(soak), label="**first tenth, at rest**")))
    rows.append(sample_row(dict(soak.settled, label="**end, at rest**")))
    return TABLE_HEAD + "\n" + "\n".join(rows)


def goals_table(soak):
    lines = ["| goal | after the first tenth | at the end | |", "|---|---|---|---|"]
    for goal, base, end, met in goals(soak):
        lines.append("| %s | %s | %s | %s |" % (goal, base, end, "met" if met else "**not met**"))
    return "\n".join(lines)


def memory_growth_text(soak):
    """What the program's own PSS is made of at the two rest points, and the mappings that
    grew most in between."""
    base, end = baseline_of(soak), soak.settled
    kinds = ", ".join("%s %.1f → %.1f" % (k, base["program_pss_by_mapping_kib"][k] / MIB,
                                          end["program_pss_by_mapping_kib"][k] / MIB)
                      for k in ("heap", "anonymous", "shared", "files"))
    before, after = base["program_pss_by_name_kib"], end["program_pss_by_name_kib"]
    grown = sorted(((after.get(n, 0) - before.get(n, 0), n) for n in set(before) | set(after)), reverse=True)
    top = "; ".join("%s %+.1f" % (os.path.basename(n) if n.startswith("/") else n, d / MIB)
                    for d, n in grown[:6] if d > 256)
    return "program's PSS by mapping, MiB, first tenth → end: %s. Grown most: %s" % (kinds, top or "nothing")


def summary(soak):
    d = soak.driver
    return ("%d cycles in %.0f s: %d navigations (%d pages shown, %d of them reloads, %d steps back), "
            "%d print windows, %d downloads (%d broken off), %d zoom changes, %d searches in the page, "
            "%d notifications, %d second starts, network dropped %d times, %d renderer and %d network-process kills; at exit the "
            "window-state file held %d records in %.0f KiB"
            % (soak.plan.cycles, soak.wall, d.done["navigation"], d.loads["pages"], d.loads["reloads"],
               d.loads["backs"], d.done["print"], d.done["download"], d.download_failures_seen, d.done["zoom"],
               d.done.get("find", 0), d.done.get("notification", 0), d.done["second_start"], d.done["offline"], d.done["renderer_kill"], d.done["network_kill"],
               soak.after_exit["window_state_records"], soak.after_exit["config_bytes"] / 1024.0)
            + (", %d keys pressed again after the find bar closed" % d.keys_pressed_again
               if d.keys_pressed_again else "")
            + "\n\nseconds spent: " + ", ".join("%s %.0f" % kv for kv in sorted(d.seconds.items(), key=lambda kv: -kv[1])))


def plot(soak, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    samples = soak.samples
    x = [s["progress"] for s in samples]
    qx = [s["progress"] for s in soak.quiet]
    fig, axes = plt.subplots(6, 1, figsize=(8, 13), sharex=True, dpi=80)

    def lines(ax, series, unit):
        for label, get in series:
            drawn = ax.plot(x, [get(s) for s in samples], label=label, linewidth=1.2)
            ax.plot(qx, [get(s) for s in soak.quiet], ".", color=drawn[0].get_color(), markersize=3)
        ax.set_ylabel(unit)
        ax.legend(loc="upper left", fontsize=7, ncol=3)
        ax.grid(alpha=0.3)
        ax.axvline(soak.level_cycle + 1, color="grey", linestyle=":", linewidth=1)

    lines(axes[0], [("program", lambda s: s["pss_kib"]["program"] / MIB),
                    ("web", lambda s: s["pss_kib"]["web"] / MIB),
                    ("network", lambda s: s["pss_kib"]["network"] / MIB),
                    ("total", lambda s: s["pss_total_kib"] / MIB),
                    ("X server", lambda s: s["x_server_pss_kib"] / MIB)], "PSS, MiB")
    lines(axes[1], [("program", lambda s: s["pss_own_kib"]["program"] / MIB),
                    ("web", lambda s: s["pss_own_kib"]["web"] / MIB),
                    ("network", lambda s: s["pss_own_kib"]["network"] / MIB),
                    ("total", lambda s: s["pss_own_total_kib"] / MIB)], "PSS without files, MiB")
    lines(axes[2], [("program's descriptors", lambda s: s["fds"]),
                    ("program's threads", lambda s: s["threads"])], "count")
    lines(axes[3], [("program's X windows", lambda s: s["x_windows"]),
                    ("web processes' X windows", lambda s: s["web_x_windows"])], "windows")
    lines(axes[4], [("engine processes", lambda s: s["engine_total"]),
                    ("web", lambda s: s["engine"]["web"]),
                    ("zombies", lambda s: s["zombies"])], "processes")
    lines(axes[5], [("web data", lambda s: s["bytes"]["data"] / MIB / 1024),
                    ("cache", lambda s: s["bytes"]["cache"] / MIB / 1024),
                    ("config", lambda s: s["bytes"]["config"] / MIB / 1024),
                    ("other in home", lambda s: s["other_total_bytes"] / MIB / 1024)], "MiB on disk")
    axes[-1].set_xlabel("cycles (lines: every %.0f s; dots: each cycle's end, at rest; dotted: first tenth)"
                        % soak.plan.interval)
    fig.suptitle("Soak: %s" % ", ".join("%s %d" % (k, v) for k, v in soak.plan.totals.items() if v), fontsize=8)
    fig.tight_layout(rect=(0, 0, 1, 0.98))
    fig.savefig(path)
    plt.close(fig)


def save(soak, out, draw=True):
    """Writes samples.json and table.md into out, and the plot, soak.png, when draw."""
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "samples.json"), "w") as f:
        json.dump({"plan": {"totals": soak.plan.totals, "cycles": soak.plan.cycles, "interval": soak.plan.interval},
                   "binary": soak.binary, "wall": soak.wall, "cycle_times": soak.cycle_times,
                   "samples": soak.samples, "quiet": soak.quiet, "settled": soak.settled,
                   "print_web_ends": soak.driver.print_web_ends, "cache_limit": soak.cache_limit,
                   "done": soak.driver.done, "loads": soak.driver.loads, "after_exit": soak.after_exit,
                   "seconds": soak.driver.seconds, "level_cycle": soak.level_cycle,
                   "late_web_ends": soak.driver.late_web_ends,
                   "download_failures_seen": soak.driver.download_failures_seen,
                   "keys_pressed_again": soak.driver.keys_pressed_again}, f, indent=1)
    text = "%s\n\n%s\n\n%s\n\n%s\n" % (summary(soak), table(soak), goals_table(soak), memory_growth_text(soak))
    with open(os.path.join(out, "table.md"), "w") as f:
        f.write(text)
    if draw:
        plot(soak, os.path.join(out, "soak.png"))
    return text


def leak_text(leak_checks):
    (_, first), (_, last) = leak_checks.reports
    rows = leak_growth(first, last)
    lines = ["LeakSanitizer: %d leak records grew between the first tenth and the end, %d with a frame of ours"
             % (len(rows), sum(1 for r in rows if r[0]))]
    for ours, kind, was_size, size, was_objects, objects, stack in rows:
        lines.append("%s%s leak: %d → %d bytes in %d → %d objects\n    %s" % (
            "OURS " if ours else "", kind, was_size, size, was_objects, objects, stack.replace("\n", "\n    ")))
    return "\n".join(lines) + "\n"


class SavedRun:
    """A run read back from its samples.json, to print and plot again."""

    def __init__(self, path):
        with open(path) as f:
            saved = json.load(f)
        plan = saved["plan"]
        self.plan = Plan(plan["totals"], plan["cycles"], plan["interval"])
        self.level_cycle = saved.get("level_cycle", self.plan.baseline_cycle())
        for name in ("binary", "wall", "cycle_times", "samples", "quiet", "settled", "cache_limit", "after_exit"):
            setattr(self, name, saved[name])
        done = saved["done"]
        ends = saved["print_web_ends"]
        self.driver = argparse.Namespace(
            done=done, loads=saved["loads"], seconds=saved.get("seconds", {}), print_web_ends=ends,
            late_web_ends=saved.get("late_web_ends", done["print"] - len(ends)),
            download_failures_seen=saved.get("download_failures_seen", done["download"] // CUT_EVERY),
            keys_pressed_again=saved.get("keys_pressed_again", 0))

    def level(self):
        return self.quiet[self.level_cycle]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scale", type=float, default=1.0,
                        help="share of the week's operations and of the sampling interval (default 1)")
    parser.add_argument("--binary", default=world.binary(), help="the Quillora binary")
    parser.add_argument("--tool", choices=("heaptrack", "massif"),
                        help="run the program under Debian's heaptrack or valgrind's massif")
    parser.add_argument("--lsan", action="store_true",
                        help="with a sanitizer build (--binary): LeakSanitizer's check after the first tenth and at "
                             "the end; prints the leaks that grew in between")
    parser.add_argument("--only", metavar="OP[,OP...]",
                        help="only these operations of the week (%s), to see what one kind does alone"
                             % ", ".join(WEEK))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "soak", "results"), help="where results go")
    parser.add_argument("--again", metavar="SAMPLES_JSON", help="no run: the table, goals and plot of a saved run")
    args = parser.parse_args()
    if args.again:
        saved = SavedRun(args.again)
        print(save(saved, args.out))
        return 0 if all(met for *_, met in goals(saved)) else 1

    os.makedirs(args.out, exist_ok=True)
    tool = None
    if args.tool == "heaptrack":
        tool = ["heaptrack", "-o", os.path.join(args.out, "heaptrack.quillora")]
    elif args.tool == "massif":
        tool = ["valgrind", "--tool=massif", "--massif-out-file=" + os.path.join(args.out, "massif.out")]
    leak_checks = LeakChecks(args.binary, args.out) if args.lsan else None
    plan = Plan.week(args.scale)
    if args.only:
        only = set(args.only.split(","))
        if not only <= set(WEEK):
            parser.error("no such operation: %s" % ", ".join(sorted(only - set(WEEK))))
        plan.totals = {op: n if op in only else 0 for op, n in plan.totals.items()}
    print("soak: %d cycles, %s; sampling every %.0f s" % (
        plan.cycles, ", ".join("%s %d" % kv for kv in plan.totals.items()), plan.interval), flush=True)
    soak = Soak(plan, args.binary, tool, log=lambda text: print(text, flush=True),
                settle=max(20.0, SETTLE * min(1.0, args.scale)), leak_checks=leak_checks).run()
    text = save(soak, args.out)
    if leak_checks:
        text += "\n" + leak_text(leak_checks)
        with open(os.path.join(args.out, "lsan-growth.txt"), "w") as f:
            f.write(leak_text(leak_checks))
    print()
    print(text)
    print("saved in %s (table.md, samples.json, soak.png)" % args.out)
    return 0 if all(met for *_, met in goals(soak)) else 1


if __name__ == "__main__":
    sys.exit(main())
