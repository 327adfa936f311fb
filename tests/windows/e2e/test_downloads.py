"""Downloads of Quillora.exe under wine: the stand-in proposes a path as the runtime would
(outside Downloads, in the profile's temporary folder), the shell's ResultFilePath is read
back, the bytes land there, and the end of the download opens the file or warns."""

import ntpath
import os
import shutil
import time
import unittest

import wine_world
from wine_world import WineTestCase, wait_until, world

USER_HOME = "C:\\users\\%s" % wine_world.USER
PROPOSED_FOLDER = USER_HOME + "\\AppData\\Local\\Temp"
DOWNLOADS = USER_HOME + "\\Downloads"
COMPLETED, INTERRUPTED = 2, 1  # COREWEBVIEW2_DOWNLOAD_STATE_*
NETWORK_FAILED = 2  # COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED

# (files already in Downloads (a trailing "/" is a folder), proposed name, name chosen)
NAMES = [
    ([], "relatorio.pdf", "relatorio.pdf"),
    (["relatorio.pdf", "relatorio (2).pdf"], "relatorio.pdf", "relatorio (3).pdf"),
    (["arquivo"], "arquivo", "arquivo (2)"),
    ([".config"], ".config", ".config (2)"),
    (["dados.tar.gz"], "dados.tar.gz", "dados.tar (2).gz"),
    ([], "   ", "arquivo"),
    ([], " nota .txt", " nota .txt"),
    (["foto.png", "foto (2).png/"], "foto.png", "foto (3).png"),
    ([], "relatório de março.csv", "relatório de março.csv"),
]


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


class DownloadsTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()

    def start_download(self, name, uri="https://www.quillora.com.br/baixar/arquivo"):
        answer = self.program.send("download", view=self.main, Uri=uri, MimeType="application/octet-stream",
                                   ResultFilePath=ntpath.join(PROPOSED_FOLDER, name))
        self.assertIs(answer.get("Cancel", False), False, "a download was refused")
        return answer

    def test_names_placed_free_in_downloads(self):
        for present, proposed, chosen in NAMES:
            with self.subTest(present=present, proposed=proposed):
                wine_world.clear_downloads()
                for name in present:
                    path = os.path.join(wine_world.downloads_dir(), name.rstrip("/"))
                    if name.endswith("/"):
                        os.makedirs(path)
                    else:
                        with open(path, "w") as f:
                            f.write("já estava aqui")
                answer = self.start_download(proposed)
                self.assertEqual(answer["ResultFilePath"], ntpath.join(DOWNLOADS, chosen))
                # The files already there are left as they were.
                for name in present:
                    if not name.endswith("/"):
                        with open(os.path.join(wine_world.downloads_dir(), name)) as f:
                            self.assertEqual(f.read(), "já estava aqui")
                self.program.send("download_state", download=answer["download"], content="novo",
                                  State=COMPLETED)
                with open(wine_world.to_host_path(answer["ResultFilePath"])) as f:
                    self.assertEqual(f.read(), "novo")
        self.close_and_check(self.program, self.window)

    def test_two_at_once_never_share_a_name_and_a_finished_one_opens(self):
        first = self.start_download("relatorio.pdf")
        second = self.start_download("relatorio.pdf")
        self.assertNotEqual(first["ResultFilePath"], second["ResultFilePath"])
        for answer in (first, second):
            self.assertEqual(ntpath.dirname(answer["ResultFilePath"]), DOWNLOADS)

        self.program.send("download_state", download=second["download"], content="segundo",
                          BytesReceived=7, TotalBytesToReceive=7, State=COMPLETED)
        self.program.send("download_state", download=first["download"], content="primeiro",
                          BytesReceived=8, TotalBytesToReceive=8, State=COMPLETED)
        for answer, content in ((first, "primeiro"), (second, "segundo")):
            with open(wine_world.to_host_path(answer["ResultFilePath"])) as f:
                self.assertEqual(f.read(), content)
        opened = world.wait_recorded("opener", 2)
        self.assertEqual(sorted(opened), sorted(wine_world.host_file_url(a["ResultFilePath"])
                                                for a in (first, second)))
        self.close_and_check(self.program, self.window)

    def test_a_program_is_shown_in_its_folder_and_not_run(self):
        answer = self.start_download("instalador.exe")
        # A program that shows itself when run: the stand-in's own probe, its bytes put where
        # the runtime would have written them.
        shutil.copy(os.environ["QUILLORA_STANDIN_PROBE"], wine_world.to_host_path(answer["ResultFilePath"]))
        self.program.send("download_state", download=answer["download"], State=COMPLETED)
        # wine's shell shows a folder in its explorer, titled after the folder.
        folder = world.wait_window("Downloads", 15)
        self.assertNotEqual(world.window_pid(folder), self.program.pid)
        time.sleep(2.0)
        self.assertEqual(world.find_windows("Sonda"), [], "the downloaded program was run")
        ran = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc")))
               if "instalador" in command_line(pid)]
        self.assertEqual(ran, [], "the downloaded program was run")
        self.assertEqual(world.recorded("opener"), [])
        world.close_window(folder)
        self.close_and_check(self.program, self.window)

    def test_a_failure_warns_without_an_owner(self):
        answer = self.start_download("relatorio.pdf")
        self.program.send("download_state", download=answer["download"], State=INTERRUPTED,
                          InterruptReason=NETWORK_FAILED)
        warning = wait_until(lambda: next(iter(self.warnings()), None), 15, "the warning dialog")
        self.assertIsNone(world.transient_for(warning))
        time.sleep(1.0)
        self.assertEqual(len(self.warnings()), 1, "one warning per failed download")
        self.assertEqual(world.recorded("opener"), [], "a failed download was opened")
        folder = wine_world.world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, "warning.png"), warning)
        self.close_warnings()
        self.close_and_check(self.program, self.window)

    def warnings(self):
        """Windows titled "Quillora" other than the main window, of this program."""
        return [w for w in world.find_windows(world.MAIN_TITLE)
                if w != self.window and world.window_pid(w) == self.program.pid]

    def close_warnings(self):
        for warning in self.warnings():
            world.close_window(warning)
            wait_until(lambda: not world.window_exists(warning), 10, "the warning to close")


class DownloadBoxTest(WineTestCase):
    """The box over the running downloads: an owned pop-up at the main window's bottom
    right, its one static text the program's own line, following the bytes as the
    stand-in reports them, gone once none runs."""

    def setUp(self):
        super().setUp()
        self.start_at_opening_screen()

    def boxes(self):
        return [w for w in self.program.send("windows") if w["class"] == "Quillora.DownloadBox"]

    def wait_text(self, text):
        def shown():
            boxes = self.boxes()
            return boxes if boxes and [c["text"] for c in boxes[0]["controls"]] == [text] else None
        [box] = wait_until(shown, 10, "the box saying %r (it shows %r)" % (text, self.boxes()))
        return box

    def test_the_box_follows_the_running_downloads(self):
        main = next(w for w in self.program.send("windows") if w["class"] == "Quillora.WebWindow")
        world.activate(self.window)
        first = self.program.send("download", view=self.main, Uri="https://www.quillora.com.br/baixar/relatorio",
                                  MimeType="application/pdf", TotalBytesToReceive=1000,
                                  ResultFilePath=ntpath.join(PROPOSED_FOLDER, "relatorio.pdf"))
        box = self.wait_text("Baixando relatorio.pdf… 0 %")
        self.assertEqual(box["owner_title"], world.MAIN_TITLE)
        self.assertEqual([c["class"] for c in box["controls"]], ["Static"])
        # Over the view, at the client area's bottom right, inside it.
        left, top, right, bottom = box["rect"]
        c_left, c_top, c_right, c_bottom = main["client"]
        self.assertTrue(c_left <= left < right <= c_right and c_top <= top < bottom <= c_bottom, (box, main))
        self.assertLess(c_right - right, 40)
        self.assertLess(c_bottom - bottom, 40)
        # It came without taking the focus from the window.
        self.assertEqual(world.active_window(), self.window)

        self.program.send("download_state", download=first["download"], BytesReceived=500)
        self.wait_text("Baixando relatorio.pdf… 50 %")
        folder = wine_world.world.artifacts_dir(self.id())
        if folder:
            # For a person to look at: the whole screen, since the box is a window of its own.
            time.sleep(1.0)
            world.screenshot(os.path.join(folder, "box.png"))
        # One of unknown size: a count, and no share.
        second = self.program.send("download", view=self.main, Uri="https://www.quillora.com.br/baixar/anexo",
                                   MimeType="application/pdf",
                                   ResultFilePath=ntpath.join(PROPOSED_FOLDER, "anexo.pdf"))
        self.wait_text("Baixando 2 arquivos…")
        self.program.send("download_state", download=second["download"], content="a;b", State=COMPLETED)
        self.wait_text("Baixando relatorio.pdf… 50 %")
        self.program.send("download_state", download=first["download"], BytesReceived=1000)
        self.wait_text("Baixando relatorio.pdf… 100 %")
        self.program.send("download_state", download=first["download"], content="pdf", State=COMPLETED)
        wait_until(lambda: not self.boxes(), 10, "the box gone")
        world.wait_recorded("opener", 2)
        self.close_and_check(self.program, self.window)

    def test_a_failed_download_leaves_no_box(self):
        answer = self.program.send("download", view=self.main, Uri="https://www.quillora.com.br/baixar/relatorio",
                                   MimeType="application/pdf", TotalBytesToReceive=2000,
                                   ResultFilePath=ntpath.join(PROPOSED_FOLDER, "relatorio.pdf"))
        self.wait_text("Baixando relatorio.pdf… 0 %")
        self.program.send("download_state", download=answer["download"], State=INTERRUPTED,
                          InterruptReason=NETWORK_FAILED)
        wait_until(lambda: not self.boxes(), 10, "the box gone")
        warnings = wait_until(lambda: [w for w in world.find_windows(world.MAIN_TITLE)
                                       if w != self.window and world.window_pid(w) == self.program.pid], 15,
                              "the warning")
        for warning in warnings:
            world.close_window(warning)
        self.close_and_check(self.program, self.window)


if __name__ == "__main__":
    unittest.main()
