"""What the bench reads from outside a running program: its process tree, the tree's
memory (PSS) and CPU time from /proc, and X root-window properties as they change."""

import os
import subprocess
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def _stat(pid):
    """(ppid, utime + stime in ticks, start time in ticks) of a process, or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # fields[0] is the state (field 3 of stat(5)).
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def _exe(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


def _all_pids():
    return [int(e) for e in os.listdir("/proc") if e.isdigit()]


class ProcessTree:
    """A started program and every process it made. Helpers that a program detaches (they
    end up children of process 1, like a crash handler) count too when their executable
    lies under one of adopt_prefixes and they were started after the program."""

    def __init__(self, root, adopt_prefixes=()):
        self.root = root
        self.adopt_prefixes = tuple(adopt_prefixes)
        stat = _stat(root)
        self.root_start = stat[2] if stat else 0

    def pids(self):
        parents = {}
        starts = {}
        for pid in _all_pids():
            stat = _stat(pid)
            if stat:
                parents[pid], starts[pid] = stat[0], stat[2]
        members = {self.root} if self.root in parents else set()
        for pid, parent in parents.items():
            if (parent == 1 and self.adopt_prefixes and starts[pid] >= self.root_start
                    and _exe(pid).startswith(self.adopt_prefixes)):
                members.add(pid)
        grew = True
        while grew:
            grew = False
            for pid, parent in parents.items():
                if parent in members and pid not in members:
                    members.add(pid)
                    grew = True
        return sorted(members)

    def pss_kib(self):
        """Proportional set size of the whole tree, KiB."""
        total = 0
        for pid in self.pids():
            try:
                with open("/proc/%d/smaps_rollup" % pid) as f:
                    for line in f:
                        if line.startswith("Pss:"):
                            total += int(line.split()[1])
                            break
            except OSError:
                pass
        return total

    def cpu_ticks(self):
        """{pid: user + system ticks} of the tree now."""
        found = {}
        for pid in self.pids():
            stat = _stat(pid)
            if stat:
                found[pid] = stat[1]
        return found

    def cpu_share(self, seconds):
        """Share of one core the tree used over the next `seconds`, in percent. Processes
        that start meanwhile count from zero; those that end take their time with them."""
        before = self.cpu_ticks()
        started = time.monotonic()
        time.sleep(seconds)
        after = self.cpu_ticks()
        wall = time.monotonic() - started
        used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
        return 100.0 * used / TICKS / wall


class PeakMemory:
    """Samples the tree's PSS in the background until stopped; keeps the highest."""

    def __init__(self, tree, interval=0.1):
        self.tree = tree
        self.interval = interval
        self.peak = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.peak = max(self.peak, self.tree.pss_kib())
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()
        self.peak = max(self.peak, self.tree.pss_kib())
        return self.peak


class RootSpy:
    """Follows one property of the X root window (xprop -spy) and stamps each value with
    the time it was seen, so a change is timed without polling."""

    def __init__(self, prop):
        self.changes = []  # (time.time(), [window ids])
        self._lock = threading.Lock()
        self._process = subprocess.Popen(["xprop", "-root", "-spy", prop], stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self._process.stdout:
            seen = time.time()
            _, _, value = line.partition("#")
            ids = [int(v.strip().split()[0], 16) for v in value.split(",")
                   if v.strip().startswith("0x")]
            with self._lock:
                self.changes.append((seen, ids))

    def first(self, after, test):
        """The first time after `after` at which the value passed test(ids), or None."""
        with self._lock:
            for seen, ids in self.changes:
                if seen >= after and test(ids):
                    return seen
        return None

    def appeared(self, after):
        """{window id: time it first appeared in the list}, for ids new since `after`."""
        with self._lock:
            known = set()
            for seen, ids in self.changes:
                if seen < after:
                    known = set(ids)
            found = {}
            for seen, ids in self.changes:
                if seen >= after:
                    for w in ids:
                        if w not in known and w not in found:
                            found[w] = seen
        return found

    def close(self):
        self._process.terminate()
        self._process.wait()
