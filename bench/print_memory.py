"""The program's memory after print windows of large documents have been opened and
closed: `tests/e2e/sandbox python3 bench/print_memory.py [ROUNDS]`, with QUILLORA_BINARY set.
Prints the program's PSS after one small print (the print dialog's modules load once) and
after each round of five documents of 10 MB. A figure, not a test: it still grows."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import world  # noqa: E402
from test_print_documents import PrintDocumentCase, cancel, dialog_over  # noqa: E402

ROUNDS = int(sys.argv.pop(1)) if len(sys.argv) > 1 else 4


class PrintMemory(PrintDocumentCase):
    def test_print_memory(self):
        rounds, per_round, size = ROUNDS, 5, 10_000_000
        calls = [["primeira", 1000, ""]] + [["memoria-%d" % i, size, ""] for i in range(rounds * per_round)]
        program, main = self.start_with_calls(calls)

        def print_and_close(rows):
            windows = []
            for label, _, _ in rows:
                self.assertTrue(self.next_call(main, label, timeout=120)["ok"])
                windows.append(program.window(label, timeout=60))
            for window in windows:
                cancel(dialog_over(window, timeout=120))
                world.close_window(window)
                world.wait_window_gone(window, timeout=30)
            time.sleep(3)
            return world.pss_kib(program.pid)

        # The first print window loads the print dialog's modules and the printers' list once.
        before = print_and_close(calls[:1])
        after = [print_and_close(calls[1 + r * per_round:1 + (r + 1) * per_round]) for r in range(rounds)]
        print("\nprogram PSS after one small print %d MiB; after each %d documents of 10 MB: %s MiB"
              % (before >> 10, per_round, ", ".join(str(kib >> 10) for kib in after)))


if __name__ == "__main__":
    unittest.main()
