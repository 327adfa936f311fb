"""A proxy that asks for a user name and password (Debian's tinyproxy with BasicAuth, named
by the desktop's proxy settings): the program's own Portuguese question, one answer for the
pages and the update check, kept in the desktop's secret service when the user asks, and
the password nowhere else."""

import base64
import os
import subprocess
import time
import unittest
import urllib.parse

import accessible
import credentials_question as question
import keyring
import test_opening_screen as opening
import proxy_world
import tinyproxy
import world

USER, PASSWORD = "fulano", "s3nh4.do-proxy"  # what tinyproxy's BasicAuth can hold
# Each wrong answer differs from the last, as a user's second try does.
WRONG = ["s3nh4.errada", "outra.errada", "mais.uma"]
MANIFEST, NOTICE = proxy_world.MANIFEST, proxy_world.NOTICE
SCHEMA = "br.com.quillora.desktop.Proxy"
ASKS = "O proxy 127.0.0.1:%d pede usuário e senha." % tinyproxy.PORT
NOT_ACCEPTED = "O usuário e a senha não foram aceitos. Confira e tente de novo."
REMEMBER = "Lembrar neste computador"
# The engine's own box, which must never show.
ENGLISH = ["Authentication Required", "Username", "Password", "Remember password", "Authenticate"]
# Long enough for a question that should not come to have come.
SETTLE = 3.0
# The opening screen's probe waits this long, then shows the no-connection state.
PROBE_PATIENCE = 10.5
ENV = dict(proxy_world.DESKTOP, **accessible.READABLE)


def screenshot_of(window, name, test):
    """The main window's area of the screen (the question over it), kept as an artefact."""
    folder = world.artifacts_dir(test.id())
    if not folder:
        return None
    g = world.geometry(window)
    path = os.path.join(folder, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (g["width"], g["height"], g["x"], g["y"]),
                    "+repage", path], check=True)
    return path


class ProxyAuthenticationCase(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        proxy_world.reset_desktop_settings()
        self.addCleanup(proxy_world.reset_desktop_settings)
        for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                     "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"):
            os.environ.pop(name, None)
        self.proxy = tinyproxy.Tinyproxy(USER, PASSWORD)
        self.addCleanup(self.proxy.close)
        proxy_world.desktop_settings(proxy_world.manual("org.gnome.system.proxy.https", tinyproxy.PORT))
        world.scenario(MANIFEST, body=proxy_world.newer_manifest())

    def start_asked(self):
        program = self.start(env=ENV)
        main = program.window()
        window, asked = question.wait(program)
        return program, main, window, asked

    def assert_portuguese_question(self, program, asked, refused=False, remember=False):
        expected = [ASKS, "Usuário", "Senha"] + ([NOT_ACCEPTED] if refused else [])
        self.assertEqual(sorted(asked["labels"]), sorted(expected))
        self.assertEqual(asked["fields"], {"Usuário": "text", "Senha": "password text"})
        self.assertEqual(asked["focused"], ["Usuário"])
        self.assertEqual(sorted(asked["buttons"]), ["Cancelar", "Entrar"])
        self.assertEqual(list(asked["checks"]), [REMEMBER] if remember else [])
        shown = question.every_text(program)
        self.assertEqual([t for t in shown if any(e in t for e in ENGLISH)], [], shown)

    def answer_wrong_then_read(self, program, window, wrong):
        """Gives a wrong password; returns the question asked again."""
        question.answer(window, USER, wrong)
        world.wait_window_gone(window)
        return question.wait(program)

    def assert_through_the_proxy(self):
        """Sign-in page and update notice arrived; the service's names lead nowhere but
        through the proxy, whose tunnels show them."""
        world.wait_page("/entrar")
        world.wait_window(NOTICE, 20)
        self.assertEqual(len(world.requests(MANIFEST)), 1)
        self.assertIn("www.quillora.com.br", self.proxy.tunnels())

    def assert_no_question_for(self, program, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(question.dialogs(program), [])
            time.sleep(0.2)

    def assert_kept_secret(self, *programs):
        forms = [PASSWORD, urllib.parse.quote(PASSWORD, safe=""),
                 base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()]
        for secret in forms:
            for program in programs:
                self.assertNotIn(secret, program.stdout() + program.stderr())
            self.assertEqual(proxy_world.files_holding(secret), [], secret)

    def sign_in(self, main):
        """The sign-in page's form, typed in as a user does: on to the sample page."""
        world.wait_painted(main)
        world.type_text(main, "teste@quillora.com.br")
        world.press_keys(main, "Tab")
        world.type_text(main, "senha")
        world.press_keys(main, "Return")
        world.wait_page("/amostra")


class QuestionTest(ProxyAuthenticationCase):
    def test_one_right_answer_carries_the_pages_and_the_update_check(self):
        program, main, window, asked = self.start_asked()
        self.assert_portuguese_question(program, asked)  # no secret service: no box to tick
        self.assertEqual(world.transient_for(window), main)
        screenshot_of(main, "question.png", self)
        question.answer(window, USER, PASSWORD)
        world.wait_window_gone(window)
        self.assert_through_the_proxy()
        self.sign_in(main)
        self.assertEqual(question.dialogs(program), [])
        program.stop()
        self.assert_kept_secret(program)

    def test_a_refused_answer_is_asked_for_again_and_a_late_right_one_still_carries_everything(self):
        program, main, window, _ = self.start_asked()
        window, asked = self.answer_wrong_then_read(program, window, WRONG[0])
        self.assert_portuguese_question(program, asked, refused=True)
        screenshot_of(main, "refused.png", self)
        # Past the opening screen's patience: its probe has given up behind the question.
        time.sleep(PROBE_PATIENCE)
        question.answer(window, USER, PASSWORD)
        world.wait_window_gone(window)
        self.assert_through_the_proxy()
        program.stop()
        self.assert_kept_secret(program)


    def test_a_site_that_asks_gets_the_same_question_naming_its_host(self):
        world.scenario("/entrar", status=401, headers={"WWW-Authenticate": 'Basic realm="Quillora"'}, times=1)
        program, main, window, _ = self.start_asked()  # the proxy first
        question.answer(window, USER, PASSWORD)
        world.wait_window_gone(window)
        window, asked = question.wait(program)
        self.assertIn("O site www.quillora.com.br pede usuário e senha.", asked["labels"])
        self.assertNotIn(ASKS, asked["labels"])
        question.answer(window, "maria", "do-site")
        world.wait_page("/entrar")
        sent = world.requests("/entrar")[-1]["headers"].get("authorization")
        self.assertEqual(sent, "Basic " + base64.b64encode(b"maria:do-site").decode())


class GivingUpTest(ProxyAuthenticationCase):
    def test_escape_and_three_refusals_leave_no_connection_whose_retry_asks_again(self):
        program, main, window, _ = self.start_asked()
        for row in ("escape", "three refusals"):
            with self.subTest(row):
                if row == "escape":
                    world.press_keys(window, "Escape")
                else:
                    for wrong in WRONG[:-1]:
                        window, _ = self.answer_wrong_then_read(program, window, wrong)
                    question.answer(window, USER, WRONG[-1])
                world.wait_window_gone(window)
                _, shot, _ = opening.wait_state(main, opening.NO_CONNECTION, 15)
                self.assertEqual(question.dialogs(program), [])
                self.assertEqual(world.requests("/api/saude"), [])
                # The retry button asks again, from the start: no refusal line.
                world.click(main, *self.button_centre(shot))
                window, asked = question.wait(program)
                self.assert_portuguese_question(program, asked)
        question.answer(window, USER, PASSWORD)
        world.wait_page("/entrar")
        program.stop()
        self.assert_kept_secret(program)

    @staticmethod
    def button_centre(shot):
        left, top, right, bottom = opening.measure(shot)["button"]
        return (left + right) // 2, (top + bottom) // 2


class KeyringTest(ProxyAuthenticationCase):
    def setUp(self):
        super().setUp()
        self.keyring = keyring.Keyring()
        self.addCleanup(self.keyring.close)

    def test_a_remembered_answer_carries_the_next_start_and_a_stale_one_is_replaced(self):
        # Kept by an earlier run, refused by the proxy now.
        self.keyring.store(SCHEMA, "Quillora: proxy 127.0.0.1:%d" % tinyproxy.PORT, WRONG[0],
                           host="127.0.0.1", port=tinyproxy.PORT, user=USER)
        first, main, window, asked = self.start_asked()
        self.assert_portuguese_question(first, asked, refused=True, remember=True)
        self.assertTrue(asked["checks"][REMEMBER]["checked"], "a kept pair stays kept")
        question.answer(window, USER, PASSWORD)
        world.wait_window_gone(window)
        self.assert_through_the_proxy()
        items = world.wait_until(lambda: (lambda found: found if found and found[0].get("secret") == PASSWORD
                                          else None)(self.keyring.items(SCHEMA)),
                                 10, "the new pair in the keyring")
        self.assertEqual(len(items), 1)
        self.assertEqual(items[0]["attributes"], {"host": "127.0.0.1", "port": str(tinyproxy.PORT), "user": USER})
        first.stop()

        world.reset_service()
        world.scenario(MANIFEST, body=proxy_world.newer_manifest())
        second = self.start(env=ENV)
        second.window()
        world.wait_page("/entrar")
        world.wait_window(NOTICE, 20)
        self.assert_no_question_for(second, SETTLE)
        second.stop()
        self.assert_kept_secret(first, second)


if __name__ == "__main__":
    unittest.main()
