"""The demo that ./scripts/run starts: it walks through opening screen, sign-in and sample
page and leaves a screenshot of each, on the world's virtual display or on a display of the
user's outside its world."""

import importlib.machinery
import importlib.util
import os
import re
import secrets
import shutil
import subprocess
import tempfile
import time
import unittest

import world

DEMO = os.path.join(world.HERE, "demo")
WALK_THROUGH = ("1-abertura.png", "2-entrar.png", "3-amostra.png")


def load_demo():
    loader = importlib.machinery.SourceFileLoader("demo", DEMO)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("demo", loader))
    loader.exec_module(module)
    return module


def image_info(path, fmt):
    return subprocess.run(["identify", "-format", fmt, path],
                          capture_output=True, text=True, check=True).stdout


class DemoTest(world.WorldTestCase):
    def assert_walk_through_saved(self, out):
        for name in WALK_THROUGH:
            with self.subTest(name):
                self.assertGreater(int(image_info(os.path.join(out, name), "%k")), 50,
                                   "a blank screenshot")

    def test_the_demo_signs_in_reaches_the_sample_page_and_saves_each_step(self):
        out = os.path.join(world.world_dir(), "demo")
        result = subprocess.run([DEMO, "--seconds", "0", "--out", out],
                                capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("display: this test world's virtual display :99", result.stdout)
        self.assertIn("screenshots are in " + out, result.stdout)
        self.assertIn("the program ended with status 0", result.stdout)

        self.assertEqual(world.wait_report("entrou")["email"], "demo@quillora.com.br")
        self.assertEqual([p["pagina"] for p in world.shown_pages()], ["/entrar", "/amostra"])
        self.assert_walk_through_saved(out)

    def test_the_demo_can_show_the_connection_lost_and_back(self):
        out = os.path.join(world.world_dir(), "demo-sem-conexao")
        result = subprocess.run([DEMO, "--seconds", "0", "--lost-connection", "--out", out],
                                capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for name in ("4-sem-conexao.png", "5-de-volta.png"):
            self.assertIn("saved " + os.path.join(out, name), result.stdout)
        self.assertEqual([p["pagina"] for p in world.shown_pages()], ["/entrar", "/amostra", "/entrar"])

    def test_from_outside_a_world_the_window_shows_on_the_users_display(self):
        # An X display outside the demo's own world stands for the user's screen: with a
        # cookie (kept under /tmp, which the demo's world covers), and a window manager of
        # its own, which the world must not try to replace.
        screen = UserScreen(self)
        out = tempfile.mkdtemp(prefix="demo-")  # under this world's /tmp, like a user's
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        env = {k: v for k, v in os.environ.items() if k != "QUILLORA_WORLD"}
        env.update(screen.env)
        demo = subprocess.Popen([DEMO, "--seconds", "0", "--out", out], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(lambda: demo.poll() is None and demo.kill())
        seen = {}
        deadline = time.monotonic() + 180
        while demo.poll() is None and time.monotonic() < deadline:
            for window in screen.windows("Quillora"):
                if window not in seen:
                    size = screen.size(window)
                    if size:  # else gone again between the search and the look
                        seen[window] = size
            time.sleep(0.1)
        output = demo.communicate(timeout=30)[0]
        self.assertEqual(demo.returncode, 0, output)
        self.assertIn("display: yours, X11 :%d (socket /tmp/.X11-unix/X%d, cookie %s)"
                      % (screen.number, screen.number, screen.cookie), output)
        self.assertIn("screenshots are in " + out, output)
        self.assertIn("the program ended with status 0", output)

        self.assertEqual(len(seen), 1, "one main window on the user's display: %s" % seen)
        self.assert_walk_through_saved(out)
        # The screenshots are of that window: the world had no other display to take them on.
        width, height = next(iter(seen.values()))
        self.assertEqual(image_info(os.path.join(out, "3-amostra.png"), "%wx%h"),
                         "%dx%d" % (width, height))


    def test_the_users_display_is_asked_first_and_a_wrong_cookie_is_a_refusal(self):
        screen = UserScreen(self)
        demo = load_demo()
        socket_path = "/tmp/.X11-unix/X%d" % screen.number
        stranger = os.path.join(world.world_dir(), "user-screen", "another-cookie")
        subprocess.run(["xauth", "-f", stranger, "add", screen.env["DISPLAY"], ".",
                        secrets.token_hex(16)], check=True, capture_output=True)
        for cookie, refused in ((screen.cookie, None), (stranger, "does not let the demo in")):
            with self.subTest(cookie=cookie):
                reason = demo.refusal(demo.UserDisplay("x11", screen.env["DISPLAY"], socket_path,
                                                       cookie, None))
                if refused is None:
                    self.assertIsNone(reason)
                else:
                    self.assertIn(refused, reason or "")


class UserScreen:
    """An Xvfb with openbox on another display number, outside any world the demo makes."""

    number = 98

    def __init__(self, test):
        folder = os.path.join(world.world_dir(), "user-screen")
        os.makedirs(folder, exist_ok=True)
        self.cookie = os.path.join(folder, "Xauthority")
        display = ":%d" % self.number
        subprocess.run(["xauth", "-f", self.cookie, "add", display, ".", secrets.token_hex(16)],
                       check=True, capture_output=True)
        self.env = {"DISPLAY": display, "XAUTHORITY": self.cookie}
        logs = open(os.path.join(folder, "log"), "w")
        test.addCleanup(logs.close)
        for command in (["Xvfb", display, "-auth", self.cookie, "-screen", "0", "1600x1000x24",
                         "-nolisten", "tcp"], ["openbox", "--sm-disable"]):
            process = subprocess.Popen(command, stdout=logs, stderr=subprocess.STDOUT,
                                       env=dict(os.environ, **self.env))
            test.addCleanup(self._end, process)
            if command[0] == "Xvfb":
                world.wait_until(lambda: self._x("xdpyinfo").returncode == 0, 20, "Xvfb " + display)
        world.wait_until(lambda: "window id" in self._x("xprop", "-root",
                                                        "_NET_SUPPORTING_WM_CHECK").stdout,
                         20, "openbox on " + display)
        refused = subprocess.run(["xdpyinfo"], capture_output=True,
                                 env=dict(os.environ, DISPLAY=display, XAUTHORITY="/dev/null"))
        test.assertNotEqual(refused.returncode, 0, "the display lets anyone in without its cookie")

    @staticmethod
    def _end(process):
        process.terminate()
        process.wait(10)

    def _x(self, *command):
        return subprocess.run(command, capture_output=True, text=True,
                              env=dict(os.environ, **self.env))

    def windows(self, title):
        found = self._x("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title)
        return [int(w) for w in found.stdout.split()]

    def size(self, window):
        """(width, height), or None for a window no longer there."""
        info = self._x("xwininfo", "-id", str(window))
        if info.returncode != 0:
            return None
        return tuple(int(re.search(name + r":\s+(\d+)", info.stdout).group(1))
                     for name in ("Width", "Height"))


class UserDisplayChoiceTest(unittest.TestCase):
    """Which display of the user's the demo's world can reach, from the environment."""

    def test_the_display_is_reachable_only_through_a_socket_file(self):
        demo = load_demo()
        x0, x5, wayland = "/tmp/.X11-unix/X0", "/tmp/.X11-unix/X5", "/run/user/1000/wayland-0"
        cookie, home_cookie = "/run/user/1000/xauth", "/home/u/.Xauthority"
        rows = [
            # (environment, files that exist, kind, name, socket, cookie, reason contains)
            ({"DISPLAY": ":0", "XAUTHORITY": cookie}, {x0, cookie}, "x11", ":0", x0, cookie, None),
            ({"DISPLAY": ":0.0", "HOME": "/home/u"}, {x0, home_cookie},
             "x11", ":0", x0, home_cookie, None),
            ({"DISPLAY": "unix:0", "HOME": "/home/u"}, {x0}, "x11", ":0", x0, None, None),
            ({"DISPLAY": ":0", "XAUTHORITY": cookie}, {x0}, "x11", ":0", x0, None, None),
            ({"DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": "/run/user/1000"},
             {x0, wayland}, "x11", ":0", x0, None, None),
            ({"WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": "/run/user/1000"}, {wayland},
             "wayland", "wayland-0", wayland, None, None),
            ({"WAYLAND_DISPLAY": wayland}, {wayland}, "wayland", wayland, wayland, None, None),
            ({"DISPLAY": ":5", "WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": "/run/user/1000"},
             {x0, wayland}, "wayland", "wayland-0", wayland, None, None),
            ({"DISPLAY": "localhost:10.0"}, {x0}, None, None, None, None, "over the network"),
            ({"DISPLAY": ":5"}, {x0}, None, None, None, None, "no socket " + x5),
            ({"WAYLAND_DISPLAY": "wayland-0"}, {wayland}, None, None, None, None,
             "XDG_RUNTIME_DIR is unset"),
            ({"DISPLAY": ""}, {x0}, None, None, None, None, "unset"),
        ]
        for environ, files, kind, name, socket_path, xauthority, reason in rows:
            with self.subTest(environ=environ, files=sorted(files)):
                chosen = demo.user_display(environ, files.__contains__)
                self.assertEqual(chosen[:4], (kind, name, socket_path, xauthority))
                if reason is None:
                    self.assertIsNone(chosen.reason)
                else:
                    self.assertIn(reason, chosen.reason)


if __name__ == "__main__":
    unittest.main()
