"""The command bridge of Quillora.exe under wine. A page's document runs the scripts the
shell added to its view (in node, page_document.py); its call goes out through
window.chrome.webview.postMessage, reaches the shell as the runtime delivers a web
message (on the view for the top frame, on the frame for an iframe, with the runtime's
Source of the sending document), and the shell's answer, posted back with
PostWebMessageAsJson to that document alone, settles the page's promise. `imprimir`
opens a print window that asks for the print dialog once its document has loaded."""

import base64
import json
import os
import re
import unittest

import wine_world
from page_document import PageDocument
from wine_world import WineTestCase, wait_until, world

SERVICE = world.SERVICE
PAGE = SERVICE + "/amostra"
DOCUMENT = "<!doctype html><title>Relatório</title><p>Relatório de vendas</p>"
ARGUMENTS = {"html": DOCUMENT, "nome": "Relatorio.pdf"}
NOT_ALLOWED = "comando imprimir não permitido nesta página"


class BridgeTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()
        # The main window moves on to the service, as the opening screen would take it.
        self.program.send("navigation", view=self.main, Uri=PAGE)
        self.channel.wait_call("NavigationCompleted", uri=PAGE)
        self.documents = []

    def tearDown(self):
        for document in self.documents:
            document.close()
        super().tearDown()

    def document(self, view, channel=True, top=True):
        scripts = [r["script"] for r in self.channel.calls("AddScriptToExecuteOnDocumentCreated", view=view)]
        self.assertTrue(scripts, "the view was given no scripts")
        document = PageDocument(scripts, channel=channel, top=top)
        self.documents.append(document)
        return document

    def call(self, document, view, source, command="imprimir", args=ARGUMENTS, frame=0):
        """The page's invoke, carried as the runtime would; returns (ok, value) as the
        page's promise settled, and the frame the answer was posted to."""
        posted = document.invoke(command, args)
        self.assertIn("posted", posted, "the page side posted nothing")
        mark = self.channel.mark()
        delivered = self.program.send("message", view=view, frame=frame, Source=source,
                                      json=json.dumps(posted["posted"]))
        self.assertTrue(delivered["delivered"], "no handler took the message")
        answer = wait_until(lambda: self.channel.since(mark, "PostWebMessageAsJson"), 10, "the shell's answer")
        self.assertEqual(len(answer), 1, answer)
        self.assertEqual((answer[0]["view"], answer[0]["frame"]), (view, frame), "answered elsewhere")
        document.send({"deliver": json.loads(answer[0]["message"])})
        settled = document.read()
        self.assertEqual(settled.get("settled"), document.tags)
        return settled["ok"], settled["value"]

    def open_print_window(self, document=None):
        before = {v["view"] for v in self.program.send("views")}
        self.assertEqual(self.call(document or self.document(self.main), self.main, PAGE), (True, None))
        return wait_until(lambda: next((v for v in self.program.send("views")
                                        if v["view"] not in before and not v["closed"]), None),
                          20, "the print window's view")

    def test_imprimir_opens_a_print_window_that_asks_for_the_dialog_once_loaded(self):
        settings = self.program.view(world.MAIN_TITLE)["settings"]
        self.assertIs(settings["IsWebMessageEnabled"], True)
        self.assertIs(settings["AreHostObjectsAllowed"], False)
        view = self.open_print_window()
        window = self.program.window("Relatorio")
        geometry = world.geometry(window)
        self.assertEqual((geometry["width"], geometry["height"]), (860, 1000))

        navigate = self.channel.wait_call("Navigate", view=view["view"])[0]
        match = re.fullmatch(r"quillora://(impressao-\d+)/documento", navigate["uri"])
        self.assertIsNotNone(match, navigate["uri"])
        shown = self.channel.wait_call("ShowPrintUI", view=view["view"])[0]
        self.assertIs(shown["loaded"], True)
        self.assertEqual(shown["source"], navigate["uri"])
        # The document came from the shell, to this view, as the page gave it.
        served = [r for r in self.channel.calls("WebResourceResponse", view=view["view"])
                  if r["uri"] == navigate["uri"]]
        self.assertEqual(len(served), 1)
        response = served[0]["answer"]["response"]
        self.assertEqual(response["status"], 200)
        self.assertEqual(base64.b64decode(response["body_base64"]).decode("utf-8"), DOCUMENT)
        # The main window's view may not read the print window's document.
        other = self.program.send("resource", view=self.main, Uri=navigate["uri"], Method="GET",
                                  ResourceContext=1)
        if other.get("response"):
            self.assertNotEqual(other["response"]["status"], 200)

        folder = wine_world.world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, "print-window.png"), window)
        self.assertEqual(len(self.channel.calls("ShowPrintUI", view=view["view"])), 1)
        world.close_window(window)
        wait_until(lambda: not world.window_exists(window), 10, "the print window to close")
        self.assertTrue(self.program.running())
        self.close_and_check(self.program, self.window)

    def test_the_caller_is_the_runtimes_source_and_the_refusals_name_the_command(self):
        printing = self.open_print_window()
        print_document = self.channel.wait_call("Navigate", view=printing["view"])[0]["uri"]
        top = self.document(self.main)
        cases = [  # (name, view, Source, command, the page's rejection)
            ("another_site", self.main, "https://www.exemplo.com.br/pagina", "imprimir", NOT_ALLOWED),
            ("look_alike_host", self.main, "https://www.quillora.com.br.exemplo.com/", "imprimir", NOT_ALLOWED),
            ("an_opaque_document", self.main, "data:text/html,<p>x</p>", "imprimir", NOT_ALLOWED),
            ("no_source", self.main, "", "imprimir", "comando imprimir recusado: a chamada não tem origem"),
            ("unknown_command", self.main, PAGE, "apagar", "comando apagar desconhecido"),
            ("print_window", printing["view"], print_document, "imprimir", NOT_ALLOWED),
        ]
        opened = len(self.program.send("views"))
        for name, view, source, command, rejection in cases:
            with self.subTest(name):
                document = top if view == self.main else self.document(view)
                self.assertEqual(self.call(document, view, source, command), (False, rejection))
        self.assertEqual(len(self.program.send("views")), opened, "a refused call opened a window")
        self.close_all_and_check(self.program)

    def test_frames_call_through_their_own_channel_and_are_answered_alone(self):
        frame = self.program.send("frame_created", view=self.main, Name="quadro")
        self.assertIn("WebMessageReceived", frame["handlers"])
        nested = self.program.send("frame_created", view=self.main, parent=frame["frame"], Name="interno")
        self.assertIn("WebMessageReceived", nested["handlers"], "a frame inside a frame was not followed")
        document = self.document(self.main, top=False)
        rows = [  # (name, frame, Source, the page's answer)
            ("service_frame_prints", frame["frame"], SERVICE + "/quadro", (True, None)),
            ("foreign_frame_refused", frame["frame"], "https://www.exemplo.com.br/anuncio", (False, NOT_ALLOWED)),
            ("nested_foreign_frame_refused", nested["frame"], "https://anuncios.exemplo.net/", (False, NOT_ALLOWED)),
        ]
        for name, frame_id, source, expected in rows:
            with self.subTest(name):
                self.assertEqual(self.call(document, self.main, source, frame=frame_id), expected)
        # A frame that has gone takes nothing more of the shell's.
        self.program.send("frame_destroyed", view=self.main, frame=frame["frame"])
        self.assertFalse([r for r in self.channel.calls("PostWebMessageAsJson") if r.get("destroyed")])
        self.close_all_and_check(self.program)

    def test_what_is_no_call_gets_no_answer_and_the_scheme_serves_none(self):
        # A document without the runtime's channel fails in the program's words.
        alone = self.document(self.main, channel=False)
        self.assertEqual(alone.invoke("imprimir", ARGUMENTS),
                         {"settled": alone.tags, "ok": False,
                          "value": "comando imprimir: esta página não tem canal com o Quillora"})
        mark = self.channel.mark()
        for message in ('{"ola": 1}', '"texto"', '{"call": -1, "command": "imprimir"}', '{"call": "1"}'):
            with self.subTest(message=message):
                self.program.send("message", view=self.main, Source=PAGE, json=message)
        self.assertEqual(self.channel.since(mark, "PostWebMessageAsJson"), [], "a page's own message was answered")
        # The bridge's old address takes no call: its request reaches no handler of the shell's.
        before = len(self.program.send("views"))
        answer = self.program.send("resource", view=self.main, Uri="quillora-ipc://localhost/imprimir",
                                   Method="POST", headers={"Origin": SERVICE, "Content-Type": "application/json"},
                                   body=json.dumps(ARGUMENTS), ResourceContext=8)
        self.assertEqual(answer, {"no_filter": True})
        self.assertEqual(len(self.program.send("views")), before)
        self.close_all_and_check(self.program)

    def test_twenty_print_windows_then_the_refusal(self):
        document = self.document(self.main)
        for _ in range(20):
            self.open_print_window(document)
        self.assertEqual(self.call(document, self.main, PAGE),
                         (False, "comando imprimir recusado: há janelas de impressão demais abertas"))
        self.assertEqual(len([v for v in self.program.send("views") if not v["closed"]]), 21)
        self.close_all_and_check(self.program)


if __name__ == "__main__":
    unittest.main()
