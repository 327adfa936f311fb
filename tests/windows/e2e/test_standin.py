"""The stand-in loader itself, driven through its own small host (standin_probe.exe), so
that a failure of the program's tests is the program's and not the stand-in's: the
channel, an answer read back after the handlers and a deferral, the idle runtime's
navigation, and the ledger that must catch a reference still held."""

import base64
import os
import unittest

import wine_world
from wine_world import WineTestCase, wait_until


def probe():
    return os.environ["QUILLORA_STANDIN_PROBE"]


class StandInTest(WineTestCase):
    def test_answers_records_and_a_clean_ledger(self):
        program = self.start(program=probe())
        window = program.window("Sonda")
        channel = program.channel
        channel.wait_call("hello")
        made = channel.wait_call("CreateCoreWebView2EnvironmentWithOptions")[0]
        self.assertIsNone(made["options"])
        # With nothing asked, the first address loads as the runtime would load it.
        channel.wait_call("NavigationCompleted", uri="https://www.quillora.com.br/entrar", success=True)
        view = program.view("Sonda")
        self.assertEqual(view["source"], "https://www.quillora.com.br/entrar")
        self.assertEqual(sorted(set(view["handlers"])),
                         ["DownloadStarting", "FrameNavigationStarting", "NavigationCompleted", "NavigationStarting",
                          "NewWindowRequested", "WebResourceRequested"])
        self.assertNotEqual(view["bounds"], [0, 0, 0, 0])

        cases = [  # (address, cancelled)
            ("https://www.quillora.com.br/amostra", False),
            ("https://www.exemplo.com.br/recusar", True),
        ]
        for uri, cancelled in cases:
            with self.subTest(uri=uri):
                answer = program.send("navigation", view=view["view"], Uri=uri, IsUserInitiated=True)
                self.assertEqual(answer.get("Cancel", False), cancelled)
                self.assertIs(answer["IsUserInitiated"], True)
                # A cancelled navigation completes as cancelled, and the page stays.
                channel.wait_call("NavigationCompleted", success=not cancelled)
        self.assertEqual(program.view("Sonda")["source"], "https://www.quillora.com.br/amostra")

        # The host answers only once its message loop has run, through the deferral.
        mark = channel.mark()
        answer = program.send("new_window", view=view["view"], Uri="https://www.exemplo.com.br/",
                              IsUserInitiated=True)
        self.assertIs(answer["Handled"], True)
        self.assertEqual([r["call"] for r in channel.since(mark)
                          if r["call"].startswith("deferral")], ["deferral_taken", "deferral_completed"])

        self.close_and_check(program, window)
        self.assertEqual(len(channel.calls("remove", known=True)), 6)

    def test_resources_frames_and_downloads(self):
        program = self.start(program=probe())
        window = program.window("Sonda")
        channel = program.channel
        channel.wait_call("NavigationCompleted", success=True)
        view = program.view("Sonda")["view"]

        # A request the host's filter takes comes back with the host's response. To a
        # scheme of the host's own it comes as the least the threads report: no Origin,
        # and no body for a POST; an https request keeps both.
        answer = program.send("resource", view=view, Uri="sonda://ali/x", Method="POST",
                              headers={"Origin": "https://www.quillora.com.br"}, body="{\"a\":1}",
                              ResourceContext=8)
        response = answer["response"]
        self.assertEqual(response["status"], 200)
        self.assertIn(["Content-Type", "text/plain"], response["headers"])
        self.assertEqual(base64.b64decode(response["body_base64"]).decode(), "- POST ")
        self.assertTrue(channel.calls("request_body_withheld", uri="sonda://ali/x"))
        self.assertEqual(program.send("resource", view=view, Uri="https://www.exemplo.com.br/"),
                         {"no_filter": True})

        # Frames have their own event; a cancelled one leaves the page alone.
        answer = program.send("navigation", view=view, Uri="https://www.exemplo.com.br/recusar", frame=True)
        self.assertIs(answer["Cancel"], True)
        channel.wait_call("FrameNavigationCompleted", success=False)
        self.assertEqual(program.view("Sonda")["source"], "https://www.quillora.com.br/entrar")

        # The bytes land where the host put the download, once the test says they came.
        answer = program.send("download", view=view, Uri="https://www.quillora.com.br/baixar/x",
                              ResultFilePath="C:\\users\\proposto.txt")
        self.assertTrue(answer["ResultFilePath"].endswith("\\baixado.txt"), answer)
        state = program.send("download_state", download=answer["download"], content="conteúdo", State=2)
        self.assertEqual(state["State"], 2)
        with open(os.path.join(program.folder, "baixado.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "conteúdo")
        self.close_and_check(program, window)

    def test_a_reference_kept_is_seen(self):
        program = self.start(program=probe(), args=["leak"])
        window = program.window("Sonda")
        program.channel.wait_call("NavigationCompleted", success=True)
        wine_world.world.close_window(window)
        self.assertEqual(program.wait_exit(20), 0)
        report = wait_until(program.exit_report, 10, "the stand-in's exit report")
        self.assertEqual(report["live"].get("Controller"), 1)
        self.assertEqual(report["live"].get("WebView"), 1)

    def test_without_a_test_it_is_an_idle_runtime(self):
        program = self.start(program=probe(), connect=False)
        window = program.window("Sonda")
        # Nothing to ask: the window stays up with its view, and ends cleanly.
        wait_until(lambda: program.running(), 2)
        self.close_and_check(program, window)


if __name__ == "__main__":
    unittest.main()
