"""The program's memory after print windows of large documents have been opened and
closed: `tests/e2e/sandbox python3 bench/print_memory.py [ROUNDS]`, with QUILLORA_BINARY set.
Prints the program's PSS and its own (anonymous) memory after a round of five small prints
(the print dialog's modules load once, and what five windows open at once need) and after
each round of five documents of 10 MB."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import world  # noqa: E402
from test_print_documents import PrintDocumentCase  # noqa: E402

ROUNDS = int(sys.argv.pop(1)) if len(sys.argv) > 1 else 4


class PrintMemory(PrintDocumentCase):
    def test_print_memory(self):
        rounds = [[("pequena-%d" % i, 1000) for i in range(5)]]
        rounds += [[("memoria-%d-%d" % (r, i), 10_000_000) for i in range(5)] for r in range(ROUNDS)]
        program, main = self.start_with_rounds(rounds)
        figures = []
        for labels in rounds:
            self.print_and_close_round(program, main, labels)
            time.sleep(3)
            figures.append((world.pss_kib(program.pid) >> 10, world.status_kib(program.pid, "RssAnon") >> 10))
        print("\nprogram PSS (own anonymous memory) after five small prints %d (%d) MiB; "
              "after each five documents of 10 MB: %s MiB"
              % (figures[0] + (", ".join("%d (%d)" % f for f in figures[1:]),)))


if __name__ == "__main__":
    unittest.main()
