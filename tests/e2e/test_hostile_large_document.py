"""Large documents through imprimir. The bridge refuses a call of 100 MB before parsing it,
so the program's memory stays within a small multiple of the document and nothing hangs; a
document of 20 MB, well under the limit, still prints. The memory of the program and of its
largest web process are printed beside the document's size. A file of its own, since
building, sending and laying out the documents takes a while."""

import os
import time
import unittest

import world
import test_hostile_pages as hostile


class LargeDocumentTest(hostile.HostileCase):
    def send(self, size):
        """Has the sign-in page send a report of size bytes through imprimir; returns the
        answer, the document's size, and the program's peak memory before and during."""
        path = os.path.join(world.world_dir(), "grande.html")
        with open(path, "w", encoding="utf-8") as f:
            line = "<p>Relatório mensal — situação %07d: ação concluída</p>\n"
            f.write("<!doctype html><meta charset=utf-8><title>grande</title>")
            i = 0
            while f.tell() < size:
                f.write(line % i)
                i += 1
        document = os.path.getsize(path)
        world.scenario("/grande", body_file=path, headers={"Content-Type": "text/html; charset=utf-8"})
        script = """
          fetch('/grande').then((r) => r.text()).then((html) => {
            relatar('carregado', {tamanho: html.length});
            return chamar('grande', 'imprimir', {html, nome: 'grande'});
          });
        """
        world.serve_page("/entrar", hostile.service_page(script, hostile.INPUT))
        program, main = self.start_and_wait()
        before = world.status_kib(program.pid, "VmHWM") * 1024
        peaks = {}

        def sample():
            for pid in world.process_tree(program.pid):
                peak = max(peaks.get(pid, ("", 0))[1], world.status_kib(pid, "VmHWM"))
                peaks[pid] = (world.command_name(pid), peak)

        loaded = world.wait_report("carregado", timeout=60)
        answer = world.wait_until(lambda: sample() or world.reports("chamada"), 180,
                                  "the call to end", interval=0.2)[0]
        window = None
        if answer["ok"]:
            window = world.wait_until(lambda: sample() or (world.find_windows("grande") or [None])[0], 180,
                                      "the print window", interval=0.2)
            dialog = world.wait_until(
                lambda: sample() or next((w for w in hostile.windows_of(program)
                                          if world.window_type(w) == ["DIALOG"]), None),
                300, "the print dialog", interval=0.2)
            dialog_after = time.time() - answer["t"]
            world.press_keys(dialog, "Escape")
            world.wait_window_gone(dialog, timeout=60)
            self.assertTrue(world.window_exists(window))
        sample()
        program_peak = peaks.get(program.pid, ("", 0))[1] * 1024
        web_peak = max((kib for name, kib in peaks.values() if name.startswith("WebKitWebProc")), default=0) * 1024
        print("\n%d bytes (%d characters): %s after %.1f s%s; peak memory: program %d MiB (%.1f x; "
              "%d MiB before the call), largest web process %d MiB (%.1f x)"
              % (document, loaded["tamanho"], "resolved" if answer["ok"] else "rejected: " + answer["valor"],
                 answer["t"] - loaded["quando"],
                 ", dialog %.1f s after" % dialog_after if answer["ok"] else "",
                 program_peak >> 20, program_peak / document, before >> 20, web_peak >> 20, web_peak / document))
        self.assert_responsive(main)
        world.close_window(main)
        if window:
            world.close_window(window)
        self.assertEqual(program.wait_exit(60), 0)
        return answer, document, before, program_peak

    def test_a_hundred_megabyte_document_is_refused_without_a_hang(self):
        answer, document, before, peak = self.send(100 * 1000 * 1000)
        self.assertFalse(answer["ok"], "a call over the bridge's limit must be refused")
        self.assertEqual(answer["valor"], "comando imprimir recusado: os argumentos passam de 64 MB")
        # The page's own copies live in its web process. The program gets the body from
        # the engine and keeps at most the limit of it; without the limit it grew by 33x.
        # A sanitizer's quarantine keeps freed memory on purpose, so there it proves nothing.
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(peak - before, 3 * document)

    def test_a_twenty_megabyte_document_is_printed(self):
        answer, _, _, _ = self.send(20 * 1000 * 1000)
        self.assertTrue(answer["ok"], answer)


if __name__ == "__main__":
    unittest.main()
