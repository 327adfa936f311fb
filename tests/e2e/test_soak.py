"""A short soak: the program driven through cycles of use (bench/soak.py, the week-long
run's own driver), each cycle's end read from outside with the program at rest. It fails on
what grows with the cycles, a thing left behind by every navigation, print window, download,
zoom change, search, notification or second start: descriptors, threads, X windows or engine processes; and on a
print window's web process that outlives its window. Absolute figures are not judged."""

import os
import sys
import unittest

import world

sys.path.insert(0, os.path.join(world.ROOT, "bench"))
import soak  # noqa: E402

CYCLES = 10
EACH_CYCLE = {"navigation": 8, "print": 1, "download": 1, "zoom": 2, "second_start": 2, "find": 1,
              "notification": 3}
# Once each, after the level has been read, the kills far enough apart for each to get
# its restart: cycles 3, 6 and 9 (the phase shifts an operation's turn within the run).
ONCE = {"renderer_kill": 0.7, "offline": 0.4, "network_kill": 0.1}
LEVEL_CYCLE = 2   # the level is read at the end of this cycle
WATCHED = (("fds", "file descriptors"), ("threads", "threads"), ("x_windows", "X windows"),
           ("engine_total", "engine processes"))


class SoakTest(world.WorldTestCase):
    def test_cycles_of_use_leave_nothing_behind(self):
        totals = {op: n * CYCLES for op, n in EACH_CYCLE.items()}
        totals.update({op: 1 for op in ONCE})
        plan = soak.Plan(totals, CYCLES, interval=5.0, phases=ONCE)
        # Loose: a two-core machine running other worlds beside this one is slow to end a process.
        run = soak.Soak(plan, settle=30.0, web_end_timeout=30.0, level_cycle=LEVEL_CYCLE - 1).run()
        folder = world.artifacts_dir(self.id())
        text = soak.save(run, folder, draw=False) if folder else soak.summary(run)
        print("\n" + soak.summary(run))
        for q in run.quiet + [run.settled]:
            print("  cycle %4.1f: %s" % (q["progress"], ", ".join("%s %d" % (label, q[key]) for key, label in WATCHED)))
        self.assertEqual(run.driver.done, {op: totals.get(op, 0) for op in run.driver.done}, text)

        # A thing left by every cycle is one more for each of the cycles after the level;
        # what one cycle opens and a later one closes, or a first use that stays, is less.
        cycles_after = CYCLES - LEVEL_CYCLE
        level = run.level()
        for key, label in WATCHED:
            with self.subTest(label):
                grown = run.settled[key] - level[key]
                self.assertLess(grown, cycles_after / 2,
                                "%s grew from %d to %d over %d cycles: %s"
                                % (label, level[key], run.settled[key], cycles_after,
                                   [q[key] for q in run.quiet]))
        self.assertEqual(run.driver.late_web_ends, 0,
                         "print windows whose web process outlived them: see the output above")


if __name__ == "__main__":
    unittest.main()
