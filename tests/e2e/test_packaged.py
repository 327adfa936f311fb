"""The program as a user gets it: the Debian package unpacked into a fresh prefix, run from
there with the build tree out of sight, started both directly and through its menu entry."""

import configparser
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import world

VERSION = "1.0.0"
# Where a wrongly built program might still reach for its files.
BUILD_PLACES = ("build/release", "ui", "icons", "packaging")


def package_path():
    given = os.environ.get("QUILLORA_PACKAGE")
    if given:
        return given
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
    return os.path.join(world.ROOT, "build", "release", "quillora_%s_%s.deb" % (VERSION, arch))


def root_mount_is_private():
    """Mounts made here must stay in this world, never reach the machine's own tree."""
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            if fields[4] == "/":
                optional = fields[6:fields.index("-")]
                return not any(tag.startswith("shared:") for tag in optional)
    return False


def wm_class(window):
    """(instance, class) of the window's WM_CLASS."""
    text = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], capture_output=True,
                          text=True).stdout
    found = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', text)
    if not found:
        raise AssertionError("window %#x has no WM_CLASS: %r" % (window, text))
    return found.groups()


def gtk_application_id(window):
    """GNOME matches windows to entries by this first, even on X11."""
    text = subprocess.run(["xprop", "-id", str(window), "_GTK_APPLICATION_ID"],
                          capture_output=True, text=True).stdout
    found = re.search(r'= "([^"]*)"', text)
    if not found:
        raise AssertionError("window %#x has no _GTK_APPLICATION_ID: %r" % (window, text))
    return found.group(1)


class PackagedProgramTest(world.WorldTestCase):
    @classmethod
    def setUpClass(cls):
        package = package_path()
        if not os.path.isfile(package):
            raise AssertionError("no package at %s: the package_build test makes it" % package)
        cls.prefix = tempfile.mkdtemp(prefix="quillora-instalado-")
        subprocess.run(["dpkg-deb", "-x", package, cls.prefix], check=True)
        cls.executable = os.path.join(cls.prefix, "usr", "bin", "quillora")
        cls.entry_path = os.path.join(cls.prefix, "usr", "share", "applications",
                                      world.APP_ID + ".desktop")
        cls.hidden = []
        if not root_mount_is_private():
            raise AssertionError("the world's mounts are not private; refusing to hide the build tree")
        for place in BUILD_PLACES:
            path = os.path.join(world.ROOT, place)
            if os.path.isdir(path):
                subprocess.run(["mount", "-t", "tmpfs", "-o", "ro", "tmpfs", path], check=True)
                cls.hidden.append(path)
        cls.saved_binary = os.environ.get("QUILLORA_BINARY")
        os.environ["QUILLORA_BINARY"] = cls.executable

    @classmethod
    def tearDownClass(cls):
        if cls.saved_binary is None:
            os.environ.pop("QUILLORA_BINARY", None)
        else:
            os.environ["QUILLORA_BINARY"] = cls.saved_binary
        for path in reversed(cls.hidden):
            subprocess.run(["umount", path], check=False)
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.entry_path, encoding="utf-8")
        return parser["Desktop Entry"]

    def assert_packaged_process(self, pid):
        self.assertEqual(os.path.realpath("/proc/%d/exe" % pid), os.path.realpath(self.executable))

    def test_the_installed_program_reaches_the_sign_in_page_in_a_window_its_entry_claims(self):
        program, window = self.start_and_wait(timeout=60)
        self.assert_packaged_process(program.pid)
        world.wait_page("/entrar", timeout=60)
        self.assertEqual(world.window_title(window), "Quillora")

        entry = self.entry()
        instance, _ = wm_class(window)
        # Window managers group a window under the entry whose StartupWMClass is its WM_CLASS;
        # on Wayland, and for GNOME on X11, the application id names the entry file instead.
        self.assertEqual(instance, entry["StartupWMClass"])
        self.assertEqual(os.path.basename(self.entry_path), instance + ".desktop")
        self.assertEqual(gtk_application_id(window) + ".desktop", os.path.basename(self.entry_path))
        self.keep_screenshot(window)

    def test_the_menu_entry_starts_the_installed_program(self):
        env = dict(os.environ,
                   PATH=os.path.join(self.prefix, "usr", "bin") + os.pathsep + os.environ["PATH"],
                   XDG_DATA_DIRS=os.path.join(self.prefix, "usr", "share") + ":/usr/share")
        # The launched program inherits these, so they go to a file rather than a pipe.
        log = os.path.join(world.world_dir(), "logs", "gio-launch.log")
        with open(log, "w") as output:
            subprocess.run(["gio", "launch", self.entry_path], env=env, check=True, timeout=30,
                           stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        window = world.wait_window(world.MAIN_TITLE, timeout=60)
        pid = world.window_pid(window)
        self.addCleanup(self.end_launched, pid, window)
        self.assert_packaged_process(pid)
        world.wait_page("/entrar", timeout=60)

    def end_launched(self, pid, window):
        world.close_window(window)
        try:
            world.wait_until(lambda: world.process_ended(pid), 15, "the launched program to end")
        except world.WorldTimeout:
            os.kill(pid, 9)

    def keep_screenshot(self, window):
        """The window on the sign-in page, as the AppStream metadata shows it."""
        folder = world.artifacts_dir(self.id())
        if not folder:
            return
        time.sleep(1)  # the report comes at load; let the page paint
        world.screenshot(os.path.join(folder, "captura-principal.png"), window)


if __name__ == "__main__":
    unittest.main()
