"""Files and script dialogs on a service page, as in a browser: file fields through the
system's file chooser (the toolkit's own, or the desktop portal's), files dragged in from another program, alert, confirm, prompt and
the leave-page question, none of which holds up another window."""

import json
import os
import pathlib
import subprocess
import time
import unittest

import world
from stand_in import BusStandIn
from test_print import print_dialog_of

HERE = os.path.dirname(os.path.abspath(__file__))
PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
PORTAL_CONTROL = "br.com.quillora.tests.FileChooserControl"

FILES_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Arquivos</title>
<style>body{margin:0;height:100vh;font-family:sans-serif}
#um,#varios{position:absolute;left:20px;width:360px;height:50px}#um{top:20px}#varios{top:100px}
#alvo{position:absolute;left:420px;top:20px;width:400px;height:300px;background:#cde}</style></head><body>
<input type="file" id="um">
<input type="file" id="varios" multiple accept=".pdf,image/png">
<div id="alvo">solte aqui</div>
<script src="/static/relatorio.js"></script>
<script>
function nomes(lista) { return Array.from(lista).map(function (f) { return f.name; }).sort(); }
function tamanhos(lista) {
  const t = {};
  Array.from(lista).forEach(function (f) { t[f.name] = f.size; });
  return t;
}
function campos() {
  return {um: document.getElementById("um").files.length, varios: document.getElementById("varios").files.length};
}
["um", "varios"].forEach(function (id) {
  document.getElementById(id).addEventListener("change", function (e) {
    relatar("escolhidos", {campo: id, nomes: nomes(e.target.files), tamanhos: tamanhos(e.target.files), campos: campos()});
  });
  document.getElementById(id).addEventListener("cancel", function () {
    relatar("cancelado", {campo: id, campos: campos()});
  });
});
const alvo = document.getElementById("alvo");
alvo.addEventListener("dragover", function (e) { e.preventDefault(); });
alvo.addEventListener("drop", function (e) {
  e.preventDefault();
  const lidos = Array.from(e.dataTransfer.files).map(function (f) { return f.text(); });
  Promise.all(lidos).then(function (textos) {
    relatar("soltos", {nomes: nomes(e.dataTransfer.files), textos: textos});
  });
});
</script></body></html>"""

DIALOGS_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Dialogos</title>
<style>body{margin:0;font-family:sans-serif}button,a{position:absolute;left:20px;width:220px;height:50px;display:block}
#alerta{top:20px}#confirmar{top:90px}#perguntar{top:160px}#sair{top:230px}</style></head><body>
<button id="alerta">alerta</button><button id="confirmar">confirmar</button>
<button id="perguntar">perguntar</button><a id="sair" href="/amostra">sair</a>
<script src="/static/relatorio.js"></script><script src="/static/bridge_chamar.js"></script>
<script>
function ao(id, f) { document.getElementById(id).addEventListener("click", f); }
ao("alerta", function () { alert("Aviso importante"); relatar("dialogo", {qual: "alerta"}); });
ao("confirmar", function () { relatar("dialogo", {qual: "confirmar", resposta: confirm("Continuar?")}); });
ao("perguntar", function () { relatar("dialogo", {qual: "perguntar", resposta: prompt("Seu nome?", "")}); });
addEventListener("beforeunload", function (e) { e.preventDefault(); e.returnValue = ""; });
%s
</script></body></html>"""
ALERT, CONFIRM, PROMPT, LEAVE = (130, 45), (130, 115), (130, 185), (130, 255)
# A point of the dialogs page's white background, dimmed while the engine shows a page's dialog.
BACKGROUND = (900, 500)

# Points in the page (client-area coordinates of the window).
SINGLE_FIELD = (100, 45)
MULTIPLE_FIELD = (100, 125)
DROP_ZONE = (620, 170)
PLAIN_PAGE = (300, 600)  # no handler of the page's own


def make_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("conteúdo de %s\n" % name)
        paths.append(path)
    return paths


def dialog_of(program):
    for w in world.find_windows(".+"):
        if world.window_pid(w) == program.pid and world.window_type(w) == ["DIALOG"]:
            return w
    return None


def chooser_of(program, timeout=world.DEFAULT_TIMEOUT):
    """The file chooser the program shows (GTK's own, where no desktop portal is asked)."""
    return world.wait_until(lambda: dialog_of(program), timeout, "a file chooser of program %d" % program.pid)


def choose(chooser, path):
    """Types a path into the chooser's location entry and accepts it."""
    world.press_keys(chooser, "ctrl+l")
    time.sleep(0.3)
    world.type_text(chooser, path)
    time.sleep(0.3)
    world.press_keys(chooser, "Return")


class DragSource:
    """Another program's window with files to drag, as a file manager offers them."""

    def __init__(self, paths):
        # Debian's interpreter, where the toolkit's bindings are.
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "drag_source.py"), *paths])
        self.window = world.wait_window("Origem")
        world.move_resize(self.window, 1600, 900, 160, 80)
        world.wait_until(lambda: world.geometry(self.window)["x"] > 1500, what="the drag source to move")

    def drag_to(self, window, point):
        start = world.geometry(self.window)
        end = world.geometry(window)
        x0, y0 = start["x"] + 80, start["y"] + 40
        x1, y1 = end["x"] + point[0], end["y"] + point[1]
        subprocess.run(["xdotool", "mousemove", str(x0), str(y0), "mousedown", "1"], check=True)
        steps = 20
        for i in range(1, steps + 1):
            subprocess.run(["xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps),
                            str(y0 + (y1 - y0) * i // steps)], check=True)
            time.sleep(0.03)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class FileChooserPortal(BusStandIn):
    """The desktop portal's file chooser (file_chooser_portal.py) on the world's session bus;
    the test answers its requests as the user would."""

    def __init__(self):
        # Debian's interpreter, where the toolkit's bindings are; its own GIO asks no portal.
        super().__init__("file_chooser_portal.py", PORTAL_NAME, PORTAL_PATH, PORTAL_CONTROL,
                         what="the stand-in portal",
                         env={k: v for k, v in os.environ.items() if k != "GTK_USE_PORTAL"})

    def wait_request(self, count):
        """The count-th OpenFile, once it came."""
        return world.wait_until(lambda: len(self.calls("OpenFile")) >= count and self.calls("OpenFile")[count - 1],
                                what="OpenFile number %d at the portal" % count)

    def answer(self, request, paths):
        self.control("Answer", "'%s'" % request["handle"], json.dumps([pathlib.Path(p).as_uri() for p in paths]))

    def cancel(self, request):
        self.control("Cancel", "'%s'" % request["handle"])


class PageFilesTest(world.WorldTestCase):
    def open_files_page(self, env=None):
        world.serve_page("/entrar", FILES_PAGE)
        program = self.start(env=env)
        window = program.window()
        world.wait_page("/entrar")
        world.wait_painted(window)
        return program, window

    def drag_source(self, paths):
        source = DragSource(paths)
        self.addCleanup(source.close)
        return source

    def test_file_fields_use_the_file_chooser_single_and_multiple(self):
        folder = os.path.join(world.world_dir(), "anexos")
        make_files(folder, ["contrato.pdf", "foto.png", "notas.txt"])
        program, window = self.open_files_page()

        world.click(window, *MULTIPLE_FIELD)
        chooser = chooser_of(program)
        self.assertEqual(world.transient_for(chooser), window)
        self.assertEqual(world.window_title(chooser), "Escolher arquivos")
        choose(chooser, os.path.join(folder, "contrato.pdf"))
        self.assertEqual(world.wait_report("escolhidos", campo="varios")["nomes"], ["contrato.pdf"])
        world.wait_window_gone(chooser)

        world.click(window, *SINGLE_FIELD)
        chooser = chooser_of(program)
        self.assertEqual(world.window_title(chooser), "Escolher arquivo")
        choose(chooser, os.path.join(folder, "notas.txt"))
        self.assertEqual(world.wait_report("escolhidos", campo="um")["nomes"], ["notas.txt"])
        world.wait_window_gone(chooser)

        # Cancelling changes nothing and the page goes on.
        world.click(window, *SINGLE_FIELD)
        chooser = chooser_of(program)
        world.press_keys(chooser, "Escape")
        world.wait_window_gone(chooser)
        self.assertEqual(len(world.reports("escolhidos")), 2)

    def file_chooser_portal(self):
        portal = FileChooserPortal()
        self.addCleanup(portal.stop)
        return portal

    def test_through_the_desktop_portal_a_field_asks_for_what_it_accepts_and_gets_the_answer(self):
        folder = os.path.join(world.world_dir(), "anexos")
        paths = dict(zip(["contrato.pdf", "foto.png", "notas.txt"],
                         make_files(folder, ["contrato.pdf", "foto.png", "notas.txt"])))
        portal = self.file_chooser_portal()
        program, window = self.open_files_page(env={"GTK_USE_PORTAL": "1"})
        # What the multiple field accepts (".pdf,image/png"), first, and every file a choice away.
        accepted = ["Arquivos aceitos", [[0, "*.[Pp][Dd][Ff]"], [1, "image/png"]]]
        every_file = ["Todos os arquivos", [[0, "*"]]]
        rounds = (  # field, where, title, multiple, its filters, the files chosen (None: cancelled)
            ("um", SINGLE_FIELD, "Escolher arquivo", False, [], None),
            ("varios", MULTIPLE_FIELD, "Escolher arquivos", True, [accepted, every_file], ["contrato.pdf", "foto.png"]),
            ("um", SINGLE_FIELD, "Escolher arquivo", False, [], ["notas.txt"]),
        )
        held = {"um": 0, "varios": 0}
        for number, (field, point, title, multiple, filters, chosen) in enumerate(rounds, 1):
            since = time.time()
            world.click(window, *point)
            request = portal.wait_request(number)
            self.assertEqual(request["sender_pid"], program.pid)
            self.assertEqual(request["parent_window"], "x11:%x" % window)
            self.assertEqual(request["title"], title)
            asked = dict(request["options"])
            token = asked.pop("handle_token")
            self.assertEqual(request["handle"], "%s/request/%s/%s" % (
                PORTAL_PATH, request["sender"].lstrip(":").replace(".", "_"), token))
            offered = asked.pop("current_filter", None)
            given = [[name, sorted(rules)] for name, rules in asked.pop("filters")]
            self.assertEqual(asked, {"multiple": multiple, "directory": False, "modal": True})
            self.assertEqual(given, filters, field)
            self.assertEqual(offered and [offered[0], sorted(offered[1])], filters[0] if filters else None, field)
            self.assertIsNone(dialog_of(program), "the toolkit's own chooser showed as well")
            if chosen is None:
                portal.cancel(request)
                # The page hears of it, and the field stays as it was.
                self.assertEqual(world.wait_report("cancelado", after=since, campo=field)["campos"], held)
                continue
            portal.answer(request, [paths[name] for name in chosen])
            report = world.wait_report("escolhidos", after=since, campo=field)
            held[field] = len(chosen)
            self.assertEqual(report["nomes"], chosen)
            self.assertEqual(report["tamanhos"], {name: os.path.getsize(paths[name]) for name in chosen})
            # A cancelled field was left empty and the page went on.
            self.assertEqual(report["campos"], held)
        self.assertEqual(len(world.reports("escolhidos")), 2)
        self.assertEqual([c["call"] for c in portal.calls() if c["call"] in ("OpenFile", "Answer", "Cancel", "Close")],
                         ["OpenFile", "Cancel", "OpenFile", "Answer", "OpenFile", "Answer"])

    def test_a_file_dragged_onto_a_field_reaches_it(self):
        paths = make_files(os.path.join(world.world_dir(), "arrastar"), ["relatorio.pdf"])
        program, window = self.open_files_page()
        self.drag_source(paths).drag_to(window, SINGLE_FIELD)
        self.assertEqual(world.wait_report("escolhidos", campo="um")["nomes"], ["relatorio.pdf"])

    @unittest.expectedFailure
    def test_a_file_dragged_onto_a_drop_zone_reaches_the_page(self):
        # WebKitGTK 2.50.6 hands a page's own drop handler the dragged file's address
        # but no file (the drop's list of files is empty); a field still gets it.
        paths = make_files(os.path.join(world.world_dir(), "arrastar"), ["relatorio.pdf"])
        program, window = self.open_files_page()
        self.drag_source(paths).drag_to(window, DROP_ZONE)
        dropped = world.wait_report("soltos")
        self.assertEqual(dropped["nomes"], ["relatorio.pdf"])
        self.assertEqual(dropped["textos"], ["conteúdo de relatorio.pdf\n"])

    def test_a_file_dropped_on_the_page_never_navigates_the_window(self):
        paths = make_files(os.path.join(world.world_dir(), "arrastar"), ["nota.txt"])
        program, window = self.open_files_page()
        source = self.drag_source(paths)
        for point in (PLAIN_PAGE, (640, 800)):
            source.drag_to(window, point)
        time.sleep(2)
        self.assertEqual([p["pagina"] for p in world.shown_pages()], ["/entrar"])
        self.assertEqual(world.window_title(window), "Quillora")
        self.assertEqual(world.all_recorded(), {})
        self.assertTrue(program.running())
        # Still the page it was: a field still takes a file.
        source.drag_to(window, SINGLE_FIELD)
        self.assertEqual(world.wait_report("escolhidos", campo="um")["nomes"], ["nota.txt"])

    def answered(self, after, qual):
        return world.wait_report("dialogo", after=after, qual=qual)

    @staticmethod
    def wait_dialog(window, shown=True):
        """Keys pressed before the page's dialog is up would go to the page; a click made
        before it is gone, to the dialog."""
        world.wait_until(lambda: (world.pixel(window, *BACKGROUND) != "#ffffff") == shown, 20,
                         "the page's dialog " + ("shown" if shown else "gone"))

    def test_alert_confirm_prompt_and_the_leave_page_question(self):
        world.serve_page("/entrar", DIALOGS_PAGE % "")
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(window)

        after = time.time()
        world.click(window, *ALERT)
        self.wait_dialog(window)
        time.sleep(1)
        self.assertEqual(world.reports("dialogo"), [], "the alert did not wait for its answer")
        world.press_keys(window, "Return")
        self.answered(after, "alerta")
        self.wait_dialog(window, shown=False)

        for keys, answer in (("Return", True), ("Escape", False)):
            after = time.time()
            world.click(window, *CONFIRM)
            self.wait_dialog(window)
            world.press_keys(window, keys)
            self.assertEqual(self.answered(after, "confirmar")["resposta"], answer, keys)
            self.wait_dialog(window, shown=False)

        after = time.time()
        world.click(window, *PROMPT)
        self.wait_dialog(window)
        world.type_text(window, "Maria Silva")
        world.press_keys(window, "Return")
        self.assertEqual(self.answered(after, "perguntar")["resposta"], "Maria Silva")
        self.wait_dialog(window, shown=False)

        # The page asked to be asked: staying keeps it, leaving goes.
        world.click(window, *LEAVE)
        self.wait_dialog(window)
        world.press_keys(window, "Escape")
        self.wait_dialog(window, shown=False)
        time.sleep(1)
        self.assertEqual(world.requests("/amostra"), [])
        self.assertEqual(world.current_page()["pagina"], "/entrar")
        world.click(window, *LEAVE)
        self.wait_dialog(window)
        world.press_keys(window, "Return")
        world.wait_page("/amostra")

    def test_a_dialog_open_in_one_window_holds_up_no_other(self):
        world.serve_page("/entrar", DIALOGS_PAGE % "chamar('imprimir', 'imprimir', {html: '<p>Recibo</p>', nome: 'recibo'});")
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        printing = program.window("recibo")
        dialog = print_dialog_of(printing)

        # The print dialog up, the main window's confirm is answered.
        after = time.time()
        world.click(window, *CONFIRM)
        self.wait_dialog(window)
        world.press_keys(window, "Return")
        self.assertTrue(self.answered(after, "confirmar")["resposta"])
        self.wait_dialog(window, shown=False)
        self.assertTrue(world.window_exists(dialog))

        # An alert waiting in the main window, the print dialog still answers.
        world.click(window, *ALERT)
        self.wait_dialog(window)
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog, timeout=10)
        world.close_window(printing)
        world.wait_window_gone(printing, timeout=10)
        self.assertEqual([r["qual"] for r in world.reports("dialogo")], ["confirmar"])
        world.press_keys(window, "Return")
        self.answered(after, "alerta")

if __name__ == "__main__":
    unittest.main()
