#!/usr/bin/env python3
"""The Windows installers, installed, installed over, run over and removed under
wine, each scenario in a prefix of its own copied from the run's fresh one.

  installers_test.py SCENARIO --facts installers/expected.json --resources resources/expected.json
                     --program Quillora.exe --probe window_probe.exe --work DIR [--standin WebView2Loader.dll]
"""

import argparse
import hashlib
import json
import re
import sys
import time
from pathlib import Path, PureWindowsPath

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parent))
from shortcut_file import Shortcut  # noqa: E402
from wine_world import Display, WinePrefix  # noqa: E402

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUNTIME_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
UNINSTALLER = "Desinstalar Quillora.exe"
RUNTIME_MESSAGE = "Microsoft Edge WebView2 Runtime"
WELCOME = "Bem-vindo ao Instalador do Quillora"
FINISHED = "Completando a instalação do Quillora"
PROGRAM_RUNNING = "O Quillora está aberto"
MSI_RUNTIME_MESSAGE = "O Quillora precisa do Microsoft Edge WebView2 Runtime"
MACHINE_INSTALL_MESSAGE = "O Quillora já está instalado neste computador para todos os usuários"
IDOK, IDNO, IDNEXT = 1, 7, 1


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class World:
    def __init__(self, args, scenario):
        self.args = args
        self.facts = json.loads(Path(args.facts).read_text())
        self.resources = json.loads(Path(args.resources).read_text())
        self.work = Path(args.work) / scenario
        self.prefix = WinePrefix(self.work / "prefix")
        self.display = None
        self.app_id = self.facts["application_id"]

    def show(self):
        self.display = Display(self.work / "screens")
        self.prefix.display = self.display.name

    def close(self, passed):
        self.prefix.close(keep=not passed)
        if self.display:
            self.display.close()

    # where things go
    @property
    def install_dir(self):
        return self.prefix.profile("LOCALAPPDATA") + r"\Programs\Quillora"

    @property
    def shortcut(self):
        return self.prefix.profile("PROGRAMS") + r"\Quillora.lnk"

    def user_data(self):
        """A file in each of the user's data folders: the window state and the web data."""
        return {
            self.prefix.profile("APPDATA") + rf"\{self.app_id}\.window-state.json":
                b'{"principal":{"width":1100,"height":760,"x":40,"y":30,"maximized":false,'
                b'"visible":true,"decorated":true,"fullscreen":false}}',
            self.prefix.profile("LOCALAPPDATA") + rf"\{self.app_id}\WebView2\EBWebView\Default\Cookies":
                b"SQLite format 3\0 a session kept between versions",
        }

    def write_user_data(self):
        for path, content in self.user_data().items():
            target = self.prefix.unix_path(path)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content)

    def user_data_kept(self):
        for path, content in self.user_data().items():
            target = self.prefix.unix_path(path)
            check(target.is_file() and target.read_bytes() == content, f"user data changed or gone: {path}")

    def setup(self, *args, debug=None):
        result = self.prefix.run(self.facts["setup"], *args, debug=debug)
        self.prefix.settle()
        return result

    def probe(self, *args, timeout=60):
        return self.prefix.run(self.args.probe, *args, timeout=timeout)

    def wait_for(self, text, seconds=30):
        result = self.probe("wait", text, seconds, timeout=seconds + 30)
        check(result.returncode == 0, f"no window showed {text!r} within {seconds} s")
        return result.stdout.decode("utf-8")

    # what a setup leaves
    def check_installed_files(self, folder, with_uninstaller):
        unix_folder = self.prefix.unix_path(folder)
        expected = {"Quillora.exe", "WebView2Loader.dll"} | ({UNINSTALLER} if with_uninstaller else set())
        present = {p.name for p in unix_folder.iterdir()} if unix_folder.is_dir() else set()
        check(present == expected, f"{folder} holds {sorted(present)}, expected {sorted(expected)}")
        check(digest(unix_folder / "Quillora.exe") == digest(self.args.program), "Quillora.exe is not the build's")
        check(digest(unix_folder / "WebView2Loader.dll") == digest(self.facts["loader"]),
              "WebView2Loader.dll is not the SDK's")
        self.check_version_resource(unix_folder / "Quillora.exe")

    def check_version_resource(self, exe):
        pe = pefile.PE(str(exe), fast_load=True)
        pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        fixed = pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(n) for n in self.resources["version"].split("."))
        check((fixed.FileVersionMS, fixed.FileVersionLS) == ((major << 16) | minor, patch << 16),
              "the installed program's fixed file version is not the program version")
        strings = {}
        for info in pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        wanted = {"ProductName": self.resources["product_name"], "FileDescription": self.resources["product_name"],
                  "ProductVersion": self.resources["version"], "FileVersion": self.resources["version"],
                  "CompanyName": self.resources["maker"]}
        for name, value in wanted.items():
            check(strings.get(name) == value, f"installed program's {name} is {strings.get(name)!r}, not {value!r}")

    def check_shortcut(self, path, target, identity_result=None, icon_file=False):
        unix = self.prefix.unix_path(path)
        check(unix.is_file(), f"no shortcut at {path}")
        shortcut = Shortcut(unix.read_bytes())
        check(shortcut.local_path is not None and PureWindowsPath(shortcut.local_path) == PureWindowsPath(target),
              f"the shortcut leads to {shortcut.local_path!r}, not {target!r}")
        if icon_file:
            # The MSI's shortcut takes its icon from the package's copy of the icon file.
            icon = self.prefix.unix_path(shortcut.icon_location or "C:\\")
            check(icon.is_file() and digest(icon) == digest(self.facts["icon"]),
                  f"the shortcut's icon {shortcut.icon_location!r} is not the program's icon")
        else:
            check(shortcut.icon_location is not None
                  and PureWindowsPath(shortcut.icon_location) == PureWindowsPath(target)
                  and shortcut.icon_index == 0, f"the shortcut's icon is {shortcut.icon_location!r}")
        if identity_result is not None:
            if shortcut.app_user_model_id is not None:
                check(shortcut.app_user_model_id == self.app_id,
                      f"the shortcut's application identity is {shortcut.app_user_model_id!r}")
            else:
                # Wine 8's shell link takes the property and does not store it; what
                # can be seen is that the setup set it and committed it.
                trace = identity_result.stderr.decode("utf-8", "replace")
                check("propertystore_SetValue" in trace and "propertystore_Commit" in trace,
                      "the setup did not set the shortcut's application identity")
        return shortcut

    def check_uninstall_entry(self):
        key = self.prefix.key("HKCU", rf"{UNINSTALL}\{self.app_id}")
        check(key is not None, "no entry in Installed apps (HKCU uninstall key)")
        folder = self.install_dir
        wanted = {
            "DisplayName": self.facts["product_name"],
            "DisplayVersion": self.facts["version"],
            "Publisher": self.facts["maker"],
            "DisplayIcon": folder + r"\Quillora.exe,0",
            "InstallLocation": folder,
            "UninstallString": f'"{folder}\\{UNINSTALLER}"',
            "QuietUninstallString": f'"{folder}\\{UNINSTALLER}" /S',
        }
        for name, value in wanted.items():
            check(key.get(name) == value, f"uninstall key {name} is {key.get(name)!r}, not {value!r}")
        unix_folder = self.prefix.unix_path(folder)
        kib = sum(p.stat().st_size for p in unix_folder.iterdir()) / 1024
        check(isinstance(key.get("EstimatedSize"), int) and abs(key["EstimatedSize"] - kib) <= 4,
              f"EstimatedSize {key.get('EstimatedSize')!r} KiB for {kib:.0f} KiB of files")
        return key

    def check_gone(self):
        check(not self.prefix.unix_path(self.install_dir).exists(), "the program's folder is still there")
        check(not self.prefix.unix_path(self.shortcut).exists(), "the shortcut is still there")
        check(self.prefix.key("HKCU", rf"{UNINSTALL}\{self.app_id}") is None, "the uninstall key is still there")


# --- scenarios ------------------------------------------------------------------------

def setup_silent_install(world):
    # fixme+shell shows the shell link's property store being written.
    result = world.setup("/S", debug="-all,fixme+shell")
    check(result.returncode == 0, f"silent setup ended with {result.returncode}")
    world.check_installed_files(world.install_dir, with_uninstaller=True)
    world.check_shortcut(world.shortcut, world.install_dir + r"\Quillora.exe", identity_result=result)
    world.check_uninstall_entry()


def setup_over_keeps_data(world):
    check(world.setup("/S").returncode == 0, "first silent setup failed")
    world.write_user_data()
    # An older program in place, as a user who installs a new version has.
    installed = world.prefix.unix_path(world.install_dir + r"\Quillora.exe")
    installed.write_bytes(installed.read_bytes()[:4096])
    check(world.setup("/S").returncode == 0, "second silent setup failed")
    world.check_installed_files(world.install_dir, with_uninstaller=True)
    world.user_data_kept()
    world.check_uninstall_entry()
    programs = world.prefix.unix_path(world.prefix.profile("PROGRAMS"))
    check(sorted(p.name for p in programs.glob("Quillora*")) == ["Quillora.lnk"], "not exactly one shortcut")


def setup_over_running_program(world):
    world.show()
    check(world.setup("/S").returncode == 0, "first silent setup failed")
    world.write_user_data()
    program = world.install_dir + r"\Quillora.exe"
    running = world.prefix.start(program)
    world.wait_for("Quillora", 60)
    check(running.poll() is None, "the program was not running when the setup started")
    result = world.prefix.run(world.facts["setup"], "/S", timeout=120)
    check(result.returncode == 0, f"silent setup over the running program ended with {result.returncode}")
    check(running.wait(timeout=30) is not None, "the running program did not end")
    world.prefix.settle()
    world.check_installed_files(world.install_dir, with_uninstaller=True)
    world.user_data_kept()


def setup_program_starts(world):
    """The installed program, with the tests' stand-in loader put in for this test alone,
    shows its main window; a silent setup over it then closes it through that window, so
    that it writes its window state, and puts the real loader back."""
    check(world.args.standin, "no stand-in loader given")
    world.show()
    check(world.setup("/S").returncode == 0, "silent setup failed")
    loader = world.prefix.unix_path(world.install_dir + r"\WebView2Loader.dll")
    loader.write_bytes(Path(world.args.standin).read_bytes())
    state = world.prefix.unix_path(world.prefix.profile("APPDATA") + rf"\{world.app_id}\.window-state.json")
    check(not state.exists(), "a window-state file before the first start")
    running = world.prefix.start(world.install_dir + r"\Quillora.exe")
    shown = world.wait_for(world.facts["product_name"], 60)
    check(shown.splitlines()[0] == world.facts["product_name"], f"the first window is {shown.splitlines()[0]!r}")
    check(world.probe("absent", "precisa do Microsoft Edge WebView2 Runtime").returncode == 0,
          "the program says the runtime is missing")
    check(running.poll() is None, "the program ended by itself")
    world.display.screenshot("program-main-window")
    result = world.prefix.run(world.facts["setup"], "/S", timeout=120)
    check(result.returncode == 0, f"silent setup over the running program ended with {result.returncode}")
    check(running.wait(timeout=30) == 0, "the program did not end well")
    world.prefix.settle()
    # The stand-in's report at exit, beside it: it was what the program ran with.
    report = loader.parent / "webview2-standin-exit.json"
    check(report.is_file(), "the program did not run with the stand-in loader")
    report.unlink()
    check(state.is_file() and "principal" in json.loads(state.read_text()),
          "the closed program left no window state for its main window")
    world.check_installed_files(world.install_dir, with_uninstaller=True)


def setup_over_program_that_stays(world):
    """A program that does not close when asked (as one stuck in a dialog): the silent
    setup gives up with a failure status and leaves the installed files as they were."""
    world.show()
    check(world.setup("/S").returncode == 0, "silent setup failed")
    folder = world.prefix.unix_path(world.install_dir)
    # The probe, in the program's place, is the installed program that will not close.
    (folder / "Quillora.exe").write_bytes(Path(world.args.probe).read_bytes())
    before = {p.name: digest(p) for p in folder.iterdir()}
    world.prefix.start(world.install_dir + r"\Quillora.exe", "stubborn", "Quillora")
    world.wait_for("Quillora", 60)
    result = world.prefix.run(world.facts["setup"], "/S", timeout=120)
    check(result.returncode != 0, "the setup reported success over a program that did not close")
    after = {p.name: digest(p) for p in folder.iterdir()}
    check(after == before, f"the setup changed the installed files: {sorted(before)} -> {sorted(after)}")
    check(world.probe("absent", "Quillora").returncode != 0, "the program that stays was ended")


def setup_silent_uninstall(world):
    world.show()
    check(world.setup("/S").returncode == 0, "silent setup failed")
    world.write_user_data()
    # Running, as when the user removes it from Installed apps with the program open.
    program = world.prefix.start(world.install_dir + r"\Quillora.exe")
    world.wait_for(world.facts["product_name"], 60)
    quiet = world.check_uninstall_entry()["QuietUninstallString"]
    uninstaller, switch = quiet.rsplit(" ", 1)
    result = world.prefix.run(uninstaller.strip('"'), switch)
    # The uninstaller hands over to a copy of itself in the temporary folder.
    world.prefix.settle()
    check(result.returncode == 0, f"silent uninstall ended with {result.returncode}")
    check(program.poll() is not None, "the uninstaller left the program running")
    world.check_gone()
    world.user_data_kept()


RUNTIME_CASES = [
    # (name, key root, key, pv, message expected)
    ("nowhere", None, None, None, True),
    ("per user", "HKCU", rf"Software\{RUNTIME_CLIENT}", "131.0.2903.70", False),
    ("per machine", "HKLM", rf"SOFTWARE\WOW6432Node\{RUNTIME_CLIENT}", "131.0.2903.70", False),
    ("no version", "HKCU", rf"Software\{RUNTIME_CLIENT}", "0.0.0.0", True),
]


def setup_runtime_check(world):
    world.show()
    for name, root, key, version, message_expected in RUNTIME_CASES:
        if root:
            world.prefix.set_value(root, key, "pv", version)
        running = world.prefix.start(world.facts["setup"])
        if message_expected:
            shown = world.wait_for(RUNTIME_MESSAGE)
            check("download" in shown, f"{name}: the runtime message does not offer the download page")
            world.display.screenshot(f"runtime-{name.replace(' ', '-')}")
            check(world.probe("press", RUNTIME_MESSAGE, IDNO).returncode == 0, f"{name}: could not answer No")
        world.wait_for(WELCOME)
        check(world.probe("absent", RUNTIME_MESSAGE).returncode == 0, f"{name}: the runtime message showed")
        # Ended here: its first page is as far as this case goes.
        world.prefix.close(keep=True)
        running.wait(timeout=30)
        if root:
            world.prefix.run("reg", "delete", f"{root}\\{key}", "/f")


def setup_pages(world):
    """The setup and the uninstaller as a user goes through them, each page photographed;
    the uninstaller's box ticked, so the user's data goes too."""
    world.show()
    world.prefix.set_value("HKCU", rf"Software\{RUNTIME_CLIENT}", "pv", "131.0.2903.70")
    running = world.prefix.start(world.facts["setup"])
    world.wait_for(WELCOME)
    world.display.screenshot("setup-welcome")
    world.probe("press", WELCOME, IDNEXT)
    world.wait_for(FINISHED)
    world.display.screenshot("setup-finish")
    check(world.probe("tick", "Abrir o Quillora", "off").returncode == 0, "could not untick the program's start")
    world.probe("press", FINISHED, IDNEXT)
    check(running.wait(timeout=60) == 0, "the setup did not end well")
    world.prefix.settle()
    world.check_installed_files(world.install_dir, with_uninstaller=True)
    world.write_user_data()

    # Again, over the running program: the setup asks, and closes it on OK.
    program = world.prefix.start(world.install_dir + r"\Quillora.exe")
    world.wait_for(world.facts["product_name"], 60)
    running = world.prefix.start(world.facts["setup"])
    world.wait_for(WELCOME)
    world.probe("press", WELCOME, IDNEXT)
    world.wait_for(PROGRAM_RUNNING)
    check(program.poll() is None, "the program ended before the user said OK")
    world.display.screenshot("setup-program-running")
    world.probe("press", PROGRAM_RUNNING, IDOK)
    world.wait_for(FINISHED)
    check(program.wait(timeout=30) is not None, "the program did not end")
    world.probe("tick", "Abrir o Quillora", "off")
    world.probe("press", FINISHED, IDNEXT)
    check(running.wait(timeout=60) == 0, "the setup over the running program did not end well")
    world.prefix.settle()
    world.check_installed_files(world.install_dir, with_uninstaller=True)
    world.user_data_kept()

    uninstaller = world.prefix.start(world.install_dir + "\\" + UNINSTALLER)
    page = world.wait_for("Remover também os meus dados")
    check("Seus dados do Quillora" in page, "the uninstaller does not say that the user's data stays")
    world.display.screenshot("uninstall-page")
    check(world.probe("tick", "Remover também os meus dados do Quillora deste computador", "on").returncode == 0,
          "could not tick the box")
    world.probe("press", "Remover também os meus dados", IDNEXT)
    finished = world.wait_for("Concluindo a desinstalação do Quillora")
    world.display.screenshot("uninstall-finish")
    world.probe("press", "Concluindo a desinstalação do Quillora", IDNEXT)
    uninstaller.wait(timeout=60)
    world.prefix.settle()
    world.check_gone()
    for path in world.user_data():
        check(not world.prefix.unix_path(path).exists(), f"ticked, yet the user's data is still there: {path}")


RUNTIME_KEYS = {"per machine": ("HKLM", rf"SOFTWARE\WOW6432Node\{RUNTIME_CLIENT}"),
                "per user": ("HKCU", rf"Software\{RUNTIME_CLIENT}")}
RUNTIME_VERSION = "131.0.2903.70"


def set_runtime(world, versions):
    """The runtime's pv values as its installer leaves them: {"per machine"|"per user": pv};
    the keys of the others removed."""
    for where, (root, key) in RUNTIME_KEYS.items():
        if where in versions:
            world.prefix.set_value(root, key, "pv", versions[where])
        else:
            world.prefix.run("reg", "delete", f"{root}\\{key}", "/f")


def msi_folder(world):
    return world.prefix.profile("PROGRAMFILES") + r"\Quillora"


def msi_install(world):
    result = world.prefix.run("msiexec", "/i", world.prefix.windows_path_of(world.facts["msi"]), "/qn")
    world.prefix.settle()
    return result


MSI_RUNTIME_CASES = [
    # (name, the runtime's pv values, installs)
    ("nowhere", {}, False),
    ("empty per machine", {"per machine": ""}, False),
    ("0.0.0.0 in both", {"per machine": "0.0.0.0", "per user": "0.0.0.0"}, False),
    ("per machine", {"per machine": RUNTIME_VERSION}, True),
    ("per user", {"per user": RUNTIME_VERSION}, True),
    ("0.0.0.0 per machine, a version per user", {"per machine": "0.0.0.0", "per user": RUNTIME_VERSION}, True),
]


def msi_runtime_check(world):
    """A silent install where the runtime is missing ends with a failure status and leaves
    nothing; where either hive names a version, it installs. Run by hand without it, the
    MSI says why in its message."""
    world.show()
    running = world.prefix.start("msiexec", "/i", world.prefix.windows_path_of(world.facts["msi"]))
    shown = world.wait_for(MSI_RUNTIME_MESSAGE, 60)
    check("https://developer.microsoft.com/microsoft-edge/webview2/" in shown,
          f"the MSI's message does not name the download page: {shown!r}")
    world.display.screenshot("msi-runtime-missing")
    check(world.probe("press", MSI_RUNTIME_MESSAGE, IDOK).returncode == 0, "could not answer OK")
    check(running.wait(timeout=60) == 1603 & 0xFF, "the MSI run by hand without the runtime did not fail")
    world.prefix.settle()
    for name, versions, installs in MSI_RUNTIME_CASES:
        set_runtime(world, versions)
        result = msi_install(world)
        entries = msi_entries(world)
        if installs:
            check(result.returncode == 0, f"{name}: msiexec /i /qn ended with {result.returncode}")
            world.check_installed_files(msi_folder(world), with_uninstaller=False)
            check(len(entries) == 1, f"{name}: {len(entries)} Installed-apps entries")
            (code, _), = entries.items()
            check(world.prefix.run("msiexec", "/x", code, "/qn").returncode == 0, f"{name}: could not remove it")
            world.prefix.settle()
        else:
            # 1603, a fatal error: the launch condition failed. Wine hands the host only
            # the status's low byte.
            check(result.returncode == 1603 & 0xFF, f"{name}: msiexec /i /qn ended with {result.returncode}, not 1603")
            check(not entries, f"{name}: an Installed-apps entry without the runtime")
        folder = world.prefix.unix_path(msi_folder(world))
        check(not (folder.exists() and any(folder.iterdir())), f"{name}: files left in {msi_folder(world)}")
        check(world.prefix.key("HKLM", r"Software\Quillora\Quillora") is None, f"{name}: the MSI's key left")
        shortcuts = [world.prefix.profile(menu) + r"\Quillora.lnk" for menu in ("COMMON_PROGRAMS", "PROGRAMS")]
        check(not any(world.prefix.unix_path(p).exists() for p in shortcuts), f"{name}: a shortcut left")


def setup_over_msi_install(world):
    """The setup for users over the MSI's install stops, says why, and changes nothing:
    silently with a failure status, and with its message when run by hand."""
    world.show()
    set_runtime(world, {"per machine": RUNTIME_VERSION})
    check(msi_install(world).returncode == 0, "the MSI did not install")
    programs = world.prefix.unix_path(world.prefix.profile("PROGRAMS"))
    before = {p.name: digest(p) for p in programs.glob("Quillora*")}
    result = world.setup("/S")
    check(result.returncode == 2, f"the silent setup over the MSI's install ended with {result.returncode}, not 2")
    running = world.prefix.start(world.facts["setup"])
    shown = world.wait_for(MACHINE_INSTALL_MESSAGE)
    check("fale com o departamento de TI" in shown, f"the setup's message says {shown!r}")
    world.display.screenshot("setup-over-msi")
    check(world.probe("absent", WELCOME).returncode == 0, "the setup showed its pages")
    check(world.probe("press", MACHINE_INSTALL_MESSAGE, IDOK).returncode == 0, "could not answer OK")
    check(running.wait(timeout=30) == 2, "the setup run by hand did not end with 2")
    world.prefix.settle()
    check(not world.prefix.unix_path(world.install_dir).exists(), "the setup installed the program for the user")
    check(world.prefix.key("HKCU", rf"{UNINSTALL}\{world.app_id}") is None, "the setup made its Installed-apps entry")
    check({p.name: digest(p) for p in programs.glob("Quillora*")} == before, "the setup changed the shortcuts")
    world.check_installed_files(msi_folder(world), with_uninstaller=False)
    check(len(msi_entries(world)) == 1, "the MSI's entry is not there alone")


def msi_install_upgrade_uninstall(world):
    set_runtime(world, {"per machine": RUNTIME_VERSION})
    msi = world.prefix.windows_path_of(world.facts["msi"])
    result = world.prefix.run("msiexec", "/i", msi, "/qn")
    world.prefix.settle()
    check(result.returncode == 0, f"msiexec /i /qn ended with {result.returncode}")
    folder = world.prefix.profile("PROGRAMFILES") + r"\Quillora"
    world.check_installed_files(folder, with_uninstaller=False)
    # Windows puts a per-machine shortcut into the common Start menu; wine 8's
    # installer service resolves ProgramMenuFolder to the user's.
    shortcuts = [p for p in (world.prefix.profile("COMMON_PROGRAMS") + r"\Quillora.lnk",
                             world.prefix.profile("PROGRAMS") + r"\Quillora.lnk")
                 if world.prefix.unix_path(p).is_file()]
    check(len(shortcuts) == 1, f"shortcuts found: {shortcuts}")
    world.check_shortcut(shortcuts[0], folder + r"\Quillora.exe", icon_file=True)
    entries = msi_entries(world)
    check(len(entries) == 1, f"{len(entries)} Installed-apps entries for the MSI")
    (code, entry), = entries.items()
    wanted = {"DisplayName": world.facts["product_name"], "DisplayVersion": world.facts["version"],
              "Publisher": world.facts["maker"], "InstallLocation": folder + "\\",
              "UninstallString": f"MsiExec.exe /X{code}"}
    for name, value in wanted.items():
        check(entry.get(name) == value, f"MSI entry {name} is {entry.get(name)!r}, not {value!r}")
    check(any(str(v).endswith(r"\Quillora.ico") and world.prefix.unix_path(v).is_file()
              for k in world.prefix.registry("HKLM").values() for n, v in k.items() if n == "ProductIcon"),
          "no product icon published")

    # A later version, from the same source with only its version raised, replaces it.
    later = build_later_msi(world)
    result = world.prefix.run("msiexec", "/i", world.prefix.windows_path_of(later), "/qn")
    world.prefix.settle()
    check(result.returncode == 0, f"installing the later MSI ended with {result.returncode}")
    entries = msi_entries(world)
    check([e.get("DisplayVersion") for e in entries.values()] == ["1.0.1"],
          f"after the upgrade: {[e.get('DisplayVersion') for e in entries.values()]}")
    world.check_installed_files(folder, with_uninstaller=False)

    (code, _), = entries.items()
    result = world.prefix.run("msiexec", "/x", code, "/qn")
    world.prefix.settle()
    check(result.returncode == 0, f"msiexec /x /qn ended with {result.returncode}")
    check(not any(world.prefix.unix_path(folder).glob("*")), "program files left behind")
    check(not any(world.prefix.unix_path(p).exists() for p in shortcuts), "shortcut left behind")
    check(not msi_entries(world), "Installed-apps entry left behind")


def installer_resources(args):
    """The setup itself, read from the file: a 64-bit program (NSIS's default is a 32-bit
    one, which wine64 runs as a silent do-nothing), its version resource and its icon."""
    facts = json.loads(Path(args.facts).read_text())
    resources = json.loads(Path(args.resources).read_text())
    pe = pefile.PE(facts["setup"])
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "the setup is not x86-64")
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    wanted = {"ProductName": facts["product_name"], "ProductVersion": facts["version"],
              "FileVersion": facts["version"], "CompanyName": facts["maker"],
              "FileDescription": f"Instalação do {facts['product_name']}",
              "LegalCopyright": resources["copyright"]}
    for name, value in wanted.items():
        check(strings.get(name) == value, f"the setup's {name} is {strings.get(name)!r}, not {value!r}")
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(n) for n in facts["version"].split("."))
    check((fixed.FileVersionMS, fixed.FileVersionLS) == ((major << 16) | minor, patch << 16),
          "the setup's fixed file version is not the program version")
    groups = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
              if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
    check(len(groups) == 1, "the setup has no icon group")
    first = groups[0].directory.entries[0].directory.entries[0].data.struct
    data = pe.get_data(first.OffsetToData, first.Size)
    count = int.from_bytes(data[4:6], "little")
    sizes = sorted(data[6 + 14 * i] or 256 for i in range(count))
    check(sizes == sorted(resources["icon_sizes"]), f"the setup's icon has the sizes {sizes}")


def msi_table(msi, name):
    """A table of the MSI as msitools' msiinfo exports it: {column: value} a row."""
    import shutil
    import subprocess
    exported = subprocess.run([shutil.which("msiinfo") or "msiinfo", "export", msi, name], capture_output=True,
                              text=True)
    check(exported.returncode == 0, f"the MSI has no {name} table")
    lines = [line.rstrip("\r") for line in exported.stdout.split("\n") if line.rstrip("\r")]
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def msi_tables(args):
    """The MSI's tables as msitools read them: the shortcut's application identity, the
    runtime's search and launch condition, and nothing that keeps Windows Installer from
    closing a running copy through the Restart Manager."""
    facts = json.loads(Path(args.facts).read_text())
    msi = facts["msi"]
    import subprocess
    summary = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True, text=True).stdout
    version = re.search(r"^Version: (\d+)", summary, re.M)
    check(version and int(version[1]) >= 500,
          "the MSI asks for a Windows Installer older than 5.0, which has no MsiShortcutProperty table")

    shortcuts = {row["Shortcut"]: row for row in msi_table(msi, "Shortcut")}
    properties = msi_table(msi, "MsiShortcutProperty")
    check([(p["PropertyKey"], p["PropVariantValue"]) for p in properties]
          == [("System.AppUserModel.ID", facts["application_id"])],
          f"the shortcut's properties are {properties}")
    shortcut = shortcuts.get(properties[0]["Shortcut_"])
    check(shortcut is not None and shortcut["Directory_"] == "ProgramMenuFolder"
          and shortcut["Target"] == "[INSTALLDIR]Quillora.exe",
          f"the application identity is not on the Start menu's shortcut to the program: {shortcut}")

    searches = {row["Property"]: row["Signature_"] for row in msi_table(msi, "AppSearch")}
    locators = {row["Signature_"]: row for row in msi_table(msi, "RegLocator")}
    wanted = {  # property: (root, key, type); 2 raw, 16 the 64-bit view, whose WOW6432Node is named
        "WEBVIEW2_MACHINE_VERSION": ("2", rf"SOFTWARE\WOW6432Node\{RUNTIME_CLIENT}", "18"),
        "WEBVIEW2_USER_VERSION": ("1", rf"Software\{RUNTIME_CLIENT}", "2"),
    }
    check(searches.keys() == wanted.keys(), f"the MSI searches for {sorted(searches)}")
    for name, (root, key, kind) in wanted.items():
        locator = locators.get(searches[name], {})
        check((locator.get("Root"), locator.get("Key"), locator.get("Name"), locator.get("Type")) == (root, key, "pv", kind),
              f"{name} is looked up in {locator}")
    secure = dict((row["Property"], row["Value"]) for row in msi_table(msi, "Property"))
    check(set(wanted) <= set(secure.get("SecureCustomProperties", "").split(";")),
          "the runtime's properties are not secure: a full-UI install's server side would not get them")

    conditions = [row for row in msi_table(msi, "LaunchCondition") if "WEBVIEW2" in row["Condition"]]
    check(len(conditions) == 1, f"{len(conditions)} launch conditions over the runtime")
    condition, message = conditions[0]["Condition"], conditions[0]["Description"]
    check(condition.startswith("Installed OR ") and all(f'{n} AND {n} <> "0.0.0.0"' in condition for n in wanted),
          f"the launch condition is {condition!r}")
    check("Microsoft Edge WebView2 Runtime" in message and "https://developer.microsoft.com/microsoft-edge/webview2/"
          in message and "não foi encontrado" in message, f"the launch condition's message is {message!r}")
    check(len(message.encode("cp1252")) <= 255, "the launch condition's message is longer than its column")
    for table in ("InstallUISequence", "InstallExecuteSequence"):
        order = {row["Action"]: int(row["Sequence"]) for row in msi_table(msi, table)}
        check(order.get("AppSearch", 10**6) < order.get("LaunchConditions", -1) < order["CostInitialize"],
              f"{table}: the runtime is not looked up before the launch conditions, or they come late")

    # Left at their defaults, Windows Installer closes a program holding files through
    # the Restart Manager, and silently does so without asking.
    for name in ("MSIRESTARTMANAGERCONTROL", "MSIDISABLERMRESTART", "MSIRMSHUTDOWN"):
        check(name not in secure, f"the MSI sets {name}={secure.get(name)!r}")


def msi_entries(world):
    prefix = rf"{UNINSTALL}\{{".lower()
    return {path[len(UNINSTALL) + 1:].upper(): values for path, values in world.prefix.registry("HKLM").items()
            if path.startswith(prefix) and values.get("DisplayName") == world.facts["product_name"]}


def build_later_msi(world):
    import subprocess
    files = Path(world.facts["msi_files"])
    later = world.work / "Quillora-1.0.1-x64.msi"
    subprocess.run([world.facts["wixl"], "-a", "x64", "-D", "Version=1.0.1", "-D", f"Maker={world.facts['maker']}",
                    "-D", f"UpgradeCode={world.facts['msi_upgrade_code']}",
                    "-D", "ProgramFile=Quillora.exe", "-D", "LoaderFile=WebView2Loader.dll",
                    "-D", "IconFile=icon.ico", "-o", str(later), world.facts["msi_source"]],
                   cwd=files, check=True, capture_output=True)
    subprocess.run([sys.executable, world.facts["msi_additions"], world.facts["msibuild"], str(later),
                    world.facts["application_id"]], check=True, capture_output=True)
    return later


SCENARIOS = {f.__name__: f for f in (setup_silent_install, setup_over_keeps_data, setup_over_running_program,
                                     setup_program_starts, setup_over_program_that_stays,
                                     setup_silent_uninstall, setup_runtime_check, setup_pages,
                                     msi_install_upgrade_uninstall, msi_runtime_check, setup_over_msi_install)}


# Read from the files, without wine.
FILE_CHECKS = {f.__name__: f for f in (installer_resources, msi_tables)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS) + list(FILE_CHECKS))
    for name in ("facts", "resources", "program", "probe", "work"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--standin", help="the tests' stand-in WebView2Loader.dll")
    args = parser.parse_args()
    if args.scenario in FILE_CHECKS:
        try:
            FILE_CHECKS[args.scenario](args)
        except Failure as failure:
            print(f"{args.scenario}: {failure}", file=sys.stderr)
            return 1
        print(f"{args.scenario}: passed")
        return 0
    world = World(args, args.scenario)
    passed = False
    try:
        SCENARIOS[args.scenario](world)
        passed = True
    except Failure as failure:
        print(f"{args.scenario}: {failure}", file=sys.stderr)
    finally:
        world.close(passed)
    print(f"{args.scenario}: {'passed' if passed else 'FAILED'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
