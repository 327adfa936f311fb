"""Files the engine cannot show are saved like any download, whatever their headers say, while
what it can show still shows; and a Downloads folder that is not there is made first."""

import io
import os
import shutil
import struct
import time
import unittest
import zipfile
import zlib

import world

ZIP_TYPE = "application/zip"
SHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
USER_DIRS = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "user-dirs.dirs")
# The colour of the image served to be shown: nothing else on the page has it.
IMAGE_COLOUR = (0x1e, 0x8a, 0x5c)


def zip_bytes(members):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name, text in members.items():
            archive.writestr(name, text)
    return data.getvalue()


def png_bytes(width, height, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


FILES = {
    "dados.zip": (ZIP_TYPE, zip_bytes({"leia-me.txt": "dados do mes\n"})),
    "planilha.xlsx": (SHEET_TYPE, zip_bytes({"[Content_Types].xml": '<?xml version="1.0"?><Types/>',
                                             "xl/workbook.xml": "<workbook/>"})),
}


def serve_file(path, content_type, body, **extra_headers):
    """Answers path with body's bytes, of content_type, without an attachment header."""
    stored = os.path.join(world.world_dir(), "servidos", path.strip("/").replace("/", "_"))
    os.makedirs(os.path.dirname(stored), exist_ok=True)
    with open(stored, "wb") as f:
        f.write(body)
    world.scenario(path, body_file=stored, headers={"Content-Type": content_type, **extra_headers})


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, text):
    with open(path, "w") as f:
        f.write(text)


def write_user_dirs(download_dir):
    write_file(USER_DIRS, 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="%s"\n' % download_dir)


def shows_colour(window, rgb):
    """Whether the window's pixels include the colour rgb anywhere."""
    histogram = world._tool("import", "-window", str(window), "-depth", "8", "-format", "%c", "histogram:info:-").stdout
    return ("#%02X%02X%02X" % rgb) in histogram.upper()


class UnviewableFilesTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.add_handler("zip", [ZIP_TYPE])
        world.add_handler("planilha", [SHEET_TYPE])

    def test_a_zip_and_a_spreadsheet_without_an_attachment_header_are_saved_and_opened(self):
        for name, (content_type, body) in FILES.items():
            serve_file("/arquivos/" + name, content_type, body)
        links = "".join('<p><a href="/arquivos/%s">%s</a></p>' % (n, n) for n in FILES)
        world.serve_page("/entrar", '<!doctype html><meta charset="utf-8"><title>Arquivos</title>%s'
                                    '<script src="/static/relatorio.js"></script>' % links)
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        folder = world.downloads_dir()
        for count, (name, (content_type, body)) in enumerate(FILES.items(), start=1):
            world.press_keys(window, "Tab", "Return")  # the next link, in the top frame
            recorder = "zip" if content_type == ZIP_TYPE else "planilha"
            opened = world.wait_recorded(recorder)
            self.assertEqual(opened, [os.path.join(folder, name)])
            self.assertEqual(read(opened[0]), body)
            self.assertEqual(len(world.requests("/arquivos/" + name)), 1, "fetched once, saved once")
        self.assertEqual(world.list_downloads(), sorted(FILES))
        self.assertEqual(world.current_page()["pagina"], "/entrar", "the page stays where it was")
        self.assertEqual([w for w in world.find_windows("Quillora") if w != window], [], "nothing is asked")

    def test_an_attachment_of_an_unviewable_type_is_saved_once(self):
        content_type, body = FILES["dados.zip"]
        serve_file("/arquivos/anexo", content_type, body,
                   **{"Content-Disposition": 'attachment; filename="anexo.zip"'})
        world.serve_page("/entrar", '<!doctype html><meta charset="utf-8"><a href="/arquivos/anexo">anexo</a>'
                                    '<script src="/static/relatorio.js"></script>')
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        world.press_keys(window, "Tab", "Return")
        opened = world.wait_recorded("zip")
        time.sleep(2)  # a second download would be under way by now
        self.assertEqual(world.recorded("zip"), [os.path.join(world.downloads_dir(), "anexo.zip")])
        self.assertEqual(world.list_downloads(), ["anexo.zip"])
        self.assertEqual(read(opened[0]), body)

    def test_an_unviewable_file_inside_a_frame_and_an_error_answer_are_not_saved(self):
        content_type, body = FILES["dados.zip"]
        serve_file("/arquivos/no-quadro.zip", content_type, body)
        world.scenario("/arquivos/faltando.zip", status=404, body="nada",
                       headers={"Content-Type": content_type})
        world.serve_page("/entrar", '<!doctype html><meta charset="utf-8"><iframe src="/arquivos/no-quadro.zip">'
                                    '</iframe><a href="/arquivos/faltando.zip">falta</a>'
                                    '<script src="/static/relatorio.js"></script>')
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_request("/arquivos/no-quadro.zip")
        world.press_keys(window, "Tab", "Tab", "Return")  # past the frame, onto the link
        world.wait_request("/arquivos/faltando.zip")
        time.sleep(2)
        self.assertEqual(world.list_downloads(), [])
        self.assertEqual(world.all_recorded(), {})


class ViewableFilesTest(world.WorldTestCase):
    def test_a_page_and_an_image_still_show(self):
        serve_file("/arquivos/imagem.png", "image/png", png_bytes(240, 160, IMAGE_COLOUR))
        world.serve_page("/arquivos/pagina", '<!doctype html><meta charset="utf-8"><title>Pagina</title>'
                                             '<a href="/arquivos/imagem.png">imagem</a>'
                                             '<script src="/static/relatorio.js"></script>')
        world.serve_page("/entrar", '<!doctype html><meta charset="utf-8"><a href="/arquivos/pagina">pagina</a>'
                                    '<script src="/static/relatorio.js"></script>')
        program, window = self.start_and_wait()
        world.wait_page("/entrar")
        world.press_keys(window, "Tab", "Return")
        world.wait_page("/arquivos/pagina")
        self.assertFalse(shows_colour(window, IMAGE_COLOUR))
        world.press_keys(window, "Tab", "Return")
        world.wait_until(lambda: shows_colour(window, IMAGE_COLOUR), 15, "the image to show")
        time.sleep(1)
        self.assertEqual(world.list_downloads(), [])
        self.assertEqual(world.all_recorded(), {})


class MissingDownloadsFolderTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        with open(USER_DIRS) as f:
            saved = f.read()
        self.addCleanup(write_file, USER_DIRS, saved)
        world.add_handler("zip", [ZIP_TYPE])
        self.content_type, self.body = FILES["dados.zip"]
        # An attachment: saved whatever the type, by the engine's own rule.
        serve_file("/arquivos/dados.zip", self.content_type, self.body,
                   **{"Content-Disposition": 'attachment; filename="dados.zip"'})
        world.serve_page("/entrar", '<!doctype html><meta charset="utf-8"><a href="/arquivos/dados.zip">dados</a>'
                                    '<script src="/static/relatorio.js"></script>')
        self.umask = os.umask(0o022)
        os.umask(self.umask)

    def download(self):
        after = time.time()
        program, window = self.start_and_wait()
        world.wait_page("/entrar", after=after)
        world.press_keys(window, "Tab", "Return")
        return window

    def test_a_removed_or_not_yet_made_folder_is_made_and_the_file_lands_in_it(self):
        home = os.environ["HOME"]
        for named, folder, made in (("$HOME/Downloads", world.downloads_dir(), world.downloads_dir()),
                                    ("$HOME/Arquivos/Baixados", os.path.join(home, "Arquivos", "Baixados"),
                                     os.path.join(home, "Arquivos"))):
            with self.subTest(named=named):
                world.stop_programs()
                world.clear_recorded()
                shutil.rmtree(made, ignore_errors=True)
                write_user_dirs(named)
                self.download()
                opened = world.wait_recorded("zip")
                self.assertEqual(opened, [os.path.join(folder, "dados.zip")])
                self.assertEqual(read(opened[0]), self.body)
                for step in {made, folder}:
                    self.assertEqual(os.stat(step).st_mode & 0o7777, 0o755 & ~self.umask, step)
                shutil.rmtree(os.path.join(home, "Arquivos"), ignore_errors=True)

    def test_a_folder_named_outside_home_is_not_made_and_the_warning_shows(self):
        outside = os.path.join(world.world_dir(), "fora")
        for named in (outside + "/Baixados", "$HOME/../fora/Baixados"):
            with self.subTest(named=named):
                world.stop_programs()
                shutil.rmtree(outside, ignore_errors=True)
                write_user_dirs(named)
                window = self.download()
                dialog = world.wait_window("Quillora", exclude=[window])
                self.assertEqual(world.window_type(dialog), ["DIALOG"])
                self.assertFalse(os.path.exists(outside))
                self.assertEqual(world.all_recorded(), {})


if __name__ == "__main__":
    unittest.main()
