"""bench.py [--rounds N] [--print-rounds N] [--print-sizes 1,10,50] [--subjects a,b,c] [--perf DIR] [--out DIR]

Runs inside tests/e2e/sandbox (bench/run does that). Starts Quillora and its peers in turn,
round after round so that a busy moment of the machine falls on all of them alike, and
prints one table: the median and spread of each figure, and Quillora's figure divided by
each peer's. Everything is read from outside the programs: the test service's request log
and page reports, /proc, and the X server. See bench/README.md.
"""

import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import world  # noqa: E402
import observe  # noqa: E402
import subjects  # noqa: E402

PRINT_SIZES_MB = (1, 10, 50)
PRINT_PAGE = os.path.join(HERE, "pages", "imprimir.html")
SETTLE = 3.0         # after the sign-in page reports itself shown, before memory is read
PRINT_SETTLE = 2.0   # after the page has made its report, before the idle memory is read
CPU_WINDOW = 10.0
CHECKING_WINDOW = 9.0  # the opening screen gives up on the probe after 10 s


def log_file(subject, what):
    folder = os.path.join(world.world_dir(), "logs")
    os.makedirs(folder, exist_ok=True)
    return open(os.path.join(folder, "%s-%s.log" % (subject.name.split()[0].lower(), what)), "a")


def serve_opening_screen(ui):
    """The opening screen the peers load: the very page Quillora has built in."""
    world.reset_service()
    world.serve_page(subjects.OPENING_PATH, ui["index.html"])
    world.scenario("/bench/logo.svg", body=ui["logo.svg"], headers={"Content-Type": "image/svg+xml"})


class Profile:
    """perf record over the CPUs this bench may run on, from now until stop(); nothing when
    no folder is given."""

    def __init__(self, folder, name):
        self.process = None
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
        self.process = subprocess.Popen(["perf", "record", "-q", "-a", "-C", cpus, "-F", "499", "-g",
                                         "-o", os.path.join(folder, name + ".data")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # perf has its events open

    def stop(self):
        if self.process:
            self.process.send_signal(signal.SIGINT)
            self.process.wait()


def wait_probe(process, timeout=60):
    """The opening screen's first health probe; a program that ends first fails at once."""
    def seen():
        found = world.requests("/api/saude")
        if not found and process.poll() is not None:
            raise RuntimeError("ended (status %s) before asking for /api/saude" % process.returncode)
        return found
    return world.wait_until(seen, timeout, "1 request(s) for /api/saude")[0]


def windows_of(pid):
    return [w for w in world.find_windows(".+") if world.window_pid(w) == pid]


def stop(process, tree):
    """Closes the program's windows as a user would, then ends what is left of its tree."""
    if process.poll() is None:
        for w in windows_of(process.pid):
            world.close_window(w)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    deadline = time.monotonic() + 10
    while True:
        left = [p for p in tree.pids() if p != process.pid]
        if not left:
            return
        if time.monotonic() > deadline:
            for pid in left:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
        time.sleep(0.1)


class Bench:
    def __init__(self, args, ui):
        self.args = args
        self.ui = ui
        self.subjects = subjects.all_subjects(args.binary, args.subjects.split(","))
        self.results = {s.name: {} for s in self.subjects}
        self.failed = {s.name: {} for s in self.subjects}  # figure -> why its runs failed
        self.failures = []
        self.focus = observe.RootSpy("_NET_ACTIVE_WINDOW")
        self.clients = observe.RootSpy("_NET_CLIENT_LIST")

    def guarded(self, subject, what, figures, run, *args):
        """One run; a program that fails in it (a timeout, a crash) is noted against the
        figures the run would have given, and the bench goes on with the next."""
        try:
            run(subject, *args)
        except Exception as error:  # noqa: BLE001 - any failure of one program's run is its row, not the end
            text = "%s: %s" % (type(error).__name__, (str(error).splitlines() or [""])[0])
            print("  %-28s %s failed: %s" % (subject.name, what, text), flush=True)
            for figure in figures:
                self.failed[subject.name].setdefault(figure, []).append(text)
            self.failures.append("%s, %s: %s" % (subject.name, what, text))

    def record(self, subject, figure, value):
        self.results[subject.name].setdefault(figure, []).append(value)
        print("  %-28s %-34s %s" % (subject.name, figure, "%.3f" % value if value is not None else "n/a"),
              flush=True)

    def in_turn(self, rounds):
        """(round, subject) pairs, the order of subjects turning from round to round."""
        for r in range(rounds):
            shift = r % len(self.subjects)
            for subject in self.subjects[shift:] + self.subjects[:shift]:
                yield r, subject

    # -- start, memory, idle CPU, second start ------------------------------------------

    def start_run(self, subject):
        serve_opening_screen(self.ui)
        started = time.time()
        process = subject.start(log_file(subject, "start"))
        tree = observe.ProcessTree(process.pid, subject.adopt_prefixes)
        try:
            probe = wait_probe(process)
            self.record(subject, "start_to_probe_s", probe["time"] - started)
            page = world.wait_page("/entrar", timeout=60)
            self.record(subject, "start_to_sign_in_s", page["quando"] - started)
            time.sleep(SETTLE)
            self.record(subject, "pss_sign_in_mib", tree.pss_kib() / 1024)
            self.record(subject, "cpu_sign_in_idle_pct", tree.cpu_share(self.args.idle_seconds))
            if subject.single_instance:
                self.record(subject, "second_start_ms", self.second_start(subject, process))
        finally:
            stop(process, tree)

    def second_start(self, subject, first):
        """From starting the program again, while its window is minimised, until the
        second process has ended and a window of the first holds the focus."""
        main = windows_of(first.pid)[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", str(main)], check=False)
        world.wait_until(lambda: world.active_window() != main, 10, "the minimised window to lose focus")
        time.sleep(0.5)
        started = time.time()
        again = subject.start_again(log_file(subject, "again"))
        ended = []
        waiter = threading.Thread(target=lambda: (again.wait(), ended.append(time.time())))
        waiter.start()
        owners = {}

        def focused_since():
            def ours(ids):
                if not ids or ids[0] == 0:
                    return False
                if ids[0] not in owners:
                    owners[ids[0]] = world.window_pid(ids[0])
                return owners[ids[0]] == first.pid
            return self.focus.first(started, ours)

        focused = world.wait_until(lambda: ended and focused_since(), 30,
                                   "the second start to end and the window to take focus", interval=0.02)
        waiter.join()
        print("    second start: exited after %.0f ms, focus after %.0f ms"
              % (1000 * (ended[0] - started), 1000 * (focused - started)), flush=True)
        return 1000 * (max(ended[0], focused) - started)

    # -- CPU while the opening screen checks, and without a connection -------------------

    def states_run(self, subject):
        serve_opening_screen(self.ui)
        # The probe's answer comes after the page has given up: checking, then no connection.
        world.scenario("/api/saude", delay=30)
        process = subject.start(log_file(subject, "states"))
        tree = observe.ProcessTree(process.pid, subject.adopt_prefixes)
        try:
            probe = wait_probe(process)["time"]
            time.sleep(max(0.0, probe + 0.5 - time.time()))
            self.record(subject, "cpu_checking_pct", tree.cpu_share(CHECKING_WINDOW))
            time.sleep(max(0.0, probe + 11.0 - time.time()))
            self.record(subject, "cpu_no_connection_pct", tree.cpu_share(CPU_WINDOW))
        finally:
            stop(process, tree)

    # -- imprimir -------------------------------------------------------------------------

    def print_run(self, subject, megabytes):
        serve_opening_screen(self.ui)
        with open(PRINT_PAGE, encoding="utf-8") as f:
            world.serve_page("/entrar", f.read().replace("@TAMANHO@", str(megabytes * 1000 * 1000)))
        subject.prepare_print(megabytes * 1000 * 1000)
        process = subject.start(log_file(subject, "print"))
        tree = observe.ProcessTree(process.pid, subject.adopt_prefixes)
        try:
            world.wait_report("pronto", timeout=120)
            main = world.wait_until(lambda: next(iter(windows_of(process.pid)), None), 30, "the main window")
            time.sleep(PRINT_SETTLE)
            idle = tree.pss_kib()
            profile = Profile(self.args.perf, "print-%dmb-%s-%d" % (
                megabytes, re.sub("[^a-z0-9]+", "-", subject.name.lower()).strip("-"), time.time()))
            peak = observe.PeakMemory(tree)
            clicked = time.time()
            world.click(main, subjects.WINDOW[0] // 2, 300)
            asked = world.wait_report("clique", timeout=30)["quando"]
            kinds = {}

            def dialog():
                for w, seen in self.clients.appeared(clicked).items():
                    if w not in kinds:
                        kinds[w] = world.window_type(w) if world.window_pid(w) == process.pid else []
                    if kinds[w] == ["DIALOG"]:
                        return seen
                return None

            shown = world.wait_until(dialog, 300, "the print dialog", interval=0.2)
            profile.stop()
            time.sleep(1.0)
            self.record(subject, "print_%dmb_dialog_s" % megabytes, shown - asked)
            highest = peak.stop()
            self.record(subject, "print_%dmb_peak_mib" % megabytes, highest / 1024)
            self.record(subject, "print_%dmb_growth_mib" % megabytes, (highest - idle) / 1024)
        finally:
            stop(process, tree)

    def run(self):
        # One start each, not counted: libraries in the page cache, caches of fonts,
        # GStreamer and shaders made, as on any computer after its first start.
        print("warming up", flush=True)
        for subject in self.subjects:
            if subject.print_only:
                self.guarded(subject, "warm-up", [], self.print_run, 1)
            else:
                self.guarded(subject, "warm-up", [], self.start_run)
        self.results = {s.name: {} for s in self.subjects}
        for r, subject in self.in_turn(self.args.rounds):
            if subject.print_only:
                continue
            print("round %d: %s" % (r + 1, subject.name), flush=True)
            self.guarded(subject, "round %d start" % (r + 1), START_FIGURES, self.start_run)
            self.guarded(subject, "round %d checking" % (r + 1), STATES_FIGURES, self.states_run)
        for megabytes in self.args.print_sizes:
            for r, subject in self.in_turn(self.args.print_rounds):
                print("imprimir %d MB, round %d: %s" % (megabytes, r + 1, subject.name), flush=True)
                self.guarded(subject, "imprimir %d MB round %d" % (megabytes, r + 1),
                             ["print_%dmb_%s" % (megabytes, k) for k in ("dialog_s", "peak_mib", "growth_mib")],
                             self.print_run, megabytes)
        self.focus.close()
        self.clients.close()
        return self.results


# -- the table ------------------------------------------------------------------------------

START_FIGURES = ["start_to_probe_s", "start_to_sign_in_s", "pss_sign_in_mib", "cpu_sign_in_idle_pct", "second_start_ms"]
STATES_FIGURES = ["cpu_checking_pct", "cpu_no_connection_pct"]

FIGURES = [
    ("start_to_probe_s", "start → health probe arrives", "s"),
    ("start_to_sign_in_s", "start → sign-in page loaded", "s"),
    ("pss_sign_in_mib", "memory, sign-in page shown (PSS)", "MiB"),
    ("second_start_ms", "second start → 2nd exited, focus", "ms"),
] + [item for mb in PRINT_SIZES_MB for item in (
    ("print_%dmb_dialog_s" % mb, "imprimir %d MB → print dialog" % mb, "s"),
    ("print_%dmb_peak_mib" % mb, "imprimir %d MB, peak memory (PSS)" % mb, "MiB"),
    ("print_%dmb_growth_mib" % mb, "imprimir %d MB, peak growth over idle (PSS)" % mb, "MiB"),
)] + [
    ("cpu_checking_pct", "CPU, checking (pulsing bar), 9 s", "% core"),
    ("cpu_no_connection_pct", "CPU, no connection, 10 s", "% core"),
    ("cpu_sign_in_idle_pct", "CPU, sign-in page idle, {idle_seconds:g} s", "% core"),
]


def cell(values, unit):
    values = [v for v in values or [] if v is not None]
    if not values:
        return "—", None
    median = statistics.median(values)
    # The CPU figures are read in clock ticks: a tenth of a point is one tick in ten seconds.
    digits = 0 if unit in ("ms", "MiB") else (2 if unit in ("s", "% core") else 1)
    text = "%.*f (%.*f–%.*f)" % (digits, median, digits, min(values), digits, max(values))
    return text, median


def failed_cell(text, reasons):
    """A cell that says when its program failed: alone when no run gave a figure."""
    if not reasons:
        return text
    if text == "—":
        reason = reasons[0] if len(reasons[0]) <= 64 else reasons[0][:reasons[0].rfind(" ", 0, 63)] + " …"
        return "failed: %s%s" % (reason, " (%d×)" % len(reasons) if len(reasons) > 1 else "")
    return "%s, %d failed" % (text, len(reasons))


def table(results, names, failed=None, **labels):
    failed = failed or {}
    head = "| figure | unit | " + " | ".join(names) + " | " + " | ".join(
        "Q ÷ %s" % n for n in names[1:]) + " |"
    lines = [head, "|" + "---|" * (2 + len(names) + len(names) - 1)]
    for key, label, unit in FIGURES:
        cells, medians = [], []
        for name in names:
            text, median = cell(results.get(name, {}).get(key), unit)
            text = failed_cell(text, failed.get(name, {}).get(key))
            cells.append(text)
            medians.append(median)
        ratios = []
        for median in medians[1:]:
            q = medians[0]
            ratios.append("%.2f" % (q / median) if q is not None and median not in (None, 0) else "—")
        lines.append("| %s | %s | %s | %s |" % (label.format(**labels), unit, " | ".join(cells), " | ".join(ratios)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=7, help="runs of each start figure (default 7)")
    parser.add_argument("--print-rounds", type=int, default=3, help="runs of each imprimir size (default 3)")
    parser.add_argument("--print-sizes", default=",".join(map(str, PRINT_SIZES_MB)),
                        type=lambda text: [int(t) for t in text.split(",") if t],
                        help="imprimir sizes in MB (default %s)" % ",".join(map(str, PRINT_SIZES_MB)))
    parser.add_argument("--subjects", default="quillora,minibrowser,chromium,minibrowser-file",
                        help="comma-separated, Quillora first (also: minibrowser-nocomp, quillora:PATH[=LABEL], "
                             "quillora-unconfined)")
    parser.add_argument("--idle-seconds", type=float, default=CPU_WINDOW,
                        help="how long the idle sign-in page's CPU is read (default %g s)" % CPU_WINDOW)
    parser.add_argument("--binary", default=world.binary(), help="the Quillora binary")
    parser.add_argument("--perf", metavar="DIR",
                        help="perf record each imprimir from the click to the dialog, one file each in DIR")
    parser.add_argument("--opening-screen", help="the built index.html (default: beside the binary)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "bench"), help="where results go")
    args = parser.parse_args()

    ui = {}
    built = args.opening_screen or os.path.join(os.path.dirname(os.path.abspath(args.binary)), "src", "ui", "index.html")
    for name, path in (("index.html", built),
                       ("logo.svg", os.path.join(ROOT, "ui", "logo.svg"))):
        with open(path, encoding="utf-8") as f:
            ui[name] = f.read()

    bench = Bench(args, ui)
    names = [s.name for s in bench.subjects]
    results = bench.run()
    text = table(results, names, bench.failed, idle_seconds=args.idle_seconds)
    if bench.failures:
        text += "\n\nRuns that failed:\n" + "\n".join("- " + f for f in bench.failures)
    os.makedirs(args.out, exist_ok=True)
    stamp = time.strftime("%Y-%m-%d %H:%M")
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"when": stamp, "binary": args.binary, "rounds": args.rounds,
                   "print_rounds": args.print_rounds, "results": results, "failures": bench.failures}, f, indent=1)
    with open(os.path.join(args.out, "table.md"), "w") as f:
        f.write(text + "\n")
    print("\nmedian (min–max) of %d runs, imprimir %d runs; %s; %d of %d cores\n" % (
        args.rounds, args.print_rounds, stamp, len(os.sched_getaffinity(0)), os.cpu_count()))
    print(text)
    print("\nsaved in %s/table.md and results.json" % args.out)


if __name__ == "__main__":
    main()
