"""A connection lost while a service page is open: the window shows the opening screen's
no-connection state in place of the engine's error page, and its retry (or the network coming
back) loads the address that failed.

The sample page is served with a key of its own (F2) that opens another service address,
/ficha, so the test can start a top-level load while the service is cut off. The built-in page
cannot report, so it is told by its pixels (test_opening_screen's reading of the window); the
service pages report themselves."""

import os
import time
import unittest

import world
import test_opening_screen as opening
import test_hostile_pages as hostile

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = "/ficha"
SAMPLE_BACKGROUND = (0xF4, 0xF6, 0xFA)
ANSWER_LIMIT = 15  # the program's own limit for a top-frame answer
FEW_SECONDS = 4

FICHA = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Ficha</title>
<link rel="stylesheet" href="/static/estilo.css"></head>
<body><main><h1>Ficha do cliente</h1></main><script src="/static/relatorio.js"></script>%s</body></html>"""

# Each press opens the target with a new query, so every load is told apart by its address.
KEY = """<script>
  let vez = 0;
  addEventListener("keydown", (e) => {
    if (e.key === "F2") location.href = "%s?vez=" + (++vez) + "-" + Date.now();
    if (e.key === "F3") location.href = "https://www.exemplo.com.br/parceiro";
    if (e.key === "F4") {
      location.href = "%s?vez=parada";
      setTimeout(() => window.stop(), 500);
    }
  });
</script>"""


FICHA = FICHA % (KEY % (TARGET, TARGET))  # the next row starts from here

# Stops its own load a moment after its head has come, with the rest of its body still on
# the way, and says so on a request of its own.
STOPPING = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Parada</title>
<style>html, body { background: #f4f6fa; }</style><script>
  setTimeout(() => {
    window.stop();
    fetch("/relatorio", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ tipo: "parada", pagina: location.pathname, quando: Date.now() / 1000 }) });
  }, 300);
</script></head><body><p>%s</p><script src="/static/relatorio.js"></script></body></html>""" % ("parada " * 400)


def sample_page(target=TARGET):
    with open(os.path.join(HERE, "pages", "amostra.html"), encoding="utf-8") as f:
        html = f.read()
    return html.replace("</body>", (KEY % (target, target)) + "</body>")


def sample_shown(shot):
    return opening.near(shot.at(20, 150), SAMPLE_BACKGROUND, 4)


def text_ink(shot):
    """How many pixels of the state's text colour the window shows."""
    return sum(1 for y in range(shot.height) for x in range(0, shot.width, 2)
               if opening.near(shot.at(x, y), opening.TEXT, 6))


def button_centre(shot):
    left, top, right, bottom = opening.measure(shot)["button"]
    return (left + right) // 2, (top + bottom) // 2


class LostConnectionCase(world.WorldTestCase):
    def open_sample_page(self, target=TARGET):
        world.serve_page("/amostra", sample_page(target))
        world.serve_page(TARGET, FICHA)
        program, window = self.start_and_wait()
        self.addCleanup(self.keep_shot, window)
        world.wait_page("/entrar", timeout=30)
        world.wait_painted(window)
        world.type_text(window, "teste@quillora.com.br")
        world.press_keys(window, "Tab")
        world.type_text(window, "senha")
        world.press_keys(window, "Return")
        page = world.wait_page("/amostra", timeout=30)
        return program, window, page

    def keep_shot(self, window, name="final"):
        folder = world.artifacts_dir(self.id())
        if folder and world.window_exists(window):
            world.screenshot(os.path.join(folder, name + ".png"), window)

    def open_target(self, window, key="F2"):
        started = time.time()
        world.activate(window)
        world.press_keys(window, key)
        return started

    def watch_until_state(self, window, started, limit):
        """Polls the window; every shot before the state must be the sample page."""
        deadline = time.monotonic() + limit + 10
        others = []
        while True:
            shot = opening.Shot(window)
            state = opening.quick_state(shot)
            now = time.time()
            if state == opening.NO_CONNECTION:
                self.assertLess(now - started, limit, "the no-connection state came late")
                self.assertEqual(others, [], "shown before the state: neither the sample page nor it")
                return shot
            if not sample_shown(shot) and state not in (opening.CHECKING, None):
                others.append(round(now - started, 2))
            if time.monotonic() > deadline:
                raise world.WorldTimeout("no no-connection state; other pages at %s" % others)
            time.sleep(0.05)

    def assert_state_stays(self, window, seconds=1.5):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(opening.quick_state(opening.Shot(window)), opening.NO_CONNECTION)
            time.sleep(0.1)


# ---------------------------------------------------------------------------------------

class LostConnectionTest(LostConnectionCase):
    # name, how the service is cut, how it comes back, how the address is loaded again, limit
    ROWS = [
        ("refused", lambda: world.refuse_connections(True), lambda: world.refuse_connections(False),
         "retry", FEW_SECONDS),
        ("reset", lambda: world.scenario(TARGET, mode="reset"), lambda: world.serve_page(TARGET, FICHA),
         "retry", FEW_SECONDS),
        ("hung", lambda: world.scenario(TARGET, mode="hang"), lambda: world.serve_page(TARGET, FICHA),
         "retry", ANSWER_LIMIT + FEW_SECONDS),
        ("route removed", lambda: world.go_offline(service_too=True),
         lambda: world.go_online(service_too=True), "online", FEW_SECONDS),
    ]

    def test_each_lost_connection_shows_the_state_and_loads_the_failed_address_again(self):
        _, window, _ = self.open_sample_page()
        inks = []
        for name, cut, restore, again, limit in self.ROWS:
            with self.subTest(name):
                before = world.current_page()["endereco"]
                cut()
                started = self.open_target(window)
                shot = self.watch_until_state(window, started, limit)
                self.keep_shot(window, "sem-conexao-" + name.replace(" ", "-"))
                self.assertEqual(opening.measure(shot)["bar_rows"], [], "the progress bar shows")
                inks.append(text_ink(shot))
                # The address the key opened is in the request log only where the service answered.
                failed = [r for r in world.requests(TARGET) if r["time"] > started]
                if name in ("reset", "hung"):
                    # The engine sends a request again by itself after a reset.
                    self.assertGreaterEqual(len(failed), 1, failed)
                if again != "retry":
                    time.sleep(opening.NETWORK_NOTICE + 1)
                restore()
                back_at = time.time()
                if again == "retry":
                    self.assert_state_stays(window)
                    world.click(window, *button_centre(shot))

                page = world.wait_page(TARGET, timeout=20, after=back_at)
                self.assertIn("?vez=", page["endereco"])
                self.assertNotEqual(page["endereco"], before)
                if failed:
                    self.assertEqual(world.SERVICE + TARGET + "?" + failed[0]["query"], page["endereco"])
                self.assertEqual([p for p in world.shown_pages() if p["quando"] > started
                                  and p["pagina"] not in (TARGET,)], [], "another page showed")
                world.serve_page(TARGET, FICHA)
        self.assertLess(max(inks), 1.05 * min(inks), "the same text each time: %s" % inks)

    def test_back_from_the_state_goes_to_the_page_before_the_failure(self):
        _, window, sample = self.open_sample_page()
        world.refuse_connections(True)
        started = self.open_target(window)
        self.watch_until_state(window, started, FEW_SECONDS)
        world.refuse_connections(False)
        world.press_keys(window, "alt+Left")
        page = world.wait_page("/amostra", timeout=10, after=started)
        self.assertEqual(page["endereco"], sample["endereco"])

    def test_a_retry_that_fails_again_leaves_one_step_back_to_the_page_before(self):
        _, window, sample = self.open_sample_page()
        world.scenario(TARGET, mode="reset")
        started = self.open_target(window)
        shot = self.watch_until_state(window, started, FEW_SECONDS)
        for attempt in range(2):
            count = len(world.requests(TARGET))
            world.click(window, *button_centre(shot))
            world.wait_until(lambda: len(world.requests(TARGET)) > count, 10, "the retry's request")
            shot = opening.wait_state(window, opening.NO_CONNECTION, timeout=10)[1]
        world.press_keys(window, "alt+Left")
        page = world.wait_page("/amostra", timeout=10, after=started)
        self.assertEqual(page["endereco"], sample["endereco"])

    def test_error_statuses_show_the_services_own_page(self):
        _, window, _ = self.open_sample_page()
        for status in (404, 403, 500, 503):
            with self.subTest(status=status):
                body = FICHA.replace("<title>Ficha</title>", "<title>Erro %d</title>" % status)
                world.scenario(TARGET, status=status, body=body,
                               headers={"Content-Type": "text/html; charset=utf-8"})
                started = self.open_target(window)
                page = world.wait_page(TARGET, timeout=10, after=started)
                self.assertEqual(page["titulo"], "Erro %d" % status)
                world.wait_painted(window)
                self.assertEqual(opening.quick_state(opening.Shot(window)), opening.NOT_SHOWN)
                self.assertTrue(sample_shown(opening.Shot(window)), "the service's page shows")


    def test_a_stopped_load_does_nothing(self):
        _, window, _ = self.open_sample_page()
        # name, key, how the target answers, what shows it was stopped, how long to watch
        rows = [
            # The sample page stops the load it began, before the answer (due in 3 s) comes.
            ("before its answer", "F4", lambda: world.scenario(TARGET, body=FICHA, delay=3,
                                                               headers={"Content-Type": "text/html; charset=utf-8"}),
             lambda started: world.wait_request(TARGET), 3 + 2),
            # The target stops its own load while its body comes in, a byte at a time.
            ("while its body comes", "F2", lambda: world.scenario(TARGET, body=STOPPING, mode="slow", interval=0.005,
                                                                  headers={"Content-Type": "text/html; charset=utf-8"}),
             lambda started: world.wait_report("parada", timeout=15, after=started), 3),
        ]
        for name, key, answer, stopped, watch in rows:
            with self.subTest(name):
                answer()
                started = self.open_target(window, key)
                stopped(started)
                deadline = time.monotonic() + watch
                while time.monotonic() < deadline:
                    shot = opening.Shot(window)
                    self.assertTrue(sample_shown(shot), "the page stays")
                    self.assertEqual(opening.quick_state(shot), opening.NOT_SHOWN)
                    time.sleep(0.1)
                self.assertEqual([p for p in world.shown_pages() if p["quando"] > started], [],
                                 "the stopped page came after all")
                self.keep_shot(window, "parada-" + name.replace(" ", "-"))
                world.clear_scenario(TARGET)

    def test_a_download_and_a_refused_load_are_no_failures(self):
        _, window, _ = self.open_sample_page()
        rows = [
            ("download", "F2", lambda: world.scenario(TARGET, body="ficha", headers={
                "Content-Type": "text/plain", "Content-Disposition": "attachment; filename=ficha.txt"}),
             lambda: world.wait_download("ficha.txt")),
            ("refused", "F3", lambda: None, lambda: world.wait_recorded("https")),
        ]
        for name, key, prepare, arrived in rows:
            with self.subTest(name):
                prepare()
                world.activate(window)
                world.press_keys(window, key)
                arrived()
                deadline = time.monotonic() + 2
                while time.monotonic() < deadline:
                    shot = opening.Shot(window)
                    self.assertTrue(sample_shown(shot), "the sample page stays")
                    self.assertEqual(opening.quick_state(shot), opening.NOT_SHOWN)
                    time.sleep(0.1)
        self.assertEqual(world.recorded("https"), [world.FOREIGN + "/parceiro"])


class UntrustedCertificateTest(LostConnectionCase):
    def test_an_untrusted_certificate_shows_its_own_text_and_reaches_nothing(self):
        # The network state's text, to compare with.
        _, window, _ = self.open_sample_page()
        world.refuse_connections(True)
        network = self.watch_until_state(window, self.open_target(window), FEW_SECONDS)
        world.stop_programs()

        page = hostile.service_page("""
          addEventListener("keydown", (e) => {
            if (e.key === "F2") location.href = "https://quillora.com.br/alvo";
          });""")
        own = hostile.OwnService({"/entrar": page}, untrusted={"quillora.com.br"})
        self.addCleanup(own.close)
        program, window = self.start_and_wait()
        world.wait_until(lambda: own.reports("pagina"), what="the trusted sign-in page")
        started = self.open_target(window)
        shot = opening.wait_state(window, opening.NO_CONNECTION, timeout=FEW_SECONDS + 10)[1]
        self.assertLess(time.time() - started, FEW_SECONDS + 1)
        self.keep_shot(window, "certificado")
        self.assertLess(text_ink(shot), 0.8 * text_ink(network), "the certificate's own, shorter text")
        self.assertGreater(text_ink(shot), 0.3 * text_ink(network))
        world.wait_until(lambda: own.seen("refused"), what="a refused handshake")
        # The retry probes the service, whose www host is trusted, and loads the address
        # again: refused again, and the state again.
        refused = len(own.seen("refused"))
        world.click(window, *button_centre(shot))
        world.wait_until(lambda: len(own.seen("refused")) > refused, 20, "the retry's handshake")
        opening.wait_state(window, opening.NO_CONNECTION, timeout=10)
        self.assertEqual([r for r in own.seen("request") if r[0] == "quillora.com.br"], [])
        time.sleep(hostile.SETTLE)
        self.assertEqual(hostile.windows_of(program), [window], "nothing offers to trust it")
        self.assertEqual(world.all_recorded(), {})


if __name__ == "__main__":
    unittest.main()
