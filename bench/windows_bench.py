"""windows_bench.py [--rounds N] [--settle S] [--out DIR]

Runs inside tests/e2e/sandbox (bench/run --windows does that). Quillora.exe and the
bench's minimal host (bench/minimal_host.cpp) take turns under wine64 against the tests'
stand-in runtime, round after round in a rotating order, and one table is printed with
the goals beside it. The times come from inside each process: the stand-in writes, with
its exit report, the process's creation time (GetProcessTimes) and the first moment the
host reached each point of its start, on that same clock. Memory is read from /proc.
See bench/README.md.

Environment (bench/run sets it): QUILLORA_WINDOWS_PROGRAM, QUILLORA_MINIMAL_HOST,
QUILLORA_STANDIN, QUILLORA_WINE_PREFIX, QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import argparse
import glob
import json
import os
import re
import shutil
import statistics
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "windows", "e2e"))

import wine_world  # noqa: E402
from wine_world import world  # noqa: E402
from bench import failed_cell  # noqa: E402  (a failed run said as the Linux table says it)

QUILLORA = "Quillora.exe"
MINIMAL = "minimal host"
MINIMAL_TITLE = "Minimal host"
FILETIME_UNIX = 116444736000000000  # 1601 to 1970 in 100 ns
MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ ")


class Failed(Exception):
    pass


def ms(ticks):
    return ticks / 10000.0


def unix_seconds(filetime):
    return (filetime - FILETIME_UNIX) / 1e7


def image_size(path):
    """SizeOfImage from a PE file's optional header: how much of the address space its
    image takes once loaded."""
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<I", head, pe + 24 + 56)[0]


def private_memory(pid, images):
    """Private_Dirty of the process by where it lies, in KiB: the pages only this process
    holds and has written. images: {part: (file name, SizeOfImage)}. wine copies an
    image's sections into anonymous memory where it cannot map them from the file, so an
    image's pages are found by the address range its header's mapping begins, whether
    or not the file is named there."""
    mappings = []
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if MAPPING.match(line):
                fields = line.split(None, 5)
                start, end = (int(x, 16) for x in fields[0].split("-"))
                path = fields[5].strip() if len(fields) > 5 else ""
                mappings.append([start, end, int(fields[2], 16), path, 0])
            elif line.startswith("Private_Dirty:"):
                mappings[-1][4] += int(line.split()[1])
    ranges = {}
    for start, _, offset, path, _ in mappings:
        for part, (name, size) in images.items():
            if offset == 0 and os.path.basename(path) == name and part not in ranges:
                ranges[part] = (start, start + size)
    parts = dict.fromkeys(list(images) + ["wine's DLLs", "anonymous", "other"], 0)
    for start, _, _, path, kib in mappings:
        inside = [part for part, (low, high) in ranges.items() if low <= start < high]
        if inside:
            parts[inside[0]] += kib
        elif "/wine/" in path:
            parts["wine's DLLs"] += kib
        elif not path or path.startswith("["):
            parts["anonymous"] += kib
        else:
            parts["other"] += kib
    return parts


def wait_reaped(started, timeout=60):
    """(exit status, when it was reaped): a blocking wait in a thread, since a wait with
    a timeout polls at up to 50 ms."""
    ended = []
    waiter = threading.Thread(target=lambda: ended.append((started.process.wait(), time.time())), daemon=True)
    waiter.start()
    waiter.join(timeout)
    if not ended:
        raise Failed("%s still running after %.0f s" % (os.path.basename(started.exe), timeout))
    return ended[0]


class Bench:
    def __init__(self, args):
        self.args = args
        self.program = os.environ["QUILLORA_WINDOWS_PROGRAM"]
        self.minimal = os.environ["QUILLORA_MINIMAL_HOST"]
        self.results = {QUILLORA: {}, MINIMAL: {}}
        self.failures = {QUILLORA: [], MINIMAL: []}
        standin = ("WebView2Loader.dll", image_size(os.environ["QUILLORA_STANDIN"]))
        self.images = {
            QUILLORA: {"program image": (QUILLORA, image_size(self.program)), "stand-in image": standin},
            MINIMAL: {"program image": (os.path.basename(self.minimal), image_size(self.minimal)),
                      "stand-in image": standin},
        }

    def record(self, subject, figure, value):
        self.results[subject].setdefault(figure, []).append(value)
        print("  %-14s %-28s %.3f" % (subject, figure, value), flush=True)

    def start(self, program, args=()):
        return wine_world.WineProgram(args=args, program=program, connect=False)

    def report(self, started, what):
        report = world.wait_until(started.exit_report, 10, "the stand-in's exit report of " + what)
        if report["faults"] or report["live"]:
            raise Failed("%s left the stand-in's ledger unclean: %r" % (what, report))
        return report

    def done_with(self, started):
        started.stop()
        if started.channel:
            started.channel.close()
        shutil.rmtree(started.folder, ignore_errors=True)

    def start_figures(self, subject, times):
        created = times["created"]
        own = ms(times["environment"] - created) + ms(times["navigate"] - times["controller"])
        self.record(subject, "start_to_environment_ms", ms(times["environment"] - created))
        self.record(subject, "start_to_loaded_ms", ms(times["loaded"] - created))
        self.record(subject, "loaded_to_environment_ms", ms(times["environment"] - times["loaded"]))
        self.record(subject, "controller_to_navigate_ms", ms(times["navigate"] - times["controller"]))
        self.record(subject, "own_start_cost_ms", own)
        self.record(subject, "start_to_navigate_ms", ms(times["navigate"] - created))

    def memory_figures(self, subject, parts, report):
        total = sum(parts.values())
        self.record(subject, "private_mib", total / 1024)
        for name, kib in parts.items():
            self.record(subject, "private_%s_mib" % name, kib / 1024)
        heap = max(report["heap"]["at_first_page"], 0) / 1024
        self.record(subject, "standin_heap_kib", heap)
        self.record(subject, "standin_share_mib", (parts["stand-in image"] + heap) / 1024)
        # What Windows would count as the process's own: the images' pages are shared
        # there, and the stand-in's heap is not the program's.
        self.record(subject, "private_own_mib", (total - parts["program image"] - parts["stand-in image"] - heap) / 1024)

    # -- the runs -------------------------------------------------------------------------

    def quillora_run(self, record=True):
        """A first start with a fresh profile, its main window open for a while (memory),
        a second start handing over to it, then its window closed."""
        shutil.rmtree(wine_world.appdata(world.APP_ID), ignore_errors=True)
        shutil.rmtree(wine_world.user_folder("AppData", "Local", world.APP_ID), ignore_errors=True)
        first = self.start(self.program)
        second = None
        try:
            first.window(world.MAIN_TITLE, 60)
            time.sleep(self.args.settle)
            parts = private_memory(first.pid, self.images[QUILLORA]) if record else None
            second = self.start(self.program)
            status, reaped = wait_reaped(second)
            if status != 0:
                raise Failed("the second start ended with %s" % status)
            again = self.report(second, "the second start")["times"]
            if not first.running():
                raise Failed("Quillora.exe ended when started again")
            world.close_window(first.window(world.MAIN_TITLE, 10))
            if first.wait_exit(30) != 0:
                raise Failed("Quillora.exe ended with %s" % first.process.returncode)
            report = self.report(first, "Quillora.exe")
            if not record:
                return
            self.start_figures(QUILLORA, report["times"])
            self.record(QUILLORA, "spawn_to_start_ms", 1000 * (unix_seconds(report["times"]["created"]) - first.started))
            self.record(QUILLORA, "second_start_ms", ms(again["exiting"] - again["created"]))
            self.record(QUILLORA, "second_start_loaded_ms", ms(again["loaded"] - again["created"]))
            self.record(QUILLORA, "second_start_outside_ms", 1000 * (reaped - second.started))
            self.memory_figures(QUILLORA, parts, report)
        finally:
            for started in (second, first):
                if started:
                    self.done_with(started)

    def minimal_run(self, record=True):
        """The minimal host from start to its own end, once its page has loaded."""
        started = self.start(self.minimal)
        try:
            status, reaped = wait_reaped(started)
            if status != 0:
                raise Failed("the minimal host ended with %s" % status)
            times = self.report(started, "the minimal host")["times"]
            if not record:
                return
            self.start_figures(MINIMAL, times)
            self.record(MINIMAL, "spawn_to_start_ms", 1000 * (unix_seconds(times["created"]) - started.started))
            self.record(MINIMAL, "whole_run_ms", ms(times["exiting"] - times["created"]))
            self.record(MINIMAL, "whole_run_outside_ms", 1000 * (reaped - started.started))
        finally:
            self.done_with(started)

    def minimal_memory_run(self, record=True):
        """The minimal host kept open (--stay), its memory read as Quillora.exe's is."""
        started = self.start(self.minimal, ["--stay"])
        try:
            window = started.window(MINIMAL_TITLE, 60)
            time.sleep(self.args.settle)
            parts = private_memory(started.pid, self.images[MINIMAL])
            world.close_window(window)
            if started.wait_exit(30) != 0:
                raise Failed("the minimal host ended with %s" % started.process.returncode)
            report = self.report(started, "the minimal host")
            if not record:
                return
            self.memory_figures(MINIMAL, parts, report)
        finally:
            self.done_with(started)

    def guarded(self, subject, what, run, record=True):
        """A run that fails is noted and the bench goes on."""
        try:
            run(record)
        except Exception as error:  # noqa: BLE001 - any failure of one run is reported, not fatal
            text = "%s: %s" % (type(error).__name__, str(error).splitlines()[0] if str(error) else "")
            print("  %s: %s failed: %s" % (subject, what, text), flush=True)
            self.failures[subject].append("%s: %s" % (what, text))

    def run(self):
        runs = [(QUILLORA, "start", self.quillora_run), (MINIMAL, "whole run", self.minimal_run),
                (MINIMAL, "memory", self.minimal_memory_run)]
        # One of each, not counted: the prefix's caches and the page cache warmed.
        print("warming up", flush=True)
        for subject, what, run in runs:
            self.guarded(subject, "warm-up " + what, run, record=False)
        self.failures = {QUILLORA: [], MINIMAL: []}
        for r in range(self.args.rounds):
            shift = r % len(runs)
            for subject, what, run in runs[shift:] + runs[:shift]:
                print("round %d: %s, %s" % (r + 1, subject, what), flush=True)
                self.guarded(subject, "round %d %s" % (r + 1, what), run)
        return self.results


# -- the table ------------------------------------------------------------------------------

FIGURES = [
    ("start_to_environment_ms", "start → first CreateCoreWebView2EnvironmentWithOptions", "ms"),
    ("start_to_loaded_ms", "  start → the stand-in's DllMain", "ms"),
    ("loaded_to_environment_ms", "  the stand-in's DllMain → first CreateCoreWebView2EnvironmentWithOptions", "ms"),
    ("controller_to_navigate_ms", "controller made → first Navigate", "ms"),
    ("own_start_cost_ms", "own start cost (the two above)", "ms"),
    ("start_to_navigate_ms", "start → first Navigate (the runtime's share and the window included)", "ms"),
    ("second_start_ms", "second start → its exit, the first running", "ms"),
    ("second_start_loaded_ms", "  start → the stand-in's DllMain", "ms"),
    ("whole_run_ms", "whole run: start → exit once its page loaded", "ms"),
    ("spawn_to_start_ms", "wine's own: launcher's spawn → process start", "ms"),
    ("second_start_outside_ms", "second start, from outside: spawn → reaped", "ms"),
    ("whole_run_outside_ms", "whole run, from outside: spawn → reaped", "ms"),
    ("private_mib", "private memory (Private_Dirty), main window open", "MiB"),
    ("private_anonymous_mib", "  anonymous: heaps, stacks, wine's own", "MiB"),
    ("private_program image_mib", "  the program's image (wine copied its sections)", "MiB"),
    ("private_wine's DLLs_mib", "  wine's DLLs, written pages", "MiB"),
    ("private_stand-in image_mib", "  the stand-in's image", "MiB"),
    ("private_other_mib", "  other mappings", "MiB"),
    ("standin_heap_kib", "the stand-in's own heap at the first page", "KiB"),
    ("standin_share_mib", "the stand-in's share: its image and its heap", "MiB"),
    ("private_own_mib", "private memory less the images and the stand-in's heap", "MiB"),
]


def median(results, subject, key):
    values = results[subject].get(key)
    return statistics.median(values) if values else None


def cell(values, unit):
    if not values:
        return "—"
    digits = 1 if unit != "KiB" else 0
    m = statistics.median(values)
    if len(values) == 1:
        return "%.*f" % (digits, m)
    return "%.*f (%.*f–%.*f)" % (digits, m, digits, min(values), digits, max(values))


def table(results, failures):
    lines = ["| figure | unit | %s | %s | Q ÷ minimal | Q − minimal |" % (QUILLORA, MINIMAL),
             "|---|---|---|---|---|---|"]
    for key, label, unit in FIGURES:
        cells = []
        for subject in (QUILLORA, MINIMAL):
            values = results[subject].get(key)
            reasons = [failure.split(": ", 1)[1] for failure in failures[subject]]
            cells.append(failed_cell("—", reasons) if not values and reasons else cell(values, unit))
        q, m = median(results, QUILLORA, key), median(results, MINIMAL, key)
        ratio = "%.2f" % (q / m) if q is not None and m else "—"
        difference = "%+.1f" % (q - m) if q is not None and m is not None else "—"
        lines.append("| %s | %s | %s | %s | %s | %s |" % (label, unit, cells[0], cells[1], ratio, difference))
    return "\n".join(lines)


def goals(results):
    def verdict(ok):
        return "—" if ok is None else ("met" if ok else "not met")

    rows = ["| goal | result | |", "|---|---|---|"]
    second = median(results, QUILLORA, "second_start_ms")
    whole = median(results, MINIMAL, "whole_run_ms")
    ok = second <= 1.5 * whole if second is not None and whole else None
    rows.append("| second start ≤ 1.5 × the minimal host's whole run | %s | %s |" % (
        "%.1f ms against 1.5 × %.1f = %.1f ms (%.2f×)" % (second, whole, 1.5 * whole, second / whole)
        if ok is not None else "no figure", verdict(ok)))
    own_q = median(results, QUILLORA, "own_start_cost_ms")
    own_m = median(results, MINIMAL, "own_start_cost_ms")
    ok = own_q <= own_m + 20 if own_q is not None and own_m is not None else None
    rows.append("| own start cost ≤ the minimal host's + 20 ms | %s | %s |" % (
        "%.1f ms against %.1f + 20 ms (%+.1f ms)" % (own_q, own_m, own_q - own_m) if ok is not None else "no figure",
        verdict(ok)))
    for key, what in (("private_own_mib", "less the images and the stand-in's heap"), ("private_mib", "as read")):
        q, m = median(results, QUILLORA, key), median(results, MINIMAL, key)
        ok = q <= 1.5 * m if q is not None and m else None
        rows.append("| private memory ≤ 1.5 × the minimal host's, %s | %s | %s |" % (
            what, "%.1f MiB against %.1f MiB (%.2f×)" % (q, m, q / m) if ok is not None else "no figure",
            verdict(ok)))
    return "\n".join(rows)


def sizes(program):
    folder = os.path.dirname(os.path.abspath(program))
    files = [("Quillora.exe", program)]
    files += [("the setup (%s)" % os.path.basename(p), p) for p in sorted(glob.glob(os.path.join(folder, "*-setup.exe")))]
    files += [("the MSI (%s)" % os.path.basename(p), p) for p in sorted(glob.glob(os.path.join(folder, "*.msi")))]
    files += [("minimal_host.exe (for comparison)", os.environ["QUILLORA_MINIMAL_HOST"]),
              ("the stand-in's WebView2Loader.dll (tests only)", os.environ["QUILLORA_STANDIN"])]
    rows = ["| file | bytes | MiB |", "|---|---|---|"]
    for name, path in files:
        size = os.path.getsize(path)
        rows.append("| %s | %d | %.2f |" % (name, size, size / 1048576))
    return "\n".join(rows), {name: os.path.getsize(path) for name, path in files}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=7, help="rounds of each run (default 7)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds from the window showing to reading its memory (default 3)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "bench-windows"), help="where results go")
    args = parser.parse_args()

    wine_world.make_world()
    bench = Bench(args)
    results = bench.run()
    stamp = time.strftime("%Y-%m-%d %H:%M")
    cpus = sorted(os.sched_getaffinity(0))
    text = table(results, bench.failures)
    goal_text = goals(results)
    size_text, size_bytes = sizes(bench.program)
    notes = ["- %s, %s" % (subject, failure) for subject, items in bench.failures.items() for failure in items]
    out = "\n\n".join([text, goal_text, size_text] + (["Runs that failed:\n" + "\n".join(notes)] if notes else []))
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"when": stamp, "rounds": args.rounds, "cpus": cpus, "results": results,
                   "failures": bench.failures, "sizes": size_bytes}, f, indent=1)
    with open(os.path.join(args.out, "table.md"), "w") as f:
        f.write(out + "\n")
    print("\nmedian (min–max) of %d rounds; %s; %d of %d cores (%s)\n" % (
        args.rounds, stamp, len(cpus), os.cpu_count(), ",".join(map(str, cpus))))
    print(out)
    print("\nsaved in %s/table.md and results.json" % args.out)


if __name__ == "__main__":
    main()
