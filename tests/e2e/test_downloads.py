"""Downloads in the main window: where they land, under which names, what opens them, and
what the user sees when one breaks off."""

import json
import os
import time
import unittest
import uuid

import world

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "pages", "dl_pagina.html"), encoding="utf-8") as f:
    PAGE = f.read()


def attachment(name, content_type="application/octet-stream", **extra):
    return {"Content-Type": content_type, "Content-Disposition": 'attachment; filename="%s"' % name, **extra}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_contents(path, expected, timeout=world.DEFAULT_TIMEOUT):
    """The name is held by an empty file from the start; wait for the whole body."""
    return world.wait_until(lambda: os.path.exists(path) and read(path) == expected, timeout,
                            "%s to hold its %d bytes" % (path, len(expected)))


class DownloadsTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.serve_page("/entrar", PAGE)
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")

    def download(self, *paths):
        """Has the page start downloads of paths, all at once."""
        world.scenario("/dl/lista", body=json.dumps(list(paths)),
                       headers={"Content-Type": "application/json"})
        after = time.time()
        world.press_keys(self.window, "F2")
        world.wait_report("baixando", after=after)

    def other_windows(self):
        return [w for w in world.find_windows("Quillora") if w != self.window]

    def test_a_download_lands_in_downloads_and_opens_again_under_the_next_number(self):
        body = b"%PDF-1.4\n% relatorio " + uuid.uuid4().hex.encode() + b"\n%%EOF\n"
        world.scenario("/dl/relatorio", body=body.decode(), headers=attachment("relatorio.pdf", "application/pdf"))
        folder = world.downloads_dir()
        names = ["relatorio.pdf", "relatorio (2).pdf", "relatorio (3).pdf"]
        for count, name in enumerate(names, start=1):
            self.download("/dl/relatorio")
            opened = world.wait_recorded("pdf", count)
            self.assertEqual(opened[-1], os.path.join(folder, name))
            self.assertEqual(read(opened[-1]), body)
        self.assertEqual(world.list_downloads(), sorted(names))
        self.assertEqual(world.recorded("directory"), [])
        self.assertEqual(self.other_windows(), [], "a successful download shows nothing")

    def test_five_downloads_of_one_name_started_at_once_keep_five_files(self):
        bodies = {}
        for i in range(1, 6):
            bodies["/dl/mesmo-%d" % i] = ("copia %d %s\n" % (i, uuid.uuid4().hex)).encode()
            # The same delay for all, so that their answers arrive together.
            world.scenario("/dl/mesmo-%d" % i, body=bodies["/dl/mesmo-%d" % i].decode(), delay=1.5,
                           headers=attachment("mesmo.txt", "text/plain"))
        self.download(*bodies)
        opened = world.wait_recorded("text", 5)
        expected = ["mesmo.txt"] + ["mesmo (%d).txt" % n for n in range(2, 6)]
        self.assertEqual(sorted(os.path.basename(p) for p in opened), sorted(expected))
        self.assertEqual(world.list_downloads(), sorted(expected))
        contents = sorted(read(os.path.join(world.downloads_dir(), name)) for name in expected)
        self.assertEqual(contents, sorted(bodies.values()))

    def test_a_broken_download_warns_once_and_the_window_still_takes_input(self):
        world.scenario("/dl/quebrado", body="x" * 200000, mode="cut", headers=attachment("quebrado.bin"))
        self.download("/dl/quebrado")
        dialog = world.wait_window("Quillora", exclude=[self.window])
        self.assertEqual(world.window_title(dialog), "Quillora")
        self.assertEqual(world.window_type(dialog), ["DIALOG"])
        self.assertIsNone(world.transient_for(dialog), "the warning has no owner")
        time.sleep(2)  # the engine reports a failure and then an end; only one warning
        self.assertEqual(self.other_windows(), [dialog])

        after = time.time()
        world.type_text(self.window, "ainda aqui")
        world.wait_report("digitado", after=after, texto="ainda aqui")
        self.assertTrue(world.window_exists(dialog), "the warning stays while the window is used")

        world.press_keys(dialog, "Return")
        world.wait_window_gone(dialog)
        self.assertEqual(world.list_downloads(), [], "no partial file is left behind")
        self.assertEqual(world.all_recorded(), {})

    def test_with_every_name_taken_the_users_file_stays_and_the_warning_shows(self):
        folder = world.downloads_dir()
        with open(os.path.join(folder, "a.txt"), "w") as f:
            f.write("do usuario")
        for n in range(2, 1000):
            open(os.path.join(folder, "a (%d).txt" % n), "w").close()
        world.scenario("/dl/a", body="novo", headers=attachment("a.txt", "text/plain"))
        self.download("/dl/a")
        dialog = world.wait_window("Quillora", exclude=[self.window])
        time.sleep(2)
        self.assertEqual(self.other_windows(), [dialog])
        with open(os.path.join(folder, "a.txt")) as f:
            self.assertEqual(f.read(), "do usuario")
        self.assertEqual(len(world.list_downloads()), 999)
        self.assertEqual(world.all_recorded(), {})

    def test_code_opens_the_folder_not_the_file(self):
        world.add_handler("programa", ["application/x-executable", "application/x-pie-executable",
                                       "application/x-sharedlib", "application/x-shellscript",
                                       "application/x-desktop"])
        world.scenario("/dl/ferramenta", body_file="/bin/true", headers=attachment("ferramenta"))
        world.scenario("/dl/instalar", body="#!/bin/sh\necho instalado\n", headers=attachment("instalar.sh"))
        world.scenario("/dl/atalho", body="[Desktop Entry]\nType=Application\nName=Atalho\nExec=/bin/true\n",
                       headers=attachment("atalho.desktop"))
        self.download("/dl/ferramenta", "/dl/instalar", "/dl/atalho")
        shown = world.wait_recorded("directory", 3)
        self.assertEqual(shown, [world.downloads_dir()] * 3)
        self.assertEqual(world.list_downloads(), ["atalho.desktop", "ferramenta", "instalar.sh"])
        self.assertEqual(read(os.path.join(world.downloads_dir(), "ferramenta")), read("/bin/true"))
        self.assertEqual(world.recorded("programa"), [])
        self.assertEqual(world.recorded("text"), [], "a script is not handed to the text handler either")

    def test_hostile_names_land_in_the_downloads_folder_and_nowhere_else(self):
        marker = uuid.uuid4().hex
        names = ["../../fora.txt", "..", ".", "a/../../b.txt", "/etc/passwd", "   "]
        for i, name in enumerate(names):
            world.scenario("/dl/hostil-%d" % i, body="%s %d\n" % (marker, i),
                           headers=attachment(name, "text/plain"))
        self.download(*("/dl/hostil-%d" % i for i in range(len(names))))
        opened = world.wait_recorded("text", len(names))
        folder = world.downloads_dir()
        self.assertEqual(sorted(os.path.dirname(p) for p in opened), [folder] * len(names))
        self.assertEqual(len(world.list_downloads()), len(names))

        holding = []
        for top in ("/tmp", os.environ["HOME"]):
            for root, _, files in os.walk(top):
                for name in files:
                    path = os.path.join(root, name)
                    try:
                        if not os.path.islink(path) and marker.encode() in read(path):
                            holding.append(path)
                    except OSError:
                        pass
        self.assertEqual(sorted(set(holding)), sorted(os.path.join(folder, n) for n in world.list_downloads()))


class SamplePageTest(world.WorldTestCase):
    def test_the_sample_pages_report_link_saves_and_opens_the_pdf(self):
        world.serve_page("/entrar", '<meta http-equiv="refresh" content="0; url=/amostra">')
        program, window = self.start_and_wait()
        world.wait_page("/amostra")
        world.press_keys(window, "Tab", "Tab", "Return")  # past "Sair", onto the report link
        opened = world.wait_recorded("pdf")
        self.assertEqual(opened, [os.path.join(world.downloads_dir(), "relatorio-mensal.pdf")])
        self.assertEqual(read(opened[0]), read(os.path.join(HERE, "pages", "dl_relatorio-mensal.pdf")))


if __name__ == "__main__":
    unittest.main()
