"""What the Windows tests that show windows under wine share: a display of their
own, a copy of the run's wine prefix, and rows run one after another on both."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from world import end_process  # noqa: E402  (the Linux world's, for processes the test started)


class Display:
    """Xvfb and a window manager, ended by their process ids."""

    def __init__(self, scratch):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        config = scratch / "config"
        config.mkdir()
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name,
                                        XDG_CONFIG_HOME=str(config)), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def run(self, *args):
        result = subprocess.run(args, env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        return result.stdout if result.returncode == 0 else ""

    def visible_windows(self):
        """(id, name, window types) of every visible window that has a name."""
        windows = []
        for window in self.run("xdotool", "search", "--onlyvisible", "--name", ".").split():
            name = self.run("xdotool", "getwindowname", window).rstrip("\n")
            types = self.run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE")
            windows.append((window, name, types))
        return windows

    def close(self):
        for process in (self.manager, self.server):
            end_process(process)


def copy_prefix(source, target):
    """A prefix copied while programs of other tests may run in it: its server saves each
    registry hive to a temporary file (reg*.tmp) that it then renames over the hive, so
    such a file can vanish while it is being copied, and the hives are always whole."""
    shutil.copytree(source, target, symlinks=True, ignore=shutil.ignore_patterns("reg*.tmp"))


def own_prefix(scratch):
    """A copy of the run's prefix for this test alone, so that ending what runs in it
    at the end (wineserver -k) ends nothing of the tests beside it."""
    copy = scratch / "prefix"
    copy_prefix(os.environ["WINEPREFIX"], copy)
    os.environ["WINEPREFIX"] = str(copy)
    return copy


def keep_server(env):
    """One server for the prefix env names, and the prefix's own processes, until it is
    told to end (wineserver -k): left to itself the server shuts down a few seconds
    after each program, and the next one, started meanwhile, can meet it on its way out
    and fail before its first line. Its processes start here with nothing of ours open,
    as they outlive every program and would hold its pipes."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([os.environ["QUILLORA_WINESERVER"], "-p"], env=env, check=True, **quiet)
    subprocess.run([os.environ["QUILLORA_WINE64"], "reg", "query", r"HKCU\Environment"], env=env, check=True, **quiet)


def wait_for(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.25)
    return None


def run_rows(name, rows, check):
    """Runs check(row, display, scratch) for each row, on one display in a prefix of
    the test's own, and prints each row's problems; gives how many rows had some."""
    failures = 0
    with tempfile.TemporaryDirectory(prefix=f"quillora-{name}-") as scratch_name:
        scratch = Path(scratch_name)
        own_prefix(scratch)
        display = Display(scratch)
        keep_server(dict(os.environ, DISPLAY=display.name))
        try:
            for row in rows:
                problems = check(row, display, scratch)
                print(f"{'FAIL' if problems else 'ok  '} {row[0]}")
                for problem in problems:
                    print(f"     {problem}")
                failures += bool(problems)
        finally:
            # Whatever the programs left in the prefix ends before the display does.
            subprocess.run([os.environ["QUILLORA_WINESERVER"], "-k"], stderr=subprocess.DEVNULL)
            display.close()
    return failures
