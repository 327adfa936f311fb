"""The programs the bench compares, and how each is started with a fresh profile so that
all of them show the same opening screen against the same test service."""

import os
import shutil
import subprocess
import tempfile

import world

HERE = os.path.dirname(os.path.abspath(__file__))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
# Where the peers find the opening screen: the same built page, from the test service.
OPENING_PATH = "/bench/index.html"
OPENING_URL = world.SERVICE + OPENING_PATH
WINDOW = (1280, 820)


def service_key_pin():
    """SHA-256 of the test service's public key, base64: Chromium reads its own trust
    store, not the system bundle the world mounts, so it is told to trust this one key."""
    key = subprocess.run(["openssl", "x509", "-in", os.path.join(world.world_dir(), "ca", "service.pem"),
                          "-pubkey", "-noout"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         capture_output=True, check=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der,
                            capture_output=True, check=True).stdout
    return subprocess.run(["base64"], input=digest, capture_output=True, check=True).stdout.decode().strip()


def report_document(size):
    """The report that pages/imprimir.html builds in the page, byte for byte: about `size`
    bytes of UTF-8."""
    parts = ['<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Relatório</title>'
             '<style>p { margin: 0 0 4px; font: 12px sans-serif; }</style></head><body><h1>Relatório</h1>\n']
    count = len(parts[0].encode())
    i = 1
    while count < size:
        line = "<p>Lançamento %d: cobrança nº %d — R$ 1.234,56 — João da Silva, São Paulo</p>\n" % (i, i)
        parts.append(line)
        count += len(line.encode())
        i += 1
    parts.append("</body></html>")
    return "".join(parts)


class Subject:
    name = ""
    single_instance = False  # a second start hands over to the running one
    print_only = False       # no opening screen of its own: only the imprimir rows
    adopt_prefixes = ()      # detached helpers that belong to it (see observe.ProcessTree)
    env = {}

    def fresh_profile(self):
        """Forgets what an earlier start left: every start begins as a first start."""

    def command(self):
        raise NotImplementedError

    def prepare_print(self, size):
        """Before a start that prints a report of `size` bytes; the service's /entrar
        builds it in the page (pages/imprimir.html)."""

    def start(self, log):
        self.fresh_profile()
        return subprocess.Popen(self.command(), stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=dict(os.environ, **self.env))

    def start_again(self, log):
        """A second start with the same profile."""
        return subprocess.Popen(self.command(), stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=dict(os.environ, **self.env))


class Quillora(Subject):
    name = "Quillora"
    single_instance = True

    def __init__(self, binary, label="Quillora", env=None):
        self.binary = binary
        self.name = label
        self.env = env or {}

    def fresh_profile(self):
        world.clear_program_state()

    def command(self):
        return [self.binary]


class MiniBrowser(Subject):
    name = "MiniBrowser"

    def __init__(self, label="MiniBrowser", env=None):
        self.name = label
        self.env = env or {}

    def fresh_profile(self):
        for base in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
            shutil.rmtree(os.path.join(os.environ[base], "webkitgtk-4.1", "MiniBrowser"), ignore_errors=True)

    def command(self):
        return [MINIBROWSER, OPENING_URL]


class MiniBrowserLocalFile(MiniBrowser):
    """The floor of printing: the bare engine, idle on a page of its own, loading the same
    report from a file and printing it once loaded; nothing between the two but the engine."""
    print_only = True

    def __init__(self):
        super().__init__("MiniBrowser, local file")
        self.start_page = None

    def prepare_print(self, size):
        folder = os.path.join(world.world_dir(), "floor")
        os.makedirs(folder, exist_ok=True)
        report = os.path.join(folder, "relatorio.html")
        with open(report, "w", encoding="utf-8") as f:
            f.write(report_document(size).replace(
                "</body>", "<script>addEventListener('load', () => print());</script></body>", 1))
        with open(os.path.join(HERE, "pages", "imprimir-arquivo.html"), encoding="utf-8") as f:
            page = f.read().replace("@SERVICO@", world.SERVICE).replace("@RELATORIO@", "relatorio.html")
        self.start_page = os.path.join(folder, "imprimir.html")
        with open(self.start_page, "w", encoding="utf-8") as f:
            f.write(page)

    def command(self):
        return [MINIBROWSER, "file://" + self.start_page]


class Chromium(Subject):
    name = "Chromium app"
    single_instance = True
    adopt_prefixes = ("/usr/lib/chromium/",)

    def __init__(self):
        self.profile = None
        self.pin = service_key_pin()

    def fresh_profile(self):
        if self.profile:
            shutil.rmtree(self.profile, ignore_errors=True)
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=world.world_dir())

    def command(self):
        command = ["chromium"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # Chromium refuses to start as root otherwise
        return command + [
            "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            # The world has a secret service: left to choose, Chromium asks it for a new
            # keyring at its first start and loads nothing until someone answers.
            "--password-store=basic",
            "--window-size=%d,%d" % WINDOW, "--ignore-certificate-errors-spki-list=" + self.pin,
            # The system print dialog, as the others show, instead of an in-page preview.
            "--disable-print-preview",
            "--app=" + OPENING_URL]


def all_subjects(binary, names):
    known = {
        "quillora": lambda: Quillora(binary),
        "minibrowser": lambda: MiniBrowser(),
        # The engine with the rendering choice Quillora makes where there is no GPU.
        "minibrowser-nocomp": lambda: MiniBrowser("MiniBrowser (no compositing)",
                                                  {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
        "chromium": lambda: Chromium(),
        "minibrowser-file": lambda: MiniBrowserLocalFile(),
        # Diagnostic only, to show what the web-process sandbox costs at start: Quillora
        # never runs like this.
        "quillora-unconfined": lambda: Quillora(binary, "Quillora (sandbox off)",
                                                {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}),
    }
    for n in names:
        # quillora:PATH[=LABEL], another build of the program beside this one (before and after).
        if n.startswith("quillora:"):
            path, _, label = n.split(":", 1)[1].partition("=")
            known[n] = lambda path=path, label=label: Quillora(path, "Quillora " + (label or os.path.basename(path)))
    unknown = [n for n in names if n not in known]
    if unknown:
        raise SystemExit("bench: unknown subject(s) %s; known: %s" % (", ".join(unknown), ", ".join(known)))
    return [known[n]() for n in names]
