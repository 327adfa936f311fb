"""The command bridge of Quillora.exe under wine: calls arrive as the runtime delivers a
page's fetch (WebResourceRequested, with the Origin the runtime reports), the shell's
answer is read back, and `imprimir` opens a print window that asks for the print dialog
once its document has loaded."""

import base64
import json
import os
import re
import unittest

import wine_world
from wine_world import WineTestCase, wait_until, world

BRIDGE = "quillora-ipc://localhost/"
SERVICE = "https://www.quillora.com.br"
FETCH = 8  # COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH
DOCUMENT = "<!doctype html><title>Relatório</title><p>Relatório de vendas</p>"
ARGUMENTS = json.dumps({"html": DOCUMENT, "nome": "Relatorio.pdf"})


def refused(text):
    return (403, text)


class BridgeTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()
        # The main window moves on to the service, as the opening screen would take it.
        self.program.send("navigation", view=self.main, Uri=SERVICE + "/amostra")
        self.channel.wait_call("NavigationCompleted", uri=SERVICE + "/amostra")

    def call(self, view, command, body=ARGUMENTS, origin=SERVICE, method="POST",
             content_type="application/json"):
        """A page's fetch of the command; returns (status, decoded JSON answer)."""
        headers = {}
        if origin is not None:
            headers["Origin"] = origin
        if content_type is not None:
            headers["Content-Type"] = content_type
        request = dict(view=view, Uri=BRIDGE + command, Method=method, headers=headers, ResourceContext=FETCH)
        if body is not None:
            request["body"] = body
        answer = self.program.send("resource", **request)
        self.assertIn("response", answer, "the bridge did not take the call")
        response = answer["response"]
        self.assertIsNotNone(response, "the call was left without an answer")
        body = base64.b64decode(response["body_base64"]).decode("utf-8")
        return response["status"], json.loads(body)

    def open_print_window(self):
        before = {v["view"] for v in self.program.send("views")}
        self.assertEqual(self.call(self.main, "imprimir"), (200, None))
        return wait_until(lambda: next((v for v in self.program.send("views")
                                        if v["view"] not in before and not v["closed"]), None),
                          20, "the print window's view")

    def test_imprimir_opens_a_print_window_that_asks_for_the_dialog_once_loaded(self):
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

    def test_refusals(self):
        printing = self.open_print_window()
        cases = [  # (view, command, overrides, (status, answer))
            (self.main, "imprimir", {"origin": "https://www.exemplo.com.br"},
             refused("comando imprimir não permitido nesta página")),
            (self.main, "imprimir", {"origin": "null"}, refused("comando imprimir não permitido nesta página")),
            (self.main, "apagar", {}, refused("comando apagar desconhecido")),
            (self.main, "imprimir", {"method": "GET", "body": None},
             refused("comando imprimir recusado: a chamada não é um POST")),
            (self.main, "imprimir", {"content_type": "text/plain"},
             refused("comando imprimir recusado: o corpo não é JSON")),
            (self.main, "imprimir", {"origin": None}, refused("comando imprimir recusado: a chamada não tem origem")),
            (printing["view"], "imprimir", {}, refused("comando imprimir não permitido nesta página")),
        ]
        opened = len(self.program.send("views"))
        for view, command, overrides, expected in cases:
            with self.subTest(view=view, command=command, **{k: str(v) for k, v in overrides.items()}):
                self.assertEqual(self.call(view, command, **overrides), expected)
        self.assertEqual(len(self.program.send("views")), opened, "a refused call opened a window")
        self.close_all_and_check(self.program)

    def test_twenty_print_windows_then_the_refusal(self):
        for _ in range(20):
            self.open_print_window()
        self.assertEqual(self.call(self.main, "imprimir"),
                         refused("comando imprimir recusado: há janelas de impressão demais abertas"))
        self.assertEqual(len([v for v in self.program.send("views") if not v["closed"]]), 21)
        self.close_all_and_check(self.program)


if __name__ == "__main__":
    unittest.main()
