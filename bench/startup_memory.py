"""Start-up time and memory of the program, each the median of several starts.

Run inside the test world:  tests/e2e/sandbox python3 bench/startup_memory.py [RUNS]

- mapped: from starting the process to its main window being mapped (visible);
- sign-in: from starting the process to the service's sign-in page reporting itself shown;
- PSS: proportional set size of the whole process tree (the program, its web and network
  processes and their sandbox helpers), from /proc/<pid>/smaps_rollup, with the sign-in page
  shown and two seconds of quiet.
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import world  # noqa: E402


def visible_main_window():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillora$"],
                            capture_output=True, text=True)
    return result.stdout.split()


def one_run():
    world.stop_programs()
    world.reset_service()
    world.clear_program_state()
    started = time.monotonic()
    program = world.start_program()
    while not visible_main_window():
        if not program.running():
            raise SystemExit("the program ended at start-up:\n" + program.stderr())
        time.sleep(0.005)
    mapped = time.monotonic() - started
    world.wait_page("/entrar")
    signed_in = time.monotonic() - started
    time.sleep(2)
    tree = world.process_tree(program.pid)
    parts = {pid: (world.command_name(pid), world.pss_kib(pid)) for pid in tree}
    program.stop()
    return mapped, signed_in, parts


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    mapped, signed_in, totals, last = [], [], [], None
    for i in range(runs):
        m, s, parts = one_run()
        total = sum(kib for _, kib in parts.values())
        mapped.append(m)
        signed_in.append(s)
        totals.append(total)
        last = parts
        print("run %d: mapped %.3f s, sign-in shown %.3f s, PSS %.1f MiB (%d processes)"
              % (i + 1, m, s, total / 1024, len(parts)))
    print()
    print("median of %d runs" % runs)
    print("  start to main window mapped  %.3f s  (min %.3f, max %.3f)"
          % (statistics.median(mapped), min(mapped), max(mapped)))
    print("  start to sign-in page shown  %.3f s  (min %.3f, max %.3f)"
          % (statistics.median(signed_in), min(signed_in), max(signed_in)))
    print("  process tree PSS             %.1f MiB (min %.1f, max %.1f)"
          % (statistics.median(totals) / 1024, min(totals) / 1024, max(totals) / 1024))
    print("  last run, by process:")
    for pid, (name, kib) in sorted(last.items(), key=lambda item: -item[1][1]):
        print("    %-22s %8.1f MiB" % (name, kib / 1024))


if __name__ == "__main__":
    main()
