"""Faults of the runtime under Quillora.exe on wine: a renderer that ends is restarted at
the window's first address (a few times, then the window says the page is lost), one
ended on purpose is left alone, a browser process that ends brings a new environment and
view, and a machine without the runtime gets the dialog and a failure status. A load that
completes with IsSuccess FALSE takes the opening screen's no-connection state only when the
network or the certificate failed; the service's error pages, a download and a stop leave
the page as it is."""

import ntpath
import time
import unittest
from urllib.parse import quote

from wine_world import FIRST_ADDRESS, WineTestCase, wait_until, world

BROWSER_EXITED, RENDER_EXITED, FRAME_RENDER_EXITED = 0, 1, 3  # COREWEBVIEW2_PROCESS_FAILED_KIND_*
UNEXPECTED, TERMINATED, CRASHED = 0, 2, 3  # COREWEBVIEW2_PROCESS_FAILED_REASON_*
SETTLE = 1.5
RUNTIME_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
SAMPLE = "https://www.quillora.com.br/amostra"
FAILING = "https://www.quillora.com.br/pedidos/7?aba=itens"
# COREWEBVIEW2_WEB_ERROR_STATUS_*
(UNKNOWN, COMMON_NAME_IS_INCORRECT, CERTIFICATE_EXPIRED, CLIENT_CERTIFICATE, CERTIFICATE_REVOKED,
 CERTIFICATE_IS_INVALID, SERVER_UNREACHABLE, TIMEOUT, INVALID_SERVER_RESPONSE, CONNECTION_ABORTED,
 CONNECTION_RESET, DISCONNECTED, CANNOT_CONNECT, HOST_NAME_NOT_RESOLVED, OPERATION_CANCELED,
 REDIRECT_FAILED, UNEXPECTED_ERROR, CREDENTIALS_REQUIRED) = range(18)
DOWNLOAD_COMPLETED = 2  # COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
ANSWER_LIMIT = 15  # the program's service_answer_limit_seconds


def no_connection(kind):
    """The opening screen in its no-connection state, with the address to try again."""
    return "%s?falha=%s&endereco=%s" % (FIRST_ADDRESS, kind, quote(FAILING, safe=""))


class RendererTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()
        self.program.send("navigation", view=self.main, Uri="https://www.quillora.com.br/amostra")
        self.channel.wait_call("NavigationCompleted", uri="https://www.quillora.com.br/amostra")

    def end_process(self, kind, reason):
        mark = self.channel.mark()
        self.program.send("process_failed", view=self.main, ProcessFailedKind=kind, Reason=reason)
        return mark

    def test_what_each_end_brings(self):
        cases = [  # (kind, reason, the view loads its first address again)
            (RENDER_EXITED, TERMINATED, False),
            (FRAME_RENDER_EXITED, CRASHED, False),
            (RENDER_EXITED, CRASHED, True),
            (RENDER_EXITED, UNEXPECTED, True),
        ]
        for kind, reason, reloads in cases:
            with self.subTest(kind=kind, reason=reason):
                mark = self.end_process(kind, reason)
                if reloads:
                    wait_until(lambda: [r for r in self.channel.since(mark, "Navigate")
                                        if r["uri"] == FIRST_ADDRESS], 10, "the first address again")
                else:
                    time.sleep(SETTLE)
                    self.assertEqual(self.channel.since(mark, "Navigate"), [])
        self.close_and_check(self.program, self.window)

    def test_a_renderer_that_keeps_ending_leaves_the_page_lost(self):
        for _ in range(3):
            mark = self.end_process(RENDER_EXITED, CRASHED)
            wait_until(lambda: [r for r in self.channel.since(mark, "Navigate") if r["uri"] == FIRST_ADDRESS],
                       10, "a restart")
        mark = self.end_process(RENDER_EXITED, CRASHED)
        hidden = wait_until(lambda: [r for r in self.channel.since(mark, "put")
                                     if r["name"] == "IsVisible" and r["value"] is False], 10,
                            "the view hidden behind the lost page")
        self.assertTrue(hidden)
        self.assertEqual(self.channel.since(mark, "Navigate"), [])
        self.close_and_check(self.program, self.window)

    def test_the_browser_process_ending_brings_a_new_view(self):
        environments = len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions"))
        mark = self.end_process(BROWSER_EXITED, UNEXPECTED)
        wait_until(lambda: len(self.channel.calls("CreateCoreWebView2EnvironmentWithOptions")) > environments,
                   15, "a new environment")
        made = wait_until(lambda: [r for r in self.channel.since(mark, "CreateCoreWebView2Controller")
                                   if not r.get("failed")], 15, "a new controller")[0]
        self.assertEqual(made["title"], world.MAIN_TITLE)
        wait_until(lambda: [r for r in self.channel.since(mark, "NavigationCompleted")
                            if r["view"] == made["view"] and r["uri"] == FIRST_ADDRESS], 15,
                   "the new view at the first address")
        # Nothing was asked of the view whose browser process had gone.
        self.assertEqual([r for r in self.channel.since(mark, "Navigate") if r["view"] != made["view"]], [])
        self.assertEqual(len(world.find_windows(world.MAIN_TITLE)), 1)
        self.close_and_check(self.program, self.window)


class LoadEndingTest(WineTestCase):
    """Each row: a top-frame load of a service page that ends as the runtime would end it
    (the stand-in's "ends"), and where the window goes: the no-connection state, or nowhere."""

    ROWS = [  # (name, how the load ends, the no-connection kind or None, the page shown after)
        ("not found", {"as": "http", "status": 404}, None, FAILING),
        ("forbidden", {"as": "http", "status": 403}, None, FAILING),
        ("server error", {"as": "http", "status": 500}, None, FAILING),
        ("sign-in asked", {"as": "http", "status": 401, "WebErrorStatus": CREDENTIALS_REQUIRED}, None, FAILING),
        ("a gateway's error named as a reset", {"as": "http", "status": 502, "WebErrorStatus": CONNECTION_RESET},
         None, FAILING),
        ("cannot connect", {"as": "network", "WebErrorStatus": CANNOT_CONNECT}, "rede", None),
        ("host not resolved", {"as": "network", "WebErrorStatus": HOST_NAME_NOT_RESOLVED}, "rede", None),
        ("disconnected", {"as": "network", "WebErrorStatus": DISCONNECTED}, "rede", None),
        ("timeout", {"as": "network", "WebErrorStatus": TIMEOUT}, "rede", None),
        ("connection reset", {"as": "network", "WebErrorStatus": CONNECTION_RESET}, "rede", None),
        ("server unreachable", {"as": "network", "WebErrorStatus": SERVER_UNREACHABLE}, "rede", None),
        ("no answer of another kind", {"as": "network", "WebErrorStatus": UNEXPECTED_ERROR}, None, FAILING),
        ("certificate expired", {"as": "certificate", "WebErrorStatus": CERTIFICATE_EXPIRED}, "certificado", None),
        ("certificate invalid", {"as": "certificate", "WebErrorStatus": CERTIFICATE_IS_INVALID}, "certificado", None),
        ("certificate of another name", {"as": "certificate", "WebErrorStatus": COMMON_NAME_IS_INCORRECT},
         "certificado", None),
        ("download reported first", {"as": "download", "download_first": True}, None, SAMPLE),
        ("download reported after", {"as": "download", "download_first": False}, None, SAMPLE),
        ("the page stopped", {"as": "stall"}, None, SAMPLE),
    ]

    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()

    def at_sample(self):
        self.program.send("navigation", view=self.main, Uri=SAMPLE)
        wait_until(lambda: [r for r in self.channel.calls("NavigationCompleted", uri=SAMPLE) if r["success"]],
                   10, "the sample page")

    def finish_download(self, mark):
        """The download the navigation became, ended so that nothing of it stays."""
        [started] = wait_until(lambda: self.channel.since(mark, "DownloadStarting"), 10, "DownloadStarting")
        answer = started["answer"]
        self.assertIs(answer["Handled"], True, answer)
        self.program.send("download_state", download=answer["download"], content="x", State=DOWNLOAD_COMPLETED)

    def test_only_the_network_and_the_certificate_take_the_no_connection_state(self):
        for name, ends, kind, shown in self.ROWS:
            with self.subTest(name):
                self.at_sample()
                mark = self.channel.mark()
                ends = dict(ends)
                if ends["as"] == "download":
                    ends["download"] = {"MimeType": "application/pdf",
                                        "ResultFilePath": ntpath.join("C:\\temp", "pedido.pdf")}
                answer = self.program.send("navigation", view=self.main, Uri=FAILING, ends=ends)
                self.assertFalse(answer.get("Cancel", False), "the shell refused the service page")
                if ends["as"] == "stall":
                    self.channel.wait_call("loading", uri=FAILING)
                    self.program.send("stop", view=self.main)
                if ends["as"] == "download":
                    self.finish_download(mark)
                [completed] = wait_until(lambda: [r for r in self.channel.since(mark, "NavigationCompleted")
                                                  if not r["success"]], 10, "the failed completion")
                self.assertEqual(completed["status"], ends.get("status", 0))
                if kind:
                    wait_until(lambda: [r for r in self.channel.since(mark, "Navigate")
                                        if r["uri"] == no_connection(kind)], 10, "the no-connection state")
                else:
                    time.sleep(SETTLE)
                    self.assertEqual(self.channel.since(mark, "Navigate"), [])
                    self.assertEqual(self.channel.since(mark, "ExecuteScript"), [])
                    self.assertEqual(self.program.view(world.MAIN_TITLE)["source"], shown)
        self.close_and_check(self.program, self.window)

    def test_a_load_left_unanswered_past_the_programs_limit_is_a_lost_connection(self):
        self.at_sample()
        mark = self.channel.mark()
        self.program.send("navigation", view=self.main, Uri=FAILING, ends={"as": "stall"})
        self.channel.wait_call("loading", uri=FAILING)
        # The shell's own limit stops the load, which then completes as cancelled.
        [stopped] = wait_until(lambda: self.channel.since(mark, "stopped"), ANSWER_LIMIT + 10, "the shell's Stop")
        self.assertEqual(stopped["by"], "Stop")
        self.assertTrue(stopped["loading"])
        [completed] = [r for r in self.channel.since(mark, "NavigationCompleted") if not r["success"]]
        self.assertEqual((completed["success"], completed["error"]), (False, OPERATION_CANCELED))
        wait_until(lambda: [r for r in self.channel.since(mark, "Navigate") if r["uri"] == no_connection("rede")],
                   10, "the no-connection state")
        self.close_and_check(self.program, self.window)


class MissingRuntimeTest(WineTestCase):
    def test_the_dialog_then_a_failure_status(self):
        cases = [("Return", [RUNTIME_PAGE]), ("Escape", [])]  # (key, opened)
        for key, opened in cases:
            with self.subTest(key=key):
                world.clear_recorded()
                program = self.start(settings={"runtime_missing": True})
                dialog = program.window(world.MAIN_TITLE)
                self.assertEqual(program.channel.calls("CreateCoreWebView2Controller"), [])
                world.press_keys(dialog, key)
                self.assertNotEqual(program.wait_exit(20), 0)
                if opened:
                    world.wait_recorded("opener", len(opened))
                time.sleep(SETTLE)
                self.assertEqual(world.recorded("opener"), opened)


if __name__ == "__main__":
    unittest.main()
