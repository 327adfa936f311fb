"""A wine prefix of a test's own, copied from the run's fresh prefix, with what the
installers' tests read back from it: files under C:, registry values, shortcuts.

Environment (from the test registration): WINEPREFIX (the run's prefix, copied,
never used itself), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path, PureWindowsPath


class WinePrefix:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.wine = os.environ["QUILLORA_WINE64"]
        self.wineserver = os.environ["QUILLORA_WINESERVER"]
        if self.folder.exists():
            self._end_server()
            shutil.rmtree(self.folder)
        self.folder.parent.mkdir(parents=True, exist_ok=True)
        source = Path(os.environ["WINEPREFIX"])
        # Linked, not copied: a prefix is 700 MB, and wine replaces what it changes
        # (the registry files by rename) rather than writing into it, except the
        # registry, which is copied so that the two never share one. A server still
        # saving the run's registry leaves temporary files that vanish meanwhile.
        shutil.copytree(source, self.folder, symlinks=True, copy_function=os.link,
                        ignore=shutil.ignore_patterns("reg*.tmp"))
        for name in ("system.reg", "user.reg", "userdef.reg"):
            copy = self.folder / name
            copy.unlink()
            shutil.copy2(source / name, copy)
        self.env = dict(os.environ, WINEPREFIX=str(self.folder), WINEDEBUG="-all")
        self.env.pop("DISPLAY", None)
        # Every start in the prefix joins one wine desktop, made by the first with the
        # display that one had: a prefix that is to show windows has it from the start.
        self.display = None
        users = [p for p in (self.folder / "drive_c" / "users").iterdir() if p.name != "Public" and p.is_dir()]
        self.user = users[0].name

    # --- running -----------------------------------------------------------------

    def run(self, program, *args, timeout=120, debug=None):
        env = dict(self.env)
        if self.display:
            env["DISPLAY"] = self.display
        if debug:
            env["WINEDEBUG"] = debug
        # Files, not pipes: a wine server or desktop process that this start brings up
        # keeps what it inherits open long after the program itself has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            ended = subprocess.run([self.wine, str(program), *map(str, args)], env=env, stdout=out, stderr=err,
                                   timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(ended.args, ended.returncode, out.read(), err.read())

    def start(self, program, *args):
        env = dict(self.env)
        if self.display:
            env["DISPLAY"] = self.display
        return subprocess.Popen([self.wine, str(program), *map(str, args)], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def settle(self, timeout=120):
        """Waits until nothing runs in the prefix any more, so the registry is on disk."""
        subprocess.run([self.wineserver, "-w"], env=self.env, timeout=timeout, check=True)

    def _end_server(self):
        env = dict(os.environ, WINEPREFIX=str(self.folder))
        subprocess.run([self.wineserver, "-k"], env=env, capture_output=True)

    def close(self, keep=False):
        self._end_server()
        if not keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    # --- files ---------------------------------------------------------------------

    def unix_path(self, windows_path):
        path = PureWindowsPath(windows_path)
        if path.drive.upper() != "C:":
            raise ValueError(f"not on C: {windows_path}")
        found = self.folder / "drive_c"
        # C: is case-insensitive; the host's file system is not.
        for part in path.parts[1:]:
            names = {p.name.lower(): p.name for p in found.iterdir()} if found.is_dir() else {}
            found = found / names.get(part.lower(), part)
        return found

    def profile(self, known_folder):
        folders = {
            "LOCALAPPDATA": rf"C:\users\{self.user}\AppData\Local",
            "APPDATA": rf"C:\users\{self.user}\AppData\Roaming",
            "PROGRAMS": rf"C:\users\{self.user}\AppData\Roaming\Microsoft\Windows\Start Menu\Programs",
            "COMMON_PROGRAMS": r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs",
            "PROGRAMFILES": r"C:\Program Files",
        }
        return folders[known_folder]

    def windows_path_of(self, unix_path):
        """The Z: path under which wine sees a host file."""
        return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")

    # --- registry --------------------------------------------------------------------

    def registry(self, root):
        """The keys of HKCU or HKLM as wine last saved them: {key lower-cased: {name: value}}."""
        file = {"HKCU": "user.reg", "HKLM": "system.reg"}[root]
        return parse_registry(self.folder / file)

    def key(self, root, path):
        return self.registry(root).get(path.lower())

    def set_value(self, root, path, name, value):
        result = self.run("reg", "add", f"{root}\\{path}", "/v", name, "/d", value, "/f")
        if result.returncode != 0:
            raise RuntimeError(f"reg add failed: {result.stderr!r}")


_SECTION = re.compile(r'^\[(.*)\] \d+')
_VALUE = re.compile(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$')


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(nxt, nxt))
            i += 2
    return "".join(out)


def _value(raw):
    if raw.startswith('"'):
        return _unescape(raw[1:-1])
    if raw.startswith("str(2):") or raw.startswith("str(7):"):
        return _unescape(raw[8:-1])
    if raw.startswith("dword:"):
        return int(raw[6:], 16)
    return raw  # hex: the tests do not read these


def parse_registry(file):
    keys, current = {}, None
    lines = file.read_text(encoding="utf-8", errors="replace").splitlines()
    joined, pending = [], ""
    for line in lines:
        if line.endswith("\\") and not line.startswith("["):
            pending += line[:-1].strip()
            continue
        joined.append(pending + line.strip() if pending else line)
        pending = ""
    for line in joined:
        section = _SECTION.match(line)
        if section:
            current = keys.setdefault(_unescape(section.group(1)).lower(), {})
            continue
        value = _VALUE.match(line)
        if value and current is not None:
            name = "" if value.group(1) == "@" else _unescape(value.group(1)[1:-1])
            current[name] = _value(value.group(2))
    return keys


class Display:
    """A private X display with a small window manager, for what shows windows."""

    def __init__(self, artefacts):
        self.artefacts = Path(artefacts)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.window_manager = None
        if shutil.which("openbox"):
            self.window_manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.name),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)

    def screenshot(self, name):
        self.artefacts.mkdir(parents=True, exist_ok=True)
        target = self.artefacts / f"{name}.png"
        subprocess.run(["import", "-display", self.name, "-window", "root", str(target)], check=True,
                       capture_output=True, timeout=30)
        return target

    def close(self):
        for process in (self.window_manager, self.xvfb):
            if process:
                process.terminate()
                process.wait(timeout=10)
