"""A service page's notifications, once the user let it show them, reach the desktop's
notification service (a stand-in on the world's session bus, notification_service.py) with
the program's name and icon; a click on one brings the main window forward and reaches the
page; closing the program withdraws what it still shows; with no service on the bus the page
goes on as if nothing had been shown."""

import json
import time
import unittest

import accessible
import notification_stand_in
import permission_question
import world

# The sign-in page's place, where the program opens. A click asks for notifications (the
# engine wants the user's gesture for that); once they are granted the page shows NOTES,
# each reporting what happens to it, and closes those marked to be closed.
PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Avisos</title>
<script src="/static/relatorio.js"></script></head>
<body style="min-height: 100vh; margin: 0">
<h1>Avisos</h1>
<script>
const NOTES = %s;
relatar("pronta", {estado: Notification.permission});
let clicks = 0;
document.body.addEventListener("click", async () => {
  clicks += 1;
  if (clicks > 1) { relatar("viva", {cliques: clicks}); return; }
  const estado = await Notification.requestPermission();
  relatar("permissao", {estado});
  if (estado !== "granted") return;
  for (const note of NOTES) {
    const shown = new Notification(note.title, {body: note.body, tag: note.title});
    shown.onshow = () => relatar("mostrada", {titulo: note.title});
    shown.onclick = () => relatar("clicada", {titulo: note.title});
    shown.onclose = () => relatar("fechada", {titulo: note.title});
    shown.onerror = () => relatar("falhou", {titulo: note.title});
    if (note.close) setTimeout(() => shown.close(), 300);
  }
  relatar("seguiu", {});
});
</script>
</body></html>
"""


class NotificationsTest(world.WorldTestCase):
    def stand_in(self, capabilities=()):
        service = notification_stand_in.StandIn(capabilities)
        self.addCleanup(service.stop)
        return service

    def open_page(self, notes):
        world.serve_page("/entrar", PAGE % json.dumps(notes))
        program = self.start(env=accessible.READABLE)
        window = program.window()
        world.wait_report("pronta")
        return program, window

    def grant(self, program, window):
        """Asks through a click on the page and lets it show notifications, as a user."""
        since = time.time() - 1
        world.click(window, 400, 300)
        permission_question.answer(program, permission_question.ALLOW)
        self.assertEqual(world.wait_report("permissao", after=since)["estado"], "granted")

    def test_a_shown_notification_carries_its_text_and_the_programs_name_and_icon(self):
        service = self.stand_in()
        program, window = self.open_page([{"title": "Novo documento", "body": "O relatório de março chegou."}])
        self.grant(program, window)
        world.wait_report("mostrada", titulo="Novo documento")
        [shown] = service.calls("Notify")
        self.assertEqual(shown["summary"], "Novo documento")
        self.assertEqual(shown["body"], "O relatório de março chegou.")
        self.assertEqual(shown["app_name"], "Quillora")
        self.assertEqual(shown["app_icon"], world.APP_ID)
        self.assertEqual(shown["hints"].get("desktop-entry"), world.APP_ID)
        self.assertIn("default", shown["actions"][::2])
        self.assertEqual(shown["sender_pid"], program.pid)

    def test_after_a_restart_the_page_shows_them_without_a_question(self):
        service = self.stand_in()
        program, window = self.open_page([{"title": "Primeira", "body": "antes"}])
        self.grant(program, window)
        service.wait_calls("Notify", program=program)
        world.close_window(window)
        self.assertEqual(program.wait_exit(), 0)

        world.reset_service()
        program, window = self.open_page([{"title": "Segunda", "body": "depois"}])
        self.assertEqual(world.wait_report("pronta")["estado"], "granted")
        world.click(window, 400, 300)
        self.assertEqual(world.wait_report("permissao")["estado"], "granted")
        self.assertEqual([c["summary"] for c in service.wait_calls("Notify", 2, program=program)], ["Primeira", "Segunda"])
        permission_question.assert_none(self, program, settle=0.5)

    def test_the_pages_text_is_plain_text_also_where_the_server_reads_markup(self):
        body = 'Fatura <b>paga</b> & "arquivada" <a href="https://www.exemplo.com.br/">aqui</a>'
        rows = [
            ("a server that reads markup", ["actions", "body", "body-markup"],
             "Fatura &lt;b&gt;paga&lt;/b&gt; &amp; &quot;arquivada&quot; "
             "&lt;a href=&quot;https://www.exemplo.com.br/&quot;&gt;aqui&lt;/a&gt;"),
            ("a server of plain text", ["actions", "body"], body),
        ]
        for name, capabilities, expected in rows:
            with self.subTest(name):
                world.stop_programs()
                world.clear_program_state()
                world.reset_service()
                service = self.stand_in(capabilities)
                program, window = self.open_page([{"title": "Fatura", "body": body}])
                self.grant(program, window)
                [shown] = service.wait_calls("Notify", program=program)
                self.assertEqual(shown["body"], expected)
                self.assertEqual(shown["summary"], "Fatura")
                world.stop_programs()
                service.stop()

    def test_a_click_on_it_brings_the_minimised_window_forward_and_reaches_the_page(self):
        service = self.stand_in()
        program, window = self.open_page([{"title": "Mensagem nova", "body": "Ana respondeu."}])
        self.grant(program, window)
        [shown] = service.wait_calls("Notify", program=program)
        world.minimize(window)
        world.wait_until(lambda: "HIDDEN" in world.wm_state(window), 10, "the main window to be minimised")
        self.assertNotEqual(world.active_window(), window)

        since = time.time() - 1
        service.click(shown["id"])
        world.wait_until(lambda: "HIDDEN" not in world.wm_state(window) and world.active_window() == window, 10,
                         "the main window to come forward, focused")
        world.wait_report("clicada", after=since, titulo="Mensagem nova")

    def test_closing_the_program_withdraws_what_it_still_shows(self):
        service = self.stand_in()
        program, window = self.open_page([{"title": "Fica", "body": "ainda mostrada"},
                                          {"title": "Sai", "body": "fechada pela página", "close": True}])
        self.grant(program, window)
        by_title = {c["summary"]: c["id"] for c in service.wait_calls("Notify", 2, program=program)}
        self.assertEqual([c["id"] for c in service.wait_calls("CloseNotification")], [by_title["Sai"]])

        world.close_window(window)
        self.assertEqual(program.wait_exit(), 0)
        closed = service.wait_calls("CloseNotification", 2, timeout=10)
        self.assertEqual(sorted(c["id"] for c in closed), sorted(by_title.values()))

    def test_the_sample_pages_card_asks_and_shows_one(self):
        service = self.stand_in()
        world.scenario("/entrar", status=302, headers={"Location": "/amostra#avisos"})
        program = self.start(env=accessible.READABLE)
        window = program.window()
        world.wait_page("/amostra")
        # The card is the page's last: scrolled to, it sits at the bottom, its button above its note.
        world.click(window, 440, world.geometry(window)["height"] - 125)
        permission_question.answer(program, permission_question.ALLOW)
        [shown] = service.wait_calls("Notify", program=program)
        self.assertEqual((shown["summary"], shown["body"]),
                         ("Documento novo", "O relatório mensal de março está pronto para baixar."))

    def test_a_service_slow_to_give_its_first_answer_still_shows_them(self):
        # As one the bus starts on demand: the program's own first question wakes it,
        # long before a page's first notification.
        service = self.stand_in(["--first-answer-late"])
        program, window = self.open_page([{"title": "Acordou", "body": "o serviço veio a tempo"}])
        self.grant(program, window)
        [shown] = service.wait_calls("Notify", program=program)
        self.assertEqual(shown["summary"], "Acordou")
        self.assertEqual(len(service.calls("GetCapabilities")), 2, "the program's and the engine's")

    def test_without_a_notification_service_the_page_goes_on(self):
        program, window = self.open_page([{"title": "Ninguém ouve", "body": "sem serviço"}])
        self.grant(program, window)
        world.wait_report("seguiu")
        since = time.time() - 1
        world.click(window, 400, 300)
        world.wait_report("viva", after=since)
        self.assertFalse(world.reports("mostrada"))
        world.close_window(window)
        self.assertEqual(program.wait_exit(), 0)
        said = [line for line in program.stderr().splitlines() if "notification" in line.lower()]
        self.assertLessEqual(len(said), 1, said)


if __name__ == "__main__":
    unittest.main()
