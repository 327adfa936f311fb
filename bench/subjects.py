"""The programs the bench compares, and how each is started with a fresh profile so that
all of them show the same opening screen against the same test service."""

import os
import shutil
import subprocess
import tempfile

import world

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


class Subject:
    name = ""
    single_instance = False  # a second start hands over to the running one
    adopt_prefixes = ()      # detached helpers that belong to it (see observe.ProcessTree)
    env = {}

    def fresh_profile(self):
        """Forgets what an earlier start left: every start begins as a first start."""

    def command(self):
        raise NotImplementedError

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
        # Diagnostic only, to show what the web-process sandbox costs at start: Quillora
        # never runs like this.
        "quillora-unconfined": lambda: Quillora(binary, "Quillora (sandbox off)",
                                                {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}),
    }
    for n in names:
        # quillora:PATH, another build of the program beside this one (before and after).
        if n.startswith("quillora:"):
            path = n.split(":", 1)[1]
            known[n] = lambda path=path: Quillora(path, "Quillora " + os.path.basename(path))
    unknown = [n for n in names if n not in known]
    if unknown:
        raise SystemExit("bench: unknown subject(s) %s; known: %s" % (", ".join(unknown), ", ".join(known)))
    return [known[n]() for n in names]
