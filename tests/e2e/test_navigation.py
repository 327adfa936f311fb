"""Navigation policy, new-window requests and external links, watched from outside.

Each case shows a fresh service page (pages/nav_controle.js gives it a token of its own and
runs the test's commands), acts on it with the real mouse and keyboard or by script, and
then checks three things: whether the same document is still shown (it answers a command
with its token), which pages loaded (their reports, the service's request log), and exactly
which URLs each recorder handler was given, with no call twice."""

import json
import subprocess
import time
import unittest

import world

SERVICE, BARE, FOREIGN = world.SERVICE, world.BARE_SERVICE, world.FOREIGN
FOREIGN_HOST = "www.exemplo.com.br"
HTTP_SERVICE = "http://www.quillora.com.br"
TARGET = "/nav/alvo"
SETTLE = 1.5  # long enough for a second, unwanted launch of a recorder to show

PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Caso de navegação</title>
<style>html, body {{ margin: 0; height: 100%; }}
.tudo {{ position: fixed; inset: 0; display: block; border: 0; width: 100%; height: 100%;
        background: #dde6f3; }}</style></head>
<body>{body}
<script src="/static/relatorio.js"></script>
<script src="/static/nav_controle.js"></script>
</body></html>"""


def covering_link(href, extra=""):
    """A link over the whole page, so a click anywhere in the window hits it."""
    return '<a class="tudo" href="%s" %s>link</a>' % (href.replace('"', "&quot;"), extra)


class NavigationCase(world.WorldTestCase):
    """Starts the program once per test and brings it to a page that takes commands."""

    def setUp(self):
        super().setUp()
        self.prepare_world()
        self.pages = 0
        self.commands = 0
        world.serve_page(TARGET, PAGE.format(body="<p>alvo</p>"))
        world.serve_page("/entrar", PAGE.format(body="<p>início</p>"))
        self.program, self.window = self.start_and_wait()
        world.wait_report("nav_pronta", pagina="/entrar")

    def prepare_world(self):
        """What a test needs in place before the program starts."""

    # Driving the page -------------------------------------------------------------------

    def command(self, js):
        """Publishes a command for the page shown now; returns its number."""
        self.commands += 1
        world.scenario("/nav/comando", body=json.dumps({"n": self.commands, "js": js}),
                       headers={"Content-Type": "application/json"})
        return self.commands

    def run_js(self, js, token, timeout=15):
        """Runs js in the page with that token; returns what it gave, as text."""
        n = self.command(js)
        return world.wait_report("nav_feito", timeout, token=token, n=n)["resultado"]

    def show(self, body):
        """Moves the window to a new service page with body; returns the page's token."""
        self.pages += 1
        path = "/nav/caso-%d" % self.pages
        world.serve_page(path, PAGE.format(body=body))
        self.command("location.href = %s" % json.dumps(path))
        return world.wait_report("nav_pronta", pagina=path)["token"]

    def click(self, button=1, key=None):
        world.activate(self.window)
        command = ["xdotool", "mousemove", "--window", str(self.window), "400", "300"]
        if key:
            command += ["keydown", key]
        command += ["click", str(button)]
        if key:
            command += ["keyup", key]
        subprocess.run(command, check=True, capture_output=True)

    # What happened ----------------------------------------------------------------------

    def assert_still_shown(self, token):
        """The same document is still in the window: it answers with its own token."""
        self.assertEqual(self.run_js("return 'aqui'", token), "aqui")

    def assert_handed_off(self, expected):
        """Exactly these recorder calls ({name: [urls]}), each once, and no other."""
        for name, urls in expected.items():
            world.wait_recorded(name, len(urls), timeout=15)
        time.sleep(SETTLE)
        self.assertEqual(world.all_recorded(), expected)

    def assert_one_window(self):
        mine = [w for w in world.find_windows(".*") if world.window_pid(w) == self.program.pid]
        self.assertEqual(mine, [self.window])

    def pages_shown_since(self, moment):
        return [(r["_host"], r["pagina"]) for r in world.shown_pages() if r["_time"] > moment]

    def foreign_requests_since(self, moment):
        return [r["path"] for r in world.requests(host=FOREIGN_HOST) if r["time"] > moment]

    def clear(self):
        world.clear_recorded()
        return time.time()

    def assert_outcome(self, loads, handed, token, moment):
        """The target page loaded in place with no hand-off; or the page stayed, nothing else
        was shown, and exactly `handed` reached the handlers."""
        if loads:
            world.wait_page(TARGET, after=moment)
            self.assert_handed_off({})
        else:
            self.assert_handed_off(handed)
            self.assert_still_shown(token)
            self.assertEqual(self.pages_shown_since(moment), [])


class InPlaceLinksTest(NavigationCase):
    def test_each_kind_of_link_clicked_in_place(self):
        world.scenario("/nav/para-fora", status=302, body="",
                       headers={"Location": FOREIGN + TARGET, "Content-Type": "text/plain"})
        world.scenario("/nav/para-https", status=301, body="",
                       headers={"Location": SERVICE + TARGET, "Content-Type": "text/plain"})
        loads, stays = "loads", "stays"
        rows = [
            ("service page", SERVICE + TARGET, loads, {}),
            ("service page on the bare host", BARE + TARGET, loads, {}),
            ("service page with an explicit port", "https://www.quillora.com.br:443" + TARGET, loads, {}),
            ("http on the service host", HTTP_SERVICE + TARGET, stays, {"http": [HTTP_SERVICE + TARGET]}),
            ("http that the server sends on to https", HTTP_SERVICE + "/nav/para-https", stays,
             {"http": [HTTP_SERVICE + "/nav/para-https"]}),
            ("foreign page", FOREIGN + TARGET + "?q=1&r=%C3%A9#parte", stays,
             {"https": [FOREIGN + TARGET + "?q=1&r=%C3%A9#parte"]}),
            ("sub-domain of the service", "https://app.quillora.com.br/", stays,
             {"https": ["https://app.quillora.com.br/"]}),
            ("service redirect to a foreign page", SERVICE + "/nav/para-fora", stays,
             {"https": [FOREIGN + TARGET]}),
            ("mailto", "mailto:contato@quillora.com.br?subject=Ol%C3%A1", stays,
             {"mailto": ["mailto:contato@quillora.com.br?subject=Ol%C3%A1"]}),
            ("tel", "tel:+5511999990000", stays, {"tel": ["tel:+5511999990000"]}),
            ("whatsapp without a handler", "whatsapp://send?phone=5511999990000", stays, {}),
            ("file", "file:///etc/hostname", stays, {}),
            ("ftp", "ftp://www.quillora.com.br/arquivo", stays, {}),
            ("sms", "sms:+5511999990000", stays, {}),
        ]
        for name, href, outcome, handed in rows:
            with self.subTest(name):
                token = self.show(covering_link(href))
                moment = self.clear()
                self.click()
                self.assert_outcome(outcome == loads, handed, token, moment)
                self.assert_one_window()


    def test_a_service_link_with_a_user_name_loads_in_place(self):
        # Such a page cannot fetch its own relative URLs (they would carry the user name),
        # so it cannot report: the service's log shows that the engine went there.
        self.show(covering_link("https://ana:segredo@www.quillora.com.br" + TARGET))
        self.clear()
        self.click()
        request = world.wait_request(TARGET)[0]
        self.assertEqual(request["host"], "www.quillora.com.br")
        self.assert_handed_off({})


class ScriptNavigationTest(NavigationCase):
    def test_each_kind_of_script_navigation(self):
        loads, stays = "loads", "stays"
        rows = [
            ("service page", SERVICE + TARGET, loads, {}),
            ("foreign page", FOREIGN + TARGET, stays, {"https": [FOREIGN + TARGET]}),
            ("http on the service host", HTTP_SERVICE + TARGET, stays, {"http": [HTTP_SERVICE + TARGET]}),
            # Without the user's action no handler starts: a frame could be the one asking.
            ("mailto without a click", "mailto:contato@quillora.com.br", stays, {}),
            ("tel without a click", "tel:+5511999990000", stays, {}),
            ("file", "file:///etc/hostname", stays, {}),
            # The engine itself refuses a page's move of the top frame to data:.
            ("data", "data:text/html,<p>dados</p>", stays, {}),
        ]
        for name, url, outcome, handed in rows:
            with self.subTest(name):
                token = self.show("<p>%s</p>" % name)
                moment = self.clear()
                self.command("setTimeout(function () { location.href = %s; }, 50)" % json.dumps(url))
                self.assert_outcome(outcome == loads, handed, token, moment)

    def test_a_click_that_runs_a_script_hands_mailto_over(self):
        token = self.show('<div class="tudo" onclick="location.href=\'mailto:a@exemplo.com.br\'"></div>')
        self.clear()
        self.click()
        self.assert_handed_off({"mailto": ["mailto:a@exemplo.com.br"]})
        self.assert_still_shown(token)

    def test_a_blob_page_loads_in_place(self):
        token = self.show("<p>blob</p>")
        html = ("<p>blob</p><script>fetch('%s/relatorio', {method: 'POST', body: JSON.stringify("
                "{tipo: 'nav_blob', endereco: location.href})})</script>" % SERVICE)
        self.clear()
        self.command("location.href = URL.createObjectURL(new Blob([%s], {type: 'text/html'}))"
                     % json.dumps(html))
        report = world.wait_report("nav_blob")
        self.assertTrue(report["endereco"].startswith("blob:" + SERVICE + "/"), report)
        self.assert_handed_off({})
        with self.assertRaises(world.WorldTimeout):
            self.run_js("return 'aqui'", token, timeout=3)

    def test_about_blank_replaces_the_page_and_opens_nothing(self):
        token = self.show("<p>about</p>")
        self.clear()
        self.command("setTimeout(function () { location.href = 'about:blank'; }, 50)")
        self.assert_handed_off({})
        with self.assertRaises(world.WorldTimeout):
            self.run_js("return 'aqui'", token, timeout=4)
        self.assert_one_window()


class NewWindowTest(NavigationCase):
    def test_requests_for_a_new_window_go_to_the_handlers_once(self):
        blank = 'target="_blank"'
        open_on_click = ('<div class="tudo" onclick="relatar(\'nav_aberta\', '
                         '{valor: String(window.open(%s))})"></div>')
        rows = [
            # (name, page body, mouse button, key held, recorder calls)
            ("_blank foreign", covering_link(FOREIGN + TARGET, blank), 1, None, {"https": [FOREIGN + TARGET]}),
            ("_blank service page", covering_link(SERVICE + TARGET, blank), 1, None, {"https": [SERVICE + TARGET]}),
            ("_blank http service", covering_link(HTTP_SERVICE + TARGET, blank), 1, None,
             {"http": [HTTP_SERVICE + TARGET]}),
            ("_blank mailto", covering_link("mailto:a@exemplo.com.br", blank), 1, None,
             {"mailto": ["mailto:a@exemplo.com.br"]}),
            ("_blank tel", covering_link("tel:+5511999990000", blank), 1, None, {"tel": ["tel:+5511999990000"]}),
            ("_blank whatsapp without a handler", covering_link("whatsapp://send?phone=55", blank), 1, None, {}),
            ("_blank file", covering_link("file:///etc/hostname", blank), 1, None, {}),
            ("_blank by the base element", '<base target="_blank">' + covering_link(FOREIGN + "/base"), 1, None,
             {"https": [FOREIGN + "/base"]}),
            ("middle-click on a _blank link", covering_link(FOREIGN + TARGET, blank), 2, None,
             {"https": [FOREIGN + TARGET]}),
            ("ctrl-click on a service link", covering_link(SERVICE + TARGET), 1, "ctrl", {"https": [SERVICE + TARGET]}),
            ("shift-click on a foreign link", covering_link(FOREIGN + TARGET), 1, "shift",
             {"https": [FOREIGN + TARGET]}),
            ("middle-click on a service link", covering_link(SERVICE + TARGET), 2, None,
             {"https": [SERVICE + TARGET]}),
            ("ctrl-click on mailto", covering_link("mailto:a@exemplo.com.br"), 1, "ctrl",
             {"mailto": ["mailto:a@exemplo.com.br"]}),
            ("window.open foreign", open_on_click % json.dumps(FOREIGN + TARGET).replace('"', "'"), 1, None,
             {"https": [FOREIGN + TARGET]}),
            ("window.open service page", open_on_click % json.dumps(SERVICE + TARGET).replace('"', "'"), 1, None,
             {"https": [SERVICE + TARGET]}),
            ("window.open without an address", open_on_click % "", 1, None, {}),
            ("window.open about:blank", open_on_click % "'about:blank'", 1, None, {}),
        ]
        for name, body, button, key, handed in rows:
            with self.subTest(name):
                token = self.show(body)
                moment = self.clear()
                self.click(button, key)
                self.assert_handed_off(handed)
                self.assert_still_shown(token)
                self.assertEqual(self.pages_shown_since(moment), [])
                self.assertEqual(self.foreign_requests_since(moment), [])
                if name.startswith("window.open"):
                    # The page gets no window back.
                    self.assertEqual(world.wait_report("nav_aberta", after=moment)["valor"], "null")
                self.assert_one_window()


class FrameTest(NavigationCase):
    def frame(self, query):
        return '<iframe class="tudo" src="%s/static/nav_quadro.html?%s"></iframe>' % (FOREIGN, query)

    def test_a_frame_of_another_site_loads_with_no_hand_off(self):
        moment = self.clear()
        token = self.show(self.frame("x=1"))
        world.wait_page("/static/nav_quadro.html", after=moment, host=FOREIGN_HOST)
        self.assert_handed_off({})
        self.assert_still_shown(token)

    def test_a_frame_navigating_itself_elsewhere_still_loads(self):
        moment = self.clear()
        self.show(self.frame("ir=" + FOREIGN + "/static/nav_quadro.html%3Fsegundo%3D1"))
        world.wait_until(lambda: len([r for r in world.shown_pages()
                                      if r["_time"] > moment and r["_host"] == FOREIGN_HOST]) >= 2,
                         what="the frame's second page")
        self.assert_handed_off({})

    def test_a_frame_never_starts_a_handler_by_itself(self):
        moment = self.clear()
        token = self.show(self.frame("ir=mailto:quadro@exemplo.com.br"))
        world.wait_page("/static/nav_quadro.html", after=moment, host=FOREIGN_HOST)
        time.sleep(1)  # the frame's script moves after 300 ms
        self.assert_handed_off({})
        self.assert_still_shown(token)

    def test_a_click_in_a_frame_on_mailto_hands_it_over(self):
        moment = self.clear()
        token = self.show(self.frame("alvo=mailto:quadro@exemplo.com.br"))
        world.wait_page("/static/nav_quadro.html", after=moment, host=FOREIGN_HOST)
        self.click()
        self.assert_handed_off({"mailto": ["mailto:quadro@exemplo.com.br"]})
        self.assert_still_shown(token)

    def test_a_frame_link_aimed_at_the_top_goes_to_the_browser(self):
        moment = self.clear()
        token = self.show(self.frame("alvo=" + FOREIGN + "/topo&janela=_top"))
        world.wait_page("/static/nav_quadro.html", after=moment, host=FOREIGN_HOST)
        self.click()
        self.assert_handed_off({"https": [FOREIGN + "/topo"]})
        self.assert_still_shown(token)


class WhatsappHandlerTest(NavigationCase):
    def prepare_world(self):
        world.add_whatsapp_handler()

    def test_whatsapp_links_go_to_its_handler(self):
        for name, extra in (("in place", ""), ("_blank", 'target="_blank"')):
            with self.subTest(name):
                token = self.show(covering_link("whatsapp://send?phone=5511999990000&text=Ol%C3%A1", extra))
                self.clear()
                self.click()
                self.assert_handed_off({"whatsapp": ["whatsapp://send?phone=5511999990000&text=Ol%C3%A1"]})
                self.assert_still_shown(token)


if __name__ == "__main__":
    unittest.main()
