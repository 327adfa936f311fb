"""The web data folder: cookies, pages' stored data and the zoom kept from one start to the
next, and a folder that cannot be used never stopping the program."""

import os
import shutil
import signal
import stat
import subprocess
import time
import unittest

import world

IN_MEMORY = "the web data stays in memory this run"

# The service's sign-in answer as a real service would give it: a persistent sign-in
# cookie in the header; the page itself keeps a session cookie and a stored value.
KEEPING_PAGE = """<!doctype html><meta charset="utf-8"><title>Entrar</title>
<script src="/static/relatorio.js"></script>
<script>
const antes = localStorage.getItem("rascunho");
localStorage.setItem("rascunho", "texto guardado");
document.cookie = "aba=1; path=/; secure";
relatar("guardado", {antes: antes, cookies: document.cookie});
</script>"""
SIGN_IN_COOKIE = "entrada=c0ffee; Max-Age=86400; Path=/; Secure; HttpOnly"


def data_dir():
    return os.path.join(os.environ["XDG_DATA_HOME"], world.APP_ID)


def cache_dir():
    return os.path.join(os.environ["XDG_CACHE_HOME"], world.APP_ID)


def serve_keeping_page():
    world.scenario("/entrar", body=KEEPING_PAGE,
                   headers={"Content-Type": "text/html; charset=utf-8", "Set-Cookie": SIGN_IN_COOKIE})


def cookies_sent(path="/entrar"):
    """The Cookie header of each request for path, in order ("" when none)."""
    return [r["headers"].get("cookie", "") for r in world.requests(path)]


def run(*command):
    subprocess.run(command, check=True, capture_output=True)


class WebDataTest(world.WorldTestCase):
    def start_until_kept(self):
        """Starts the program, waits until the keeping page has stored what it keeps."""
        after = time.time()
        program, window = self.start_and_wait()
        report = world.wait_report("guardado", after=after)
        return program, window, report

    def restart_until_kept(self, program):
        self.assertEqual(program.stop(), 0, program.stderr())
        return self.start_until_kept()

    def test_persistent_cookie_and_stored_value_survive_a_restart_a_session_cookie_does_not(self):
        serve_keeping_page()
        program, _, first = self.start_until_kept()
        self.assertIsNone(first["antes"])
        self.assertEqual(first["cookies"], "aba=1")  # the sign-in cookie is HttpOnly

        for folder in (data_dir(), cache_dir()):
            mode = stat.S_IMODE(os.stat(folder).st_mode)
            self.assertEqual(mode, 0o700, "%s has mode %o" % (folder, mode))
        self.assertTrue(os.path.isfile(os.path.join(data_dir(), "cookies.sqlite")))

        program, _, second = self.restart_until_kept(program)
        self.assertEqual(second["antes"], "texto guardado")
        self.assertEqual(cookies_sent(), ["", "entrada=c0ffee"])
        self.assertNotIn(IN_MEMORY, program.stderr())
        # The window state stays where it was, in its own format.
        self.assertEqual(program.stop(), 0)
        self.assertIn("principal", world.read_window_state())

    def test_an_unusable_folder_still_reaches_sign_in_and_the_next_run_tries_again(self):
        cases = [
            ("read-only", self.make_read_only, IN_MEMORY),
            ("full disk", self.make_full, IN_MEMORY),
            ("a file in its place", self.make_a_file, IN_MEMORY),
            ("damaged databases", self.damage, "a damaged cookie database was set aside"),
        ]
        if os.geteuid() == 0 and self.can_give_away():
            cases.append(("owned by another user", self.give_away, IN_MEMORY))
        for name, spoil, said in cases:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                world.clear_program_state()
                serve_keeping_page()
                # A first run puts something in the folder to spoil.
                program, _, _ = self.start_until_kept()
                self.assertEqual(program.stop(), 0)
                undo = spoil()

                program, _, report = self.start_until_kept()
                world.wait_page("/entrar")
                self.assertIn(said, program.stderr())
                self.assertEqual(program.stderr().count("\n"), program.stderr().count("quillora:"),
                                 program.stderr())
                if said == IN_MEMORY:
                    # This run's data were kept in memory, and went with it.
                    self.assertIsNone(report["antes"])
                    self.assertEqual(program.stop(), 0)
                    undo()
                    world.clear_program_state()
                    program, _, _ = self.start_until_kept()
                self.assertNotIn(IN_MEMORY, program.stderr())
                # What this run keeps is there at the next.
                before = len(world.requests("/entrar"))
                program, _, report = self.restart_until_kept(program)
                self.assertEqual(report["antes"], "texto guardado")
                self.assertEqual(cookies_sent()[before:], ["entrada=c0ffee"])
                program.stop()

    def make_read_only(self):
        run("mount", "--bind", data_dir(), data_dir())
        run("mount", "-o", "remount,bind,ro", data_dir())
        return lambda: run("umount", "-l", data_dir())

    def make_full(self):
        shutil.rmtree(cache_dir())
        os.makedirs(cache_dir(), mode=0o700)
        run("mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", cache_dir())
        fd = os.open(os.path.join(cache_dir(), "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096):
                pass
        except OSError:
            pass  # full
        finally:
            os.close(fd)
        return lambda: run("umount", "-l", cache_dir())

    def make_a_file(self):
        shutil.rmtree(data_dir())
        with open(data_dir(), "w") as f:
            f.write("not a folder\n")
        return lambda: os.remove(data_dir())

    def damage(self):
        garbage = os.urandom(4096)
        for root, _, files in os.walk(data_dir()):
            for name in files:
                if name.endswith((".sqlite", ".localstorage")):
                    with open(os.path.join(root, name), "r+b") as f:
                        f.write(garbage)
        return lambda: None

    @staticmethod
    def can_give_away():
        probe = os.path.join(world.world_dir(), "owner-probe")
        open(probe, "w").close()
        try:
            os.chown(probe, 4242, 4242)
            return True
        except OSError:
            return False  # a user namespace that maps root alone
        finally:
            os.remove(probe)

    def give_away(self):
        os.chown(data_dir(), 4242, 4242)
        return lambda: os.chown(data_dir(), os.geteuid(), os.getegid())

    def test_killed_right_after_a_cookie_was_set_the_next_start_is_clean(self):
        serve_keeping_page()
        program, _, _ = self.start_until_kept()
        os.kill(program.pid, signal.SIGKILL)
        program.wait_exit()
        # A zoom write the kill cut short, as mkstemp leaves it.
        leftover = os.path.join(data_dir(), "zoom.Ab12Cd")
        with open(leftover, "w") as f:
            f.write("1.")
        os.chmod(leftover, 0o600)

        program, _, report = self.start_until_kept()
        self.assertEqual(report["antes"], "texto guardado")
        self.assertEqual(cookies_sent()[-1], "entrada=c0ffee")
        self.assertEqual(program.stderr(), "")
        self.assertFalse(os.path.exists(leftover))
        self.assertFalse(any(name.endswith(".damaged") for name in os.listdir(data_dir())))

    def test_a_zoom_of_150_percent_is_there_after_a_restart(self):
        program, window = self.start_and_wait()
        at_100 = world.wait_page("/entrar")
        world.wait_painted(window)
        zoom_file = os.path.join(data_dir(), "zoom")

        def kept():
            try:
                with open(zoom_file) as f:
                    return f.read()
            except FileNotFoundError:
                return None
        for _ in range(3):  # 110 %, 125 %, 150 %
            world.press_keys(window, "ctrl+plus")
        world.wait_until(lambda: kept() == "1.5\n", what="the zoom file to say 1.5")
        self.assertEqual(program.stop(), 0)
        self.assertNotIn("zoom", world.read_window_state()["principal"])

        after = time.time()
        program, window = self.start_and_wait()
        at_150 = world.wait_page("/entrar", after=after)
        self.assertAlmostEqual(at_150["largura"], at_100["largura"] / 1.5, delta=2)
        self.assertAlmostEqual(at_150["altura"], at_100["altura"] / 1.5, delta=2)

        # Back to 100 % is kept too.
        world.press_keys(window, "ctrl+0")
        world.wait_until(lambda: kept() == "1\n", what="the zoom file to say 1")


if __name__ == "__main__":
    unittest.main()
