"""The main window and the program's life: first run, second start, the remembered window,
a damaged state file, the minimum size, the fixed title, zoom, and the exit status."""

import json
import os
import re
import shutil
import subprocess
import time
import unittest

import world

FIRST_SIZE = (1280, 820)
MINIMUM_SIZE = (900, 600)
ASPECTS = {"width", "height", "x", "y", "maximized", "visible", "decorated", "fullscreen"}


def size_of(window):
    g = world.geometry(window)
    return g["width"], g["height"]


def place_of(window):
    g = world.geometry(window)
    return g["x"], g["y"], g["width"], g["height"]


def screen_centre():
    width, height = world.screen_size()
    return width / 2, height / 2


def frame_centre(window):
    g = world.geometry(window)
    left, right, top, bottom = g["frame"]
    return (g["frame_x"] + (left + g["width"] + right) / 2,
            g["frame_y"] + (top + g["height"] + bottom) / 2)


def wait_settled(window, check, what):
    """Waits until check(window) holds and the geometry has stopped changing."""
    world.wait_until(lambda: check(window), 10, what)
    before = None
    for _ in range(20):
        now = place_of(window)
        if now == before:
            return now
        before = now
        time.sleep(0.2)
    return before


class WindowCase(world.WorldTestCase):
    def close_and_expect_exit(self, program, window):
        world.close_window(window)
        self.assertEqual(program.wait_exit(15), 0, program.stderr())

    def assert_first_geometry(self, window, size=FIRST_SIZE):
        self.assertEqual(size_of(window), size)
        cx, cy = frame_centre(window)
        sx, sy = screen_centre()
        self.assertAlmostEqual(cx, sx, delta=2)
        # The window manager places the frame; the program centres what it can know of it.
        self.assertAlmostEqual(cy, sy, delta=30)


class FirstRunTest(WindowCase):
    def test_first_run_opens_quillora_at_its_size_centred_and_ends_with_status_zero(self):
        program, window = self.start_and_wait()
        wait_settled(window, lambda w: size_of(w) == FIRST_SIZE, "the first size")
        self.assert_first_geometry(window)
        self.assertEqual(world.window_title(window), "Quillora")
        self.assertEqual(world.window_type(window), ["NORMAL"])
        self.assertEqual(world.min_size(window), MINIMUM_SIZE)
        self.assertFalse(world.wm_state(window) & {"MAXIMIZED_VERT", "FULLSCREEN", "HIDDEN", "ABOVE"})
        world.wait_until(lambda: world.active_window() == window, 10, "the window to have focus")
        self.assertIsNone(world.read_window_state(), "written before the exit")

        self.close_and_expect_exit(program, window)
        state = world.read_window_state()
        self.assertEqual(set(state["principal"]), ASPECTS)
        record = state["principal"]
        self.assertEqual((record["width"], record["height"]), FIRST_SIZE)
        self.assertEqual((record["maximized"], record["fullscreen"]), (False, False))
        self.assertEqual([n for n in os.listdir(world.config_dir()) if n != ".window-state.json"], [],
                         "temporary files left beside the state file")

    def test_the_window_cannot_be_made_smaller_than_its_minimum(self):
        rows = [("both too small", (400, 300), MINIMUM_SIZE),
                ("too narrow", (500, 700), (900, 700)),
                ("too low", (1000, 200), (1000, 600)),
                ("large", (1600, 1000), (1600, 1000))]
        _, window = self.start_and_wait()
        for name, asked, expected in rows:
            with self.subTest(name):
                subprocess.run(["xdotool", "windowsize", "--sync", str(window), *map(str, asked)],
                               capture_output=True, timeout=10)
                got = wait_settled(window, lambda w: size_of(w) == expected,
                                   "%dx%d after asking for %dx%d" % (expected + asked))
                self.assertEqual(got[2:], expected)

    def test_page_titles_never_become_the_window_title(self):
        world.serve_page("/entrar", """<!doctype html><meta charset="utf-8"><title>Entrar</title>
            <script src="/static/relatorio.js"></script><script>
              const titulos = ["Outro título", "", "Quillora — painel", "<b>x</b>"];
              let i = 0;
              const passo = setInterval(() => {
                document.title = titulos[i];
                relatar("titulo", { indice: i });
                if (++i === titulos.length) clearInterval(passo);
              }, 300);
            </script>""")
        _, window = self.start_and_wait()
        for index, title in enumerate(["Outro título", "", "Quillora — painel", "<b>x</b>"]):
            with self.subTest(title):
                report = world.wait_report("titulo", indice=index)
                self.assertEqual(report["titulo"], title)
                self.assertEqual(world.window_title(window), "Quillora")
        time.sleep(0.5)
        self.assertEqual(world.window_title(window), "Quillora")


class SecondStartTest(WindowCase):
    def test_a_second_start_exits_at_once_and_brings_the_main_window_forward(self):
        rows = [("window shown", None, ()),
                ("window minimised", world.minimize, ()),
                ("window minimised, with arguments", world.minimize, ("--janela", "https://x.y/z"))]
        first, window = self.start_and_wait()
        world.wait_page("/entrar")
        for name, before, args in rows:
            with self.subTest(name):
                if before:
                    before(window)
                    world.wait_until(lambda: "HIDDEN" in world.wm_state(window), 10, "minimised")
                started = time.monotonic()
                second = self.start(args)
                status = second.wait_exit(10)
                took = time.monotonic() - started
                self.assertEqual(status, 0, second.stderr())
                self.assertLess(took, 1.0)
                world.wait_until(lambda: "HIDDEN" not in world.wm_state(window), 10, "restored")
                world.wait_until(lambda: world.active_window() == window, 10, "focused")
                self.assertTrue(world.window_exists(window))
                time.sleep(1)
                self.assertEqual(world.find_windows(".*Quillora.*"), [window], "a second window")
                self.assertTrue(first.running())
        self.assertEqual(len(world.requests("/api/saude")), 1, "the page was loaded again")
        self.close_and_expect_exit(first, window)

    def test_a_second_start_hands_over_without_loading_the_toolkit_or_the_engine(self):
        first, window = self.start_and_wait()
        world.minimize(window)
        world.wait_until(lambda: "HIDDEN" in world.wm_state(window), 10, "minimised")
        # The dynamic linker lists every file it loads.
        second = self.start(env={"LD_DEBUG": "files"})
        self.assertEqual(second.wait_exit(10), 0, second.stderr()[-2000:])
        loaded = second.stderr()
        self.assertIn("libgio-2.0.so", loaded)
        for library in (world.MODULE_FILE, "libgtk-3.so", "libwebkit2gtk-4.1.so"):
            self.assertNotIn(library, loaded)
        world.wait_until(lambda: world.active_window() == window, 10, "focused")
        self.close_and_expect_exit(first, window)

    def test_a_second_start_from_a_desktop_launcher_ends_its_startup_notification(self):
        first, window = self.start_and_wait()
        world.wait_page("/entrar")
        # Startup notification travels as client messages to the root window; xev shows
        # them once it watches the root's property changes.
        log_path = os.path.join(world.world_dir(), "xev.log")
        with open(log_path, "w") as log:
            watch = subprocess.Popen(["xev", "-root", "-event", "property"], stdout=log,
                                     stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (watch.kill(), watch.wait()))
        time.sleep(0.5)

        def messages():
            with open(log_path, errors="replace") as f:
                return f.read().count("_NET_STARTUP_INFO_BEGIN")

        for name, env, ends in (("without an identifier", {}, False),
                                ("launched with one", {"DESKTOP_STARTUP_ID": "teste-lancador_TIME0"}, True)):
            with self.subTest(name):
                before = messages()
                second = self.start(env=env)
                self.assertEqual(second.wait_exit(10), 0, second.stderr())
                if ends:
                    world.wait_until(lambda: messages() > before, 10, "the startup notification's end")
                else:
                    time.sleep(2)
                    self.assertEqual(messages(), before)
        self.close_and_expect_exit(first, window)


class EntryTest(WindowCase):
    def test_an_entry_without_the_program_beside_it_says_so_and_fails(self):
        folder = os.path.join(world.world_dir(), "alone")
        os.makedirs(folder, exist_ok=True)
        entry = os.path.join(folder, "quillora")
        shutil.copy2(world.binary(), entry)
        done = subprocess.run([entry], capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, "^erro ao abrir o Quillora: " + re.escape(world.MODULE_FILE) + " is in neither ")
        self.assertEqual(world.find_windows(".*Quillora.*"), [])


class RememberedWindowTest(WindowCase):
    def test_the_window_comes_back_as_it_was_left(self):
        rows = [
            ("moved and resized", lambda w: world.move_resize(w, 150, 90, 1000, 700),
             lambda w: size_of(w) == (1000, 700)),
            ("at its minimum, in a corner", lambda w: world.move_resize(w, 0, 0, 900, 600),
             lambda w: size_of(w) == MINIMUM_SIZE),
            ("maximised", world.maximize, lambda w: "MAXIMIZED_VERT" in world.wm_state(w)),
        ]
        for name, change, changed in rows:
            with self.subTest(name):
                world.stop_programs()
                world.clear_program_state()
                program, window = self.start_and_wait()
                wait_settled(window, lambda w: size_of(w) == FIRST_SIZE, "the first size")
                change(window)
                left = wait_settled(window, changed, name)
                states = world.wm_state(window) & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
                self.close_and_expect_exit(program, window)

                again, window = self.start_and_wait()
                back = wait_settled(window, changed, name + " again")
                self.assertEqual(back, left)
                self.assertEqual(world.wm_state(window) & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, states)
                self.close_and_expect_exit(again, window)


class DamagedStateTest(WindowCase):
    def test_a_damaged_state_file_gives_the_first_geometry_and_is_replaced_at_exit(self):
        good = {"width": 1000, "height": 700, "x": 100, "y": 100, "maximized": False,
                "visible": True, "decorated": True, "fullscreen": False}
        rows = [
            ("not JSON", b"isto nao e json {"),
            ("cut short", json.dumps({"principal": good}).encode()[:40]),
            ("empty", b""),
            ("binary", bytes(range(256)) * 4),
            ("an array", b"[1, 2, 3]"),
            ("wrong types", json.dumps({"principal": dict(good, width="grande")}).encode()),
            ("a record without its position", json.dumps(
                {"principal": {k: v for k, v in good.items() if k not in ("x", "y")}}).encode()),
            ("a negative size", json.dumps({"principal": dict(good, width=-5)}).encode()),
        ]
        for name, content in rows:
            with self.subTest(name):
                world.stop_programs()
                world.clear_program_state()
                os.makedirs(world.config_dir())
                with open(world.window_state_path(), "wb") as f:
                    f.write(content)
                program, window = self.start_and_wait()
                wait_settled(window, lambda w: size_of(w) == FIRST_SIZE, "the first size")
                self.assert_first_geometry(window)
                self.close_and_expect_exit(program, window)
                state = world.read_window_state()
                self.assertEqual(set(state["principal"]), ASPECTS)
                self.assertEqual((state["principal"]["width"], state["principal"]["height"]), FIRST_SIZE)

    def test_a_position_off_every_monitor_opens_centred_at_the_remembered_size(self):
        rows = [("far right and below", 5000, 4000), ("far left and above", -3000, -2500)]
        for name, x, y in rows:
            with self.subTest(name):
                world.stop_programs()
                world.clear_program_state()
                os.makedirs(world.config_dir())
                with open(world.window_state_path(), "w") as f:
                    json.dump({"principal": {"width": 1000, "height": 700, "x": x, "y": y,
                                             "maximized": False, "visible": True,
                                             "decorated": True, "fullscreen": False},
                               "impressao-1": {"width": 860, "height": 1000, "x": 10, "y": 10,
                                               "maximized": False, "visible": True,
                                               "decorated": True, "fullscreen": False}}, f)
                program, window = self.start_and_wait()
                wait_settled(window, lambda w: size_of(w) == (1000, 700), "the remembered size")
                self.assert_first_geometry(window, (1000, 700))
                self.close_and_expect_exit(program, window)
                self.assertIn("impressao-1", world.read_window_state(), "a closed window's record")


class ZoomTest(WindowCase):
    def test_keyboard_and_wheel_zoom_change_the_pages_css_width(self):
        world.serve_page("/entrar", """<!doctype html><meta charset="utf-8"><title>Entrar</title>
            <body style="height:2000px"><script src="/static/relatorio.js"></script><script>
              addEventListener("resize", () => relatar("tamanho", { largura: innerWidth }));
            </script></body>""")
        _, window = self.start_and_wait()
        world.wait_page("/entrar")
        x, y = 640, 400

        def wheel(button):
            world.activate(window)
            subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                            "keydown", "ctrl", "click", str(button), "keyup", "ctrl"],
                           capture_output=True, timeout=10)

        steps = [
            ("ctrl+plus", lambda: world.press_keys(window, "ctrl+plus"), 1.1),
            ("ctrl+plus again", lambda: world.press_keys(window, "ctrl+plus"), 1.25),
            ("ctrl+0", lambda: world.press_keys(window, "ctrl+0"), 1.0),
            ("ctrl+minus", lambda: world.press_keys(window, "ctrl+minus"), 0.9),
            ("ctrl+wheel up", lambda: wheel(4), 1.0),
            ("ctrl+wheel up again", lambda: wheel(4), 1.1),
            ("ctrl+wheel down", lambda: wheel(5), 1.0),
        ]
        for name, act, zoom in steps:
            with self.subTest(name):
                after = time.time()
                act()
                expected = round(FIRST_SIZE[0] / zoom)
                world.wait_until(
                    lambda: any(r["_time"] > after and abs(r["largura"] - expected) <= 1
                                for r in world.reports("tamanho")),
                    10, "the page %d px wide (zoom %g)" % (expected, zoom))
                self.assertEqual(world.window_title(window), "Quillora")
        self.assertEqual(size_of(window), FIRST_SIZE, "zoom changed the window")


if __name__ == "__main__":
    unittest.main()
