"""Pages ask, the user decides: a service page's request gets the program's question, the
answer is kept per site in the web data folder and given again without a question, also
after a restart; Escape is a no for that request only; a frame of another site, a print
window and what is never asked for (pointer lock) are refused without a question; a
damaged file asks again and is replaced; the page's menu takes the answers back."""

import json
import os
import subprocess
import time
import unittest

import accessible
import permission_question as question
import world
from test_print import print_dialog_of

PAGE = "/static/permissoes.html"
ORIGIN = world.SERVICE
FOREIGN_FRAME = world.FOREIGN + PAGE
ACTIONS = ["notificacao", "camera", "microfone", "localizacao", "area", "vinte", "ponteiro", "estado"]
FRAME_LEFT, FRAME_TOP = 21, 301  # the frame's content in the page (its border is 1 pixel)
NOTIFICATIONS = "www.quillora.com.br quer mostrar notificações."


def read_permission_file():
    try:
        with open(world.permission_file(), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def write_permission_file(text):
    os.makedirs(os.path.dirname(world.permission_file()), mode=0o700, exist_ok=True)
    with open(world.permission_file(), "w", encoding="utf-8") as f:
        f.write(text)


def button(action, left=0, top=0):
    i = ACTIONS.index(action)
    return left + 20 + 130 * i + 60, top + 60


class PermissionPage(world.WorldTestCase):
    """The sample page of permission requests in the main window, driven by clicks."""

    def open_page(self, query=""):
        world.serve_page("/entrar", "<script>location.replace(%s)</script>" % json.dumps(PAGE + query))
        self.program = self.start(env=accessible.READABLE)
        self.window = self.program.window()
        world.wait_page(PAGE)
        world.wait_painted(self.window)
        return self.program

    def ask(self, action, host="www.quillora.com.br", left=0, top=0):
        """Clicks an action's button; returns a function that waits for its answer."""
        after = time.time()
        world.click(self.window, *button(action, left, top))

        def answer(timeout=world.DEFAULT_TIMEOUT):
            found = world.wait_until(
                lambda: [r for r in world.reports("resposta") if r["acao"] == action and r["_host"] == host
                         and r["quando"] > after], timeout, "the answer to " + action)
            return found[0]["r"]
        return answer

    def state(self):
        return json.loads(self.ask("estado")())

    def initial_state(self):
        report = world.wait_until(lambda: [r for r in world.reports("resposta") if r["acao"] == "estado inicial"],
                                  what="the page's first state")
        return json.loads(report[-1]["r"])

    def restart(self, query=""):
        world.stop_programs()
        world.reset_service()
        return self.open_page(query)



class PermissionsTest(PermissionPage):
    def test_allow_is_kept_across_a_restart_and_escape_is_a_no_for_that_request_only(self):
        self.open_page()
        self.assertEqual(self.initial_state()["notificacao"], "default")
        self.assertEqual(self.initial_state()["notifications"], "prompt")

        answer = self.ask("notificacao")
        window, shown = question.wait(self.program)
        self.assertTrue(shown["text"].startswith(NOTIFICATIONS), shown["text"])
        self.assertIn("Redefinir permissões do site", shown["text"])
        # Neither is pressed by a stray Return: the focus starts on the refusal.
        self.assertEqual(shown["buttons"], {question.REFUSE: True, question.ALLOW: False})
        self.assertEqual(world.window_title(window), "Quillora")
        self.assertIsNone(world.transient_for(window))
        # The page waits for the answer, the window goes on: the page still answers clicks.
        self.assertEqual(self.state()["notificacao"], "default")
        self.assertEqual(question.dialogs(self.program), [window])

        world.press_keys(window, "Escape")
        world.wait_window_gone(window)
        self.assertEqual(answer(), "denied")
        self.assertIsNone(read_permission_file())

        # Asked again, since nothing was kept; this time allowed.
        answer = self.ask("notificacao")
        question.answer(self.program, question.ALLOW)
        self.assertEqual(answer(), "granted")
        self.assertEqual(read_permission_file(), {ORIGIN: {"notificacoes": "permitido"}})
        self.assertEqual(os.stat(world.permission_file()).st_mode & 0o777 & ~0o600, 0)

        self.restart()
        first = self.initial_state()
        self.assertEqual((first["notificacao"], first["notifications"]), ("granted", "granted"))
        self.assertEqual(first["camera"], "prompt")
        self.assertEqual(self.ask("notificacao")(), "granted")
        question.assert_none(self, self.program)

    def test_a_refusal_by_return_is_kept_across_a_restart(self):
        self.open_page()
        answer = self.ask("localizacao")
        window, shown = question.wait(self.program)
        self.assertTrue(shown["text"].startswith("www.quillora.com.br quer saber sua localização."), shown["text"])
        world.press_keys(window, "Return")
        world.wait_window_gone(window)
        self.assertEqual(answer(), "recusada")
        self.assertEqual(read_permission_file(), {ORIGIN: {"localizacao": "negado"}})
        self.assertEqual(self.state()["geolocation"], "denied")

        answer = self.ask("notificacao")
        question.answer(self.program, question.REFUSE)
        self.assertEqual(answer(), "denied")
        self.assertEqual(read_permission_file(), {ORIGIN: {"localizacao": "negado", "notificacoes": "negado"}})

        # The engine holds the page while the clipboard is asked about: the window still answers.
        answer = self.ask("area")
        _, shown = question.wait(self.program)
        self.assertTrue(shown["text"].startswith("www.quillora.com.br quer ver o que você copiou"), shown["text"])
        question.press(self.program, question.REFUSE)
        self.assertEqual(answer(), "NotAllowedError")
        self.assertEqual(read_permission_file()[ORIGIN]["area-de-transferencia"], "negado")

        self.restart()
        # The engine tells a page "prompt" (and "default") for a no until the page has
        # asked: the no is given, with no question, when it asks.
        self.assertNotIn("granted", self.initial_state().values())
        self.assertEqual(self.ask("localizacao")(), "recusada")
        self.assertEqual(self.ask("notificacao")(), "denied")
        question.assert_none(self, self.program)
        state = self.state()
        self.assertEqual((state["notificacao"], state["geolocation"]), ("denied", "denied"))

    def test_twenty_requests_at_once_get_one_question(self):
        self.open_page()
        answer = self.ask("vinte")
        window, shown = question.wait(self.program)
        self.assertTrue(shown["text"].startswith("www.quillora.com.br quer saber sua localização."), shown["text"])
        time.sleep(1.5)  # the other nineteen have arrived by now
        self.assertEqual(question.dialogs(self.program), [window])
        question.press(self.program, question.ALLOW)
        self.assertEqual(json.loads(answer()), ["concedida, sem posicao"] * 20)
        self.assertEqual(read_permission_file(), {ORIGIN: {"localizacao": "permitido"}})
        question.assert_none(self, self.program, settle=1)

    def test_a_damaged_file_asks_again_and_is_replaced(self):
        for name, text in (("not json", '{"https://www.quillora.com.br": {"notificacoes": "perm'),
                           ("wrong types", '{"https://www.quillora.com.br": ["permitido"]}')):
            with self.subTest(name):
                world.stop_programs()
                write_permission_file(text)
                self.restart()
                self.assertEqual(self.initial_state()["notificacao"], "default")
                answer = self.ask("notificacao")
                question.answer(self.program, question.ALLOW)
                self.assertEqual(answer(), "granted")
                self.assertEqual(read_permission_file(), {ORIGIN: {"notificacoes": "permitido"}})

    def test_the_page_menu_takes_the_answers_back(self):
        write_permission_file(json.dumps({ORIGIN: {"notificacoes": "permitido", "localizacao": "negado"},
                                          world.FOREIGN: {"camera": "permitido"}}))
        self.open_page()
        self.assertEqual(self.initial_state()["notificacao"], "granted")
        after = time.time()
        # The item ends the page's menu (Up from nothing selected wraps to it).
        world.activate(self.window)
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window), "700", "600"], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "3"], check=True)
        time.sleep(0.8)
        subprocess.run(["xdotool", "key", "--delay", "80", "Up", "Return"], check=True)
        world.wait_page(PAGE, after=after)
        first = world.wait_until(lambda: [r for r in world.reports("resposta")
                                          if r["acao"] == "estado inicial" and r["quando"] > after], what="reloaded")
        state = json.loads(first[-1]["r"])
        self.assertEqual((state["notificacao"], state["geolocation"]), ("default", "prompt"))
        self.assertEqual(read_permission_file(), {world.FOREIGN: {"camera": "permitido"}})
        answer = self.ask("notificacao")
        question.answer(self.program, question.REFUSE)
        self.assertEqual(answer(), "denied")

    def test_a_frame_of_another_site_is_refused_without_a_question(self):
        # The frame is given geolocation by the page, which the engine would then let it ask
        # for in the page's name; camera and microphone need a device the world has not.
        self.open_page("?quadro=%s&allow=%s" % (FOREIGN_FRAME, "geolocation;camera;microphone"))
        host = "www.exemplo.com.br"
        world.wait_page(PAGE, host=host)
        for action in ("localizacao", "notificacao", "area"):
            with self.subTest(action):
                result = self.ask(action, host=host, left=FRAME_LEFT, top=FRAME_TOP)()
                self.assertIn(result, ("recusada", "denied", "NotAllowedError"))
                question.assert_none(self, self.program, settle=0.5)
        # The page's own request of what its frame of another site may use is refused
        # too (the engine does not say which frame asked); a kind the frame was not given
        # is still asked.
        self.assertEqual(self.ask("localizacao")(), "recusada")
        question.assert_none(self, self.program, settle=0.5)
        answer = self.ask("notificacao")
        question.answer(self.program, question.ALLOW)
        self.assertEqual(answer(), "granted")

    def test_pointer_lock_and_a_print_window_are_refused_without_a_question(self):
        self.open_page()
        self.assertEqual(self.ask("ponteiro")(), "recusada")
        question.assert_none(self, self.program, settle=0.5)

        # The print window's document (an opaque origin of its own, served from memory)
        # asks for a location and the clipboard on a click, and tells the service. The
        # engine refuses these for such an origin before the program hears of them; the
        # window has no say of its own either.
        document = ('<button style="position:absolute;left:0;top:0;width:400px;height:300px">pedir</button>'
                    '<script>const eco = (tipo, valor) => { new Image().src = %s + "/eco?" + '
                    'new URLSearchParams({tipo, valor}); };'
                    'document.querySelector("button").onclick = () => {'
                    ' navigator.geolocation.getCurrentPosition(() => eco("localizacao", "posicao"),'
                    ' (e) => eco("localizacao", String(e.code)));'
                    ' navigator.clipboard.readText().then(() => eco("area", "concedida"), (e) => eco("area", e.name));'
                    ' eco("notificacoes", typeof Notification);'
                    ' if (typeof Notification !== "undefined") Notification.requestPermission(); };'
                    '</script>') % json.dumps(world.SERVICE)
        world.stop_programs()
        world.serve_page("/entrar", '<script src="/static/relatorio.js"></script>'
                         '<script src="/static/bridge_chamar.js"></script><script>'
                         "chamar('imprimir', 'imprimir', {html: %s, nome: 'permissoes'});</script>"
                         % json.dumps(document).replace("</", "<\\/"))
        self.program = self.start(env=accessible.READABLE)
        printing = self.program.window("permissoes")
        dialog = print_dialog_of(printing, 30)
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        world.wait_painted(printing)
        world.activate(printing)

        def clicked():
            # The first click may only bring the window forward.
            world.click(printing, 200, 150)
            return world.requests("/eco")
        world.wait_until(clicked, what="the print document's answers", interval=2)

        def echoed(kind):
            return world.wait_until(lambda: [r["query"] for r in world.requests("/eco") if "tipo=" + kind in r["query"]],
                                    what="the print document's " + kind)[0]
        self.assertIn("valor=1", echoed("localizacao"), world.requests("/eco"))  # PERMISSION_DENIED
        self.assertIn("valor=NotAllowedError", echoed("area"), world.requests("/eco"))
        # Such a document asking for notifications once took the whole program down.
        self.assertIn("valor=undefined", echoed("notificacoes"), world.requests("/eco"))
        question.assert_none(self, self.program, settle=0.5)
        self.assertTrue(self.program.running(), "the program ended")
        self.assertIsNone(read_permission_file())


class Microphone:
    """A sound server of the world's own with one silent source, which the engine takes for
    a microphone. The world has no camera of any kind."""

    def __init__(self):
        self.log = open(os.path.join(world.world_dir(), "logs", "pulseaudio.log"), "w")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "-L", "module-native-protocol-unix auth-anonymous=1",
             "-L", "module-null-source source_name=microfone_de_teste"], stdout=self.log, stderr=self.log)
        world.wait_until(lambda: "microfone_de_teste" in subprocess.run(
            ["pactl", "list", "short", "sources"], capture_output=True, text=True).stdout, 15, "the sound server")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


class MicrophoneTest(PermissionPage):
    def setUp(self):
        super().setUp()
        microphone = Microphone()
        self.addCleanup(microphone.close)

    def test_the_microphone_is_asked_for_given_and_kept(self):
        self.open_page()
        answer = self.ask("microfone")
        _, shown = question.wait(self.program)
        self.assertTrue(shown["text"].startswith("www.quillora.com.br quer usar seu microfone."), shown["text"])
        question.press(self.program, question.ALLOW)
        self.assertEqual(answer(), "concedida")
        self.assertEqual(read_permission_file(), {ORIGIN: {"microfone": "permitido"}})
        self.assertEqual(self.ask("microfone")(), "concedida")
        question.assert_none(self, self.program, settle=0.5)
        self.assertEqual(self.state()["microphone"], "granted")

    def test_a_frame_of_another_site_given_the_microphone_is_refused_without_a_question(self):
        self.open_page("?quadro=%s&allow=%s" % (FOREIGN_FRAME, "microphone"))
        host = "www.exemplo.com.br"
        world.wait_page(PAGE, host=host)
        self.assertEqual(self.ask("microfone", host=host, left=FRAME_LEFT, top=FRAME_TOP)(), "NotAllowedError")
        question.assert_none(self, self.program, settle=0.5)
        self.assertIsNone(read_permission_file())


if __name__ == "__main__":
    unittest.main()
