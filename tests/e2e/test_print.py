"""The print command seen from outside: windows, dialogs, labels and rejections."""

import json
import os
import signal
import time
import unittest
import urllib.parse

import world

HERE = os.path.dirname(os.path.abspath(__file__))
ACCENTED = "Ação, coração, João, pães, ônibus, útil, à vista, é"


def document(extra=""):
    with open(os.path.join(HERE, "pages", "print_documento.html"), encoding="utf-8") as f:
        return f.read().replace("</body>", extra + "</body>")


def js(value):
    # A literal that cannot end the script element it sits in.
    return json.dumps(value, ensure_ascii=False).replace("</", "<\\/")


def service_page(script):
    return """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Teste</title></head>
<body><input id="campo" style="width:400px;height:40px" oninput="relatar('digitado', {valor: this.value})">
<script src="/static/relatorio.js"></script><script src="/static/bridge_chamar.js"></script>
<script>%s</script></body></html>""" % script


def print_dialog_of(window, timeout=world.DEFAULT_TIMEOUT):
    """The print dialog standing over that window."""
    def find():
        for w in world.find_windows(".+"):
            if world.window_type(w) == ["DIALOG"] and world.transient_for(w) == window:
                return w
        return None
    return world.wait_until(find, timeout, "a print dialog over window %d" % window)


def echoes(tipo):
    found = []
    for r in world.requests("/eco"):
        query = urllib.parse.parse_qs(r["query"])
        if query.get("tipo") == [tipo]:
            found.append(query["valor"][0])
    return found


def wait_echo(tipo, timeout=world.DEFAULT_TIMEOUT):
    return world.wait_until(lambda: (echoes(tipo) or [None])[0], timeout, "echo %r" % tipo)


def windows_of(program):
    """The program's own windows, its dialogs left out."""
    return [w for w in world.find_windows(".+")
            if world.window_pid(w) == program.pid and world.window_type(w) != ["DIALOG"]]


class PrintTest(world.WorldTestCase):
    def keep_screenshot(self, name, window):
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, name), window)

    def test_a_service_page_prints_in_a_window_of_its_own(self):
        # The image holds the document's load back, so the dialog comes well after.
        world.scenario("/lento.png", status=404, body="", delay=4)
        doc = document('<img src="https://www.quillora.com.br/lento.png">')
        world.serve_page("/entrar", service_page(
            "chamar('imprimir', 'imprimir', {html: %s, nome: 'recibo.pdf'});" % js(doc)))
        program, main = self.start_and_wait()

        answer = world.wait_report("chamada", rotulo="imprimir")
        self.assertEqual((answer["ok"], answer["valor"]), (True, None))
        window = program.window("recibo")
        shape = world.geometry(window)
        self.assertEqual((shape["width"], shape["height"]), (860, 1000))
        screen_width, screen_height = world.screen_size()
        self.assertLessEqual(abs(shape["x"] + 430 - screen_width / 2), 3)
        self.assertLessEqual(abs(shape["y"] + 500 - screen_height / 2), 30)

        dialog = print_dialog_of(window)
        self.assertGreater(time.time() - answer["t"], 3, "the call resolved before the dialog came up")
        self.assertIn("DIALOG", world.window_type(dialog))

        # UTF-8 all the way: the document reads its own text back unchanged.
        self.assertEqual(wait_echo("texto"), ACCENTED)
        # The print window's own document has the bridge, and the grant refuses it.
        self.assertEqual(wait_echo("ponte"), "function")
        refused = wait_echo("propria")
        self.assertTrue(refused.startswith("recusada "), refused)
        self.assertIn("imprimir", refused)
        self.assertEqual(world.find_windows("de dentro"), [])

        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        world.wait_painted(window)
        self.keep_screenshot("documento.png", window)
        self.assertTrue(world.window_exists(window), "the print window stays after its dialog")

    def test_two_quick_calls_open_two_windows_each_with_its_dialog(self):
        world.serve_page("/entrar", service_page(
            "chamar('um', 'imprimir', {html: '<h1>Primeiro</h1>', nome: 'primeiro'});"
            "chamar('dois', 'imprimir', {html: '<h1>Segundo</h1>', nome: 'segundo.pdf.pdf'});"))
        program, main = self.start_and_wait()
        first, second = program.window("primeiro"), program.window("segundo")
        first_dialog, second_dialog = print_dialog_of(first), print_dialog_of(second)
        for label in ("um", "dois"):
            self.assertTrue(world.wait_report("chamada", rotulo=label)["ok"])

        # Both dialogs are open, and the main window still takes input.
        world.activate(main)
        world.click(main, 200, 20)
        world.type_text(main, "abc")
        world.wait_report("digitado", valor="abc")
        self.assertTrue(world.window_exists(first_dialog) and world.window_exists(second_dialog))

        # The first dialog answers while the second is still open.
        world.press_keys(first_dialog, "Escape")
        world.wait_window_gone(first_dialog, timeout=10)
        self.assertTrue(world.window_exists(second_dialog))
        # A print window closes with its dialog still open, whatever the other one does.
        world.close_window(second)
        world.wait_window_gone(second, timeout=10)
        world.wait_window_gone(second_dialog, timeout=10)
        self.assertTrue(world.window_exists(first))

        world.close_window(first)
        world.close_window(main)
        self.assertEqual(program.wait_exit(), 0)
        state = world.read_window_state()
        self.assertIn("impressao-0", state)
        self.assertIn("impressao-1", state)
        self.assertNotIn("impressao-2", state)

    def test_bad_arguments_are_rejected_by_name_and_open_nothing(self):
        calls = {
            "sem_html": {"nome": "x"},
            "html_nulo": {"html": None, "nome": "x"},
            "html_numero": {"html": 5, "nome": "x"},
            "nada": {},
            "sem_nome": {"html": "<p>x</p>"},
            "nome_lista": {"html": "<p>x</p>", "nome": ["x"]},
        }
        script = "Promise.all([%s]).then(() => chamar('bom', 'imprimir', {html: '', nome: ''}));" % ",".join(
            "chamar(%s, 'imprimir', %s)" % (js(k), js(v)) for k, v in calls.items())
        world.serve_page("/entrar", service_page(script))
        program, main = self.start_and_wait()
        for label, args in calls.items():
            answer = world.wait_report("chamada", rotulo=label)
            self.assertFalse(answer["ok"], label)
            named = "html" if not isinstance(args.get("html"), str) else "nome"
            self.assertIn(named, answer["valor"], label)
            self.assertIn("imprimir", answer["valor"], label)
        # The only window besides the main one is the good call's, and it is the run's
        # first: none of the rejected calls spent a number.
        blank = program.window("Imprimir")
        self.assertEqual(sorted(windows_of(program)), sorted([main, blank]))
        print_dialog_of(blank)  # an empty document still raises the dialog
        world.close_window(blank)
        world.wait_window_gone(blank)
        world.close_window(main)
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(sorted(k for k in world.read_window_state() if k.startswith("impressao-")),
                         ["impressao-0"])

    def test_the_sample_page_prints_its_receipt(self):
        world.serve_page("/entrar", "<script>location.replace('/amostra')</script>")
        program, main = self.start_and_wait()
        world.wait_page("/amostra")
        world.activate(main)
        world.press_keys(main, "Tab", "Tab", "Tab", "Return")  # "Sair", the report link, the button
        window = program.window("recibo-2024-0153")
        print_dialog_of(window)
        self.keep_screenshot("recibo.png", window)

    def test_text_utf8_cannot_hold_becomes_a_replacement_character(self):
        world.serve_page("/entrar", service_page(
            "chamar('sozinho', 'imprimir', {html: '<p>a\\ud800b</p>', nome: 'meio\\udc00fim'});"))
        program, main = self.start_and_wait()
        answer = world.wait_report("chamada", rotulo="sozinho")
        self.assertEqual((answer["ok"], answer["valor"]), (True, None))
        print_dialog_of(program.window("meio\ufffdfim"))

    def test_the_update_notice_stays_usable_under_a_print_dialog(self):
        world.scenario("/desktop/versao.json", body='{"versao":"9.0.0","windows":null,"mac":null,"notas":null}')
        world.scenario("/lento.png", status=404, body="", delay=3)
        world.serve_page("/entrar", service_page(
            "chamar('imprimir', 'imprimir', {html: %s, nome: 'nota'});"
            % js('<p>nota</p><img src="https://www.quillora.com.br/lento.png">')))
        program, main = self.start_and_wait()
        notice = world.wait_window("Atualização do Quillora")
        dialog = print_dialog_of(program.window("nota"))
        self.assertTrue(world.window_exists(notice))
        world.press_keys(notice, "Escape")
        world.wait_window_gone(notice, timeout=10)
        self.assertTrue(world.window_exists(dialog))

    def test_a_document_that_replaces_or_breaks_print_still_gets_its_dialog(self):
        rows = {
            "replaced": "window.print = function () {};",
            "throwing": "Object.defineProperty(window, 'print', {value: function () { throw new Error('não'); }});",
        }
        world.serve_page("/entrar", service_page("".join(
            "chamar(%s, 'imprimir', {html: %s, nome: %s});" % (js(name), js("<p>%s</p><script>%s</script>" % (name, script)), js(name))
            for name, script in rows.items())))
        program, main = self.start_and_wait()
        for name in rows:
            with self.subTest(name):
                self.assertTrue(world.wait_report("chamada", rotulo=name)["ok"])
                print_dialog_of(program.window(name))

    def test_windows_closed_while_their_views_still_work_leave_the_program_sound(self):
        # Held back by an image that never comes, the print window is still loading when it closes.
        world.scenario("/nunca.png", mode="hang")
        world.serve_page("/entrar", service_page(
            "chamar('carregando', 'imprimir', {html: %s, nome: 'carregando'});"
            "chamar('fica', 'imprimir', {html: '<p>fica</p>', nome: 'fica'});"
            % js('<p>carregando</p><img src="https://www.quillora.com.br/nunca.png">')))
        program, main = self.start_and_wait()
        loading = program.window("carregando")
        world.wait_request("/nunca.png")
        world.close_window(loading)
        world.wait_window_gone(loading, timeout=10)
        staying = program.window("fica")
        print_dialog_of(staying)

        # Every renderer killed and the main window closed at once, while its restart is due.
        for pid in world.children_named(program.pid, "WebKitWebProces"):
            os.kill(pid, signal.SIGKILL)
        world.close_window(main)
        world.wait_window_gone(main, timeout=10)
        time.sleep(2)  # the restart's turn comes and goes
        self.assertTrue(program.running())
        self.assertTrue(world.window_exists(staying))

        world.close_window(staying)
        self.assertEqual(program.wait_exit(), 0)

    def test_the_program_runs_on_while_a_print_window_is_open(self):
        world.serve_page("/entrar", service_page(
            "chamar('imprimir', 'imprimir', {html: '<p>fica</p>', nome: 'fica'});"))
        program, main = self.start_and_wait()
        window = program.window("fica")
        print_dialog_of(window)

        world.close_window(main)
        world.wait_window_gone(main)
        time.sleep(1)
        self.assertTrue(program.running())

        second = self.start()
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(windows_of(second), [])
        self.assertEqual(world.find_windows("Quillora"), [])

        world.close_window(window)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
