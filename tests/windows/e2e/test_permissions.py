"""Permission requests of Quillora.exe under wine: the stand-in raises PermissionRequested as
the runtime does for a page or one of its frames, and the test reads back what the shell set
once its deferral was completed. A page of the service is asked the program's question (a task
dialog, answered here with the keyboard); the answer is kept in the web data folder's
permissoes.json and given again without a question, also after a restart. Everything else is
refused at once; closing the question is a no for the requests that waited, and nothing is
kept. The runtime keeps no answer of its own (SavesInProfile is FALSE on every request)."""

import json
import os
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from wine_world import FIRST_ADDRESS, WineTestCase, user_folder, wait_until, world

SERVICE = world.SERVICE
PAGE = SERVICE + "/amostra"
FOREIGN = world.FOREIGN

# COREWEBVIEW2_PERMISSION_KIND_*
UNKNOWN, MICROPHONE, CAMERA, GEOLOCATION, NOTIFICATIONS, OTHER_SENSORS, CLIPBOARD_READ = range(7)
AUTOMATIC_DOWNLOADS, FILE_READ_WRITE, AUTOPLAY, LOCAL_FONTS, MIDI_SYSEX, WINDOW_MANAGEMENT = range(7, 13)
PERSISTENT_STORAGE = 13
NEVER_ASKED = [UNKNOWN, OTHER_SENSORS, AUTOMATIC_DOWNLOADS, FILE_READ_WRITE, AUTOPLAY, LOCAL_FONTS, MIDI_SYSEX,
               WINDOW_MANAGEMENT, PERSISTENT_STORAGE]
# COREWEBVIEW2_PERMISSION_STATE_*
DEFAULT, ALLOW, DENY = 0, 1, 2

# What the question says each kind would do, and its name in the file.
WISHES = {
    NOTIFICATIONS: ("mostrar notificações", "notificacoes"),
    CAMERA: ("usar sua câmera", "camera"),
    MICROPHONE: ("usar seu microfone", "microfone"),
    GEOLOCATION: ("saber sua localização", "localizacao"),
    CLIPBOARD_READ: ("ver o que você copiou (a área de transferência)", "area-de-transferencia"),
}
KEPT_NOTE = ("\n\nA resposta fica guardada. Para mudá-la, clique na página com o botão direito e escolha "
             "“Redefinir permissões do site”.")
ALLOW_BUTTON, REFUSE_BUTTON = 1001, 1002
# The focus starts on "Não permitir": Return refuses, Tab then Return allows.
ALLOW_KEYS, REFUSE_KEYS = ("Tab", "Return"), ("Return",)
SETTLE = 1.0
AT_ONCE = 5.0


def question_text(host, kind):
    return "%s quer %s.%s" % (host, WISHES[kind][0], KEPT_NOTE)


def permission_file():
    """The kept answers: in the web data folder, the runtime's user data folder."""
    return user_folder("AppData", "Local", world.APP_ID, "WebView2", "permissoes.json")


def read_permission_file():
    try:
        with open(permission_file(), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def write_permission_file(text):
    os.makedirs(os.path.dirname(permission_file()), exist_ok=True)
    with open(permission_file(), "w", encoding="utf-8") as f:
        f.write(text)


class PermissionTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.pool = ThreadPoolExecutor(4)
        self.addCleanup(self.pool.shutdown, cancel_futures=True)

    def open(self, page=PAGE):
        self.start_at_opening_screen()
        if page:
            self.go(page)

    def go(self, page):
        """The main window's page moves on, as its links would take it."""
        answer = self.program.send("navigation", view=self.main, Uri=page)
        self.assertFalse(answer.get("Cancel", False), "the shell refused " + page)
        wait_until(lambda: self.program.view(world.MAIN_TITLE)["source"] == page, 10, "the page at " + page)

    def raise_request(self, kind, uri=PAGE, view=None, timeout=world.DEFAULT_TIMEOUT):
        """The runtime's PermissionRequested for a request of `uri` (the asking frame);
        returns a future of what the shell set, read once its deferral is completed."""
        return self.pool.submit(self.program.send, "permission", view=view or self.main, Uri=uri,
                                PermissionKind=kind, IsUserInitiated=True, timeout=timeout)

    def settled(self, future, state, deferrals=1):
        """The shell's answer: the state, no answer for the runtime to keep, and the one
        deferral taken completed (the stand-in answers only once every deferral is)."""
        answer = future.result(world.DEFAULT_TIMEOUT)
        self.assertEqual(answer["State"], state, answer)
        self.assertIs(answer["SavesInProfile"], False, answer)
        # Handled counts only in a frame's own handlers, which the shell leaves to the view's.
        self.assertIs(answer["Handled"], False, answer)
        self.assertEqual(answer["deferrals_taken"], deferrals, answer)
        self.assertEqual(self.program.send("live")["faults"], [])
        return answer

    def answered_at_once(self, kind, state, uri=PAGE, view=None, deferrals=1):
        """A request answered without a question: the question would hold the answer."""
        return self.settled(self.raise_request(kind, uri, view, timeout=AT_ONCE), state, deferrals)

    def questions(self):
        """The program's task dialogs on screen, as Win32 has them."""
        return [w for w in self.program.send("windows") if w["class"] == "#32770"]

    def question_window(self):
        """The question's X window (titled "Quillora", as the main window is)."""
        return wait_until(lambda: next((w for w in world.find_windows(world.MAIN_TITLE)
                                        if w != self.window and world.window_pid(w) == self.program.pid), None),
                          what="the question's window")

    def wait_question(self, text):
        """Waits for the one question; checks what it shows and where the focus starts."""
        [shown] = wait_until(lambda: self.questions() or None, what="the permission question")
        self.assertEqual(shown["title"], "Quillora")
        self.assertFalse(shown["owner"], "the question belongs to a window")
        statics = [c["text"] for c in shown["controls"] if c["class"] == "Static" and c["text"]]
        self.assertEqual(statics, [text])
        buttons = [(c["id"], c["text"], c["default"]) for c in shown["controls"] if c["class"] == "Button"]
        self.assertEqual(buttons, [(ALLOW_BUTTON, "Permitir", False), (REFUSE_BUTTON, "Não permitir", True)])
        self.assertEqual(shown["focus"], REFUSE_BUTTON)
        window = self.question_window()
        self.assertIsNone(world.transient_for(window))
        return window

    def answer_question(self, keys):
        """Answers the open question with keys, or its close box when keys is None."""
        window = self.question_window()
        if keys is None:
            world.close_window(window)
        else:
            world.press_keys(window, *keys)
        world.wait_window_gone(window)

    def assert_no_question(self, settle=SETTLE):
        deadline = time.monotonic() + settle
        while True:
            self.assertEqual(self.questions(), [], "a permission question is shown")
            if time.monotonic() > deadline:
                return
            time.sleep(0.2)


class AskedTest(PermissionTest):
    def test_a_service_page_asks_and_the_answer_is_kept_across_a_restart(self):
        self.open()
        rows = [  # (kind, the asking frame, keys, state, kept)
            (NOTIFICATIONS, PAGE, ALLOW_KEYS, ALLOW, "permitido"),
            (CAMERA, PAGE, REFUSE_KEYS, DENY, "negado"),
            (MICROPHONE, SERVICE + "/quadro", ALLOW_KEYS, ALLOW, "permitido"),  # a frame of the page's own origin
            (GEOLOCATION, PAGE, REFUSE_KEYS, DENY, "negado"),
            (CLIPBOARD_READ, SERVICE + "/", ALLOW_KEYS, ALLOW, "permitido"),
        ]
        kept = {}
        for kind, uri, keys, state, word in rows:
            with self.subTest(kind=kind):
                asked = self.raise_request(kind, uri)
                question = self.wait_question(question_text("www.quillora.com.br", kind))
                folder = world.artifacts_dir(self.id())
                if folder:
                    world.screenshot(os.path.join(folder, "question-%d.png" % kind), question)
                # The page waits for its answer; the program does not.
                self.assertFalse(asked.done())
                moved = self.program.send("navigation", view=self.main, Uri=FOREIGN + "/video", frame=True)
                self.assertFalse(moved.get("Cancel", False))
                self.answer_question(keys)
                self.settled(asked, state)
                kept[WISHES[kind][1]] = word
                self.assertEqual(read_permission_file(), {SERVICE: kept})
                # The next request of that kind gets the kept answer without a question.
                self.answered_at_once(kind, state, uri)
                self.assert_no_question(0)

        self.close_and_check(self.program, self.window)
        self.open()
        for kind, uri, _, state, _ in rows:
            with self.subTest(kind=kind, after="a restart"):
                self.answered_at_once(kind, state, uri)
        self.assert_no_question()
        self.assertEqual(read_permission_file(), {SERVICE: kept})
        self.close_and_check(self.program, self.window)

    def test_closing_the_question_is_a_no_for_the_requests_that_waited_and_nothing_is_kept(self):
        # Escape is left out: under wine it does not end a task dialog without a cancel
        # button, though Windows ends it as the close box does.
        self.open()
        # Two requests at once: one question, one answer for both.
        waiting = [self.raise_request(GEOLOCATION), self.raise_request(GEOLOCATION, SERVICE + "/quadro")]
        self.wait_question(question_text("www.quillora.com.br", GEOLOCATION))
        time.sleep(SETTLE)
        self.assertEqual(len(self.questions()), 1)
        self.assertFalse(any(f.done() for f in waiting))
        self.answer_question(None)
        for future in waiting:
            self.settled(future, DENY)
        self.assertIsNone(read_permission_file())
        # Asked again, since nothing was kept.
        asked = self.raise_request(GEOLOCATION)
        self.wait_question(question_text("www.quillora.com.br", GEOLOCATION))
        self.answer_question(ALLOW_KEYS)
        self.settled(asked, ALLOW)
        self.assertEqual(read_permission_file(), {SERVICE: {"localizacao": "permitido"}})
        self.close_and_check(self.program, self.window)

    def test_answers_kept_by_an_earlier_run_and_a_damaged_file(self):
        kept = {SERVICE: {"notificacoes": "permitido", "localizacao": "negado", "camera": "permitido"},
                FOREIGN: {"camera": "permitido", "microfone": "permitido"}}
        write_permission_file(json.dumps(kept))
        self.open()
        rows = [  # (kind, asking frame, state)
            (NOTIFICATIONS, PAGE, ALLOW),
            (GEOLOCATION, PAGE, DENY),
            (CAMERA, SERVICE + "/quadro", ALLOW),
            # Another site's kept yes does not let its frame in.
            (CAMERA, FOREIGN + "/quadro", DENY),
            (MICROPHONE, FOREIGN + "/quadro", DENY),
        ]
        for kind, uri, state in rows:
            with self.subTest(kind=kind, uri=uri):
                self.answered_at_once(kind, state, uri)
        self.assert_no_question()
        # What was not kept is asked; the answer joins the others.
        asked = self.raise_request(MICROPHONE)
        self.wait_question(question_text("www.quillora.com.br", MICROPHONE))
        self.answer_question(REFUSE_KEYS)
        self.settled(asked, DENY)
        kept[SERVICE]["microfone"] = "negado"
        self.assertEqual(read_permission_file(), kept)
        self.close_and_check(self.program, self.window)

        for name, text in (("not JSON", '{"%s": {"notificacoes": "perm' % SERVICE),
                           ("wrong types", json.dumps({SERVICE: ["permitido"]}))):
            with self.subTest(name):
                write_permission_file(text)
                self.open()
                asked = self.raise_request(NOTIFICATIONS)
                self.wait_question(question_text("www.quillora.com.br", NOTIFICATIONS))
                self.answer_question(ALLOW_KEYS)
                self.settled(asked, ALLOW)
                self.assertEqual(read_permission_file(), {SERVICE: {"notificacoes": "permitido"}})
                self.close_and_check(self.program, self.window)

    def test_a_request_whose_view_goes_while_asked_gets_a_no(self):
        self.open()
        asked = self.raise_request(NOTIFICATIONS)
        self.wait_question(question_text("www.quillora.com.br", NOTIFICATIONS))
        # The runtime's browser process ends: its view goes, a new one takes its place.
        self.program.send("process_failed", view=self.main, ProcessFailedKind=0)
        self.settled(asked, DENY)
        self.main = wait_until(lambda: next((v["view"] for v in self.program.send("views")
                                             if v["view"] != self.main and not v["closed"]
                                             and v["title"] == world.MAIN_TITLE), None), 15, "the new view")
        self.go(PAGE)
        # The question stays, and its answer is kept for the new view's page.
        self.assertEqual(len(self.questions()), 1)
        self.answer_question(ALLOW_KEYS)
        self.assertEqual(read_permission_file(), {SERVICE: {"notificacoes": "permitido"}})
        self.answered_at_once(NOTIFICATIONS, ALLOW)

        # The program ends with a question up: nothing of the runtime's is left held.
        self.raise_request(GEOLOCATION)
        self.wait_question(question_text("www.quillora.com.br", GEOLOCATION))
        self.close_and_check(self.program, self.window)
        self.assertEqual(read_permission_file(), {SERVICE: {"notificacoes": "permitido"}})

    def test_the_service_s_other_host_is_asked_in_its_own_name(self):
        self.open("https://quillora.com.br/amostra")
        asked = self.raise_request(NOTIFICATIONS, "https://quillora.com.br/amostra")
        self.wait_question(question_text("quillora.com.br", NOTIFICATIONS))
        self.answer_question(ALLOW_KEYS)
        self.settled(asked, ALLOW)
        self.assertEqual(read_permission_file(), {"https://quillora.com.br": {"notificacoes": "permitido"}})
        # Its yes is not the other host's.
        self.go(PAGE)
        asked = self.raise_request(NOTIFICATIONS)
        self.wait_question(question_text("www.quillora.com.br", NOTIFICATIONS))
        self.answer_question(REFUSE_KEYS)
        self.settled(asked, DENY)
        self.close_and_check(self.program, self.window)


class RefusedTest(PermissionTest):
    def test_what_is_refused_without_a_question(self):
        self.open(page=None)
        rows = [  # (what, the page, the asking frame, kinds)
            ("never asked for", PAGE, PAGE, NEVER_ASKED),
            ("a frame of another site", PAGE, FOREIGN + "/quadro", list(WISHES)),
            ("a frame of the service's other host", PAGE, "https://quillora.com.br/quadro", list(WISHES)),
            ("a frame of the service over http", PAGE, "http://www.quillora.com.br/quadro", list(WISHES)),
            ("a frame on another port", PAGE, SERVICE + ":8443/quadro", [NOTIFICATIONS, GEOLOCATION]),
            ("no asking frame named", PAGE, "", [NOTIFICATIONS, CAMERA]),
            ("a service page on another port", SERVICE + ":8443/amostra", SERVICE + ":8443/amostra",
             list(WISHES)),
            ("the program's own page", FIRST_ADDRESS, FIRST_ADDRESS, list(WISHES)),
            ("a blank page", "about:blank", "about:blank", [NOTIFICATIONS, GEOLOCATION]),
        ]
        for what, page, uri, kinds in rows:
            if self.program.view(world.MAIN_TITLE)["source"] != page:
                self.go(page)
            for kind in kinds:
                with self.subTest(what, kind=kind):
                    self.answered_at_once(kind, DENY, uri)
        self.assert_no_question()
        self.assertIsNone(read_permission_file())
        self.close_and_check(self.program, self.window)

    def test_a_print_window_has_no_say(self):
        self.open()
        before = {v["view"] for v in self.program.send("views")}
        answer = self.call_by_message(self.main, SERVICE + "/amostra", "imprimir",
                                      {"html": "<p>Relatório</p>", "nome": "Relatorio"})
        self.assertIs(answer["ok"], True, answer)
        printing = wait_until(lambda: next((v for v in self.program.send("views")
                                            if v["view"] not in before and not v["closed"]), None),
                              20, "the print window's view")
        document = self.channel.wait_call("NavigationCompleted", view=printing["view"])[0]["uri"]
        for kind in list(WISHES) + [OTHER_SENSORS]:
            with self.subTest(kind=kind):
                # Refused before any deferral: the window has no hooks to wait for.
                self.answered_at_once(kind, DENY, document, view=printing["view"], deferrals=0)
        self.assert_no_question()
        self.assertIsNone(read_permission_file())
        self.close_all_and_check(self.program)


if __name__ == "__main__":
    unittest.main()
