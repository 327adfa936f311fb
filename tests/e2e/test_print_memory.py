"""The program's own memory after print windows of large documents have been opened and
closed. A file of its own, which CTest runs alone: a reading of memory taken while other
worlds load the machine mixes their pace into it."""

import os
import time
import unittest

import world
from test_print_documents import PrintDocumentCase


class PrintMemoryTest(PrintDocumentCase):
    @unittest.skipIf("ASAN_OPTIONS" in os.environ, "a sanitizer's quarantine keeps freed memory on purpose")
    def test_twenty_large_documents_opened_and_closed_leave_the_programs_memory_where_it_was(self):
        # The small round loads the print dialog's modules and the printers' list, and whatever
        # five windows open at once need, once.
        rounds = [[("pequena-%d" % i, 1000) for i in range(5)]]
        rounds += [[("memoria-%d-%d" % (r, i), 10_000_000) for i in range(5)] for r in range(4)]
        program, main = self.start_with_rounds(rounds)

        # The program's own memory, not its share of the libraries it maps with the web
        # processes, which moves as they come and go. Read with the main window in front and
        # drawn, so that its own picture of the page (a few MiB, kept or dropped as the engine
        # sees fit) is held each time.
        def memory():
            world.activate(main)
            world.wait_painted(main)
            time.sleep(1)
            return world.status_kib(program.pid, "RssAnon")

        figures = []
        for labels in rounds:
            self.print_and_close_round(program, main, labels)
            time.sleep(1)
            figures.append(memory())
        before = figures[0]
        try:
            world.wait_until(lambda: memory() <= 1.1 * before, 20, "the program's memory to come back")
        except world.WorldTimeout:
            self.fail("the program's memory after five small documents and after each five of 10 MB: %s KiB, now %d"
                      % (", ".join(map(str, figures)), memory()))


if __name__ == "__main__":
    unittest.main()
