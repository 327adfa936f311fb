"""Faults the program must survive: a kill while it writes its window state, many starts at
the same moment, a manifest service that breaks, and its web and network processes dying."""

import fcntl
import json
import os
import random
import signal
import shutil
import subprocess
import threading
import time
import unittest

import world

MANIFEST = "/desktop/versao.json"
NOTICE = "Atualização do Quillora"
RECORD_KEYS = {"width", "height", "x", "y", "maximized", "visible", "decorated", "fullscreen"}


def engine_processes():
    """pid -> name of every web engine helper process alive in the world."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        name = world.command_name(pid)
        if name.startswith("WebKit") and not world.process_ended(pid):
            found[pid] = name
    return found


def check_whole_state_file(test, path, old_text, marker):
    """The file is the old text exactly, or a whole file written by the program."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    if text == old_text:
        return "old"
    document = json.loads(text)  # raises on a torn file
    test.assertEqual(set(document["principal"]), RECORD_KEYS, text)
    test.assertEqual(document[marker]["width"], 901, "a record of another label was lost:\n" + text)
    return "new"


def kill_each_soon_after_it_appears(find, seconds, after=0.5):
    """For `seconds`, kills every process find() lists once it has lived `after` seconds;
    returns the pids killed."""
    killed, first_seen = set(), {}
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for pid in find():
            first_seen.setdefault(pid, time.monotonic())
            if pid not in killed and time.monotonic() - first_seen[pid] > after:
                killed.add(pid)
                os.kill(pid, signal.SIGKILL)
        time.sleep(0.02)
    return killed


class Lane:
    """A session of its own (bus and configuration folder), so that several programs run
    side by side, each as the one instance of its session."""

    def __init__(self, number):
        self.folder = os.path.join(world.world_dir(), "lane-%d" % number)
        os.makedirs(self.folder, exist_ok=True)
        bus = os.path.join(self.folder, "bus")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + bus],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        world.wait_until(lambda: os.path.exists(bus), 10, "the lane's bus")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus,
                    "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
                    "XDG_DATA_HOME": os.path.join(self.folder, "data"),
                    "XDG_CACHE_HOME": os.path.join(self.folder, "cache")}
        self.state = os.path.join(self.env["XDG_CONFIG_HOME"], world.APP_ID, ".window-state.json")
        os.makedirs(os.path.dirname(self.state), exist_ok=True)

    def close(self):
        self.bus.terminate()
        self.bus.wait(5)


class WindowStateKillTest(world.WorldTestCase):
    KILLS = 300
    LANES = 4

    def test_a_kill_at_any_moment_of_the_exit_leaves_the_file_whole(self):
        # Hundreds of starts: run a copy, which a rebuild meanwhile cannot take away.
        copy = os.path.join(world.world_dir(), "bin", "quillora")
        shutil.copy2(world.binary(), copy)
        shutil.copy2(os.path.join(os.path.dirname(world.binary()), world.MODULE_FILE), os.path.dirname(copy))
        real = world.binary()
        os.environ["QUILLORA_BINARY"] = copy
        self.addCleanup(os.environ.__setitem__, "QUILLORA_BINARY", real)
        lanes = [Lane(n) for n in range(self.LANES)]
        for lane in lanes:
            self.addCleanup(lane.close)
        rng = random.Random(int(os.environ.get("QUILLORA_FAULT_SEED", "0")) or None)

        # How long the exit takes here, window closed to process gone.
        exits = []
        for _ in range(3):
            program = world.start_program(env=lanes[0].env)
            window = program.window()
            closed = time.monotonic()
            world.close_window(window)
            self.assertEqual(program.wait_exit(10), 0)
            exits.append(time.monotonic() - closed)
        exit_time = sorted(exits)[1]

        outcomes = {"old": 0, "new": 0, "killed": 0, "exited": 0, "debris": 0}
        failures = []
        counter = iter(range(1, self.KILLS + 1))
        lock = threading.Lock()

        def run_lane(lane):
            seed = rng.random()
            lane_rng = random.Random(seed)
            while True:
                with lock:
                    iteration = next(counter, None)
                if iteration is None:
                    return
                try:
                    kill_once(lane, iteration, lane_rng.uniform(0, exit_time * 1.5))
                except Exception as error:  # noqa: BLE001 (reported below, with its input)
                    failures.append("kill %d: %r" % (iteration, error))
                    return

        def kill_once(lane, iteration, delay):
            marker = "marca-%d" % iteration
            record = {"width": 1000 + iteration % 200, "height": 700, "x": 40, "y": 30,
                      "maximized": False, "visible": True, "decorated": True,
                      "fullscreen": False, "lixo": iteration}
            old_text = json.dumps({"principal": record, marker: dict(record, width=901, lixo=None)})
            with open(lane.state, "w") as f:
                f.write(old_text)
            program = world.start_program(env=lane.env)
            window = program.window()
            folder = os.path.dirname(lane.state)
            # What an earlier kill left beside the file is gone once the program is up.
            stale = [n for n in os.listdir(folder) if n != ".window-state.json"]
            if stale:
                raise AssertionError("left from an earlier kill: %s" % stale)
            world.close_window(window)
            if iteration % 2:
                # Anywhere from the close to a little after the usual end of the exit.
                time.sleep(delay)
            else:
                # The moment the new file is begun, beside the old one.
                deadline = time.monotonic() + 10
                while (len(os.listdir(folder)) < 2 and program.process.poll() is None
                       and time.monotonic() < deadline):
                    pass
            program.process.send_signal(signal.SIGKILL)
            status = program.process.wait(10)
            if status not in (0, -signal.SIGKILL):
                raise AssertionError("status %s:\n%s" % (status, program.stderr()))
            found = check_whole_state_file(self, lane.state, old_text, marker)
            leftovers = [n for n in os.listdir(folder) if n != ".window-state.json"]
            with lock:
                outcomes[found] += 1
                outcomes["exited" if status == 0 else "killed"] += 1
                outcomes["debris"] += len(leftovers)

        threads = [threading.Thread(target=run_lane, args=(lane,)) for lane in lanes]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        done = outcomes["old"] + outcomes["new"]
        statuses = outcomes
        debris = outcomes["debris"]
        world.stop_programs()
        print("\n%d kills (exit takes %.0f ms): file old %d, new %d; killed %d, already ended %d; "
              "temporary files left %d, each removed by the next start" % (done, exit_time * 1000, outcomes["old"], outcomes["new"],
                                           statuses["killed"], statuses["exited"], debris))
        self.assertGreater(outcomes["old"], 0)
        self.assertGreater(outcomes["new"], 0)
        # Helpers of killed programs end with them.
        world.wait_until(lambda: not engine_processes(), 30,
                         "the engine's helpers of killed programs to end")


class SimultaneousStartsTest(world.WorldTestCase):
    STARTS = 20

    def test_twenty_starts_at_once_make_one_main_window(self):
        gate = os.path.join(world.world_dir(), "gate")
        wrapper = os.path.join(world.world_dir(), "bin", "quillora-at-the-gate")
        with open(wrapper, "w") as f:
            # Each start waits at the gate, then becomes the program (same process).
            f.write('#!/bin/sh\nflock -s "%s" true\nexec "%s" "$@"\n' % (gate, world.binary()))
        os.chmod(wrapper, 0o755)
        held = open(gate, "w")
        fcntl.flock(held, fcntl.LOCK_EX)
        real = world.binary()
        os.environ["QUILLORA_BINARY"] = wrapper
        try:
            programs = [self.start() for _ in range(self.STARTS)]
        finally:
            os.environ["QUILLORA_BINARY"] = real
        time.sleep(1)  # every start waiting at the gate
        self.assertTrue(all(p.running() for p in programs))
        fcntl.flock(held, fcntl.LOCK_UN)
        held.close()

        ended = world.wait_until(
            lambda: (lambda gone: gone if len(gone) >= self.STARTS - 1 else None)(
                [p for p in programs if not p.running()]), 60, "all but one start to end")
        time.sleep(2)
        running = [p for p in programs if p.running()]
        self.assertEqual(len(running), 1, "programs still running")
        self.assertEqual([p.process.returncode for p in ended], [0] * (self.STARTS - 1),
                         "\n".join(p.stderr() for p in ended))
        main = running[0].window()
        self.assertEqual(world.find_windows(world.MAIN_TITLE), [main])
        world.wait_page("/entrar")
        self.assertEqual(len(world.requests(MANIFEST)), 1)

        world.close_window(main)
        self.assertEqual(running[0].wait_exit(10), 0)
        self.assertEqual(set(world.read_window_state()["principal"]), RECORD_KEYS)


class ManifestServiceFaultTest(world.WorldTestCase):
    def test_a_broken_manifest_service_shows_nothing_stalls_nothing_and_keeps_no_one_waiting(self):
        huge = os.path.join(world.world_dir(), "enorme.json")
        with open(huge, "wb") as f:
            f.write(b'{"versao":"9.0.0","notas":"' + b"x" * (100 << 20) + b'"}')
        slow_body = json.dumps({"versao": "9.0.0"}) + " " * 2000  # 100 s at one byte per 50 ms
        rows = [
            ("connection reset", dict(mode="reset")),
            ("one byte at a time", dict(mode="slow", body=slow_body, interval=0.05)),
            ("a body of 100 MB", dict(body_file=huge)),
        ]
        for name, scenario in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                world.scenario(MANIFEST, **scenario)
                program = self.start()
                main = program.window()
                world.wait_request(MANIFEST)
                # The window's own work goes on meanwhile: its navigation hook lets the
                # sign-in page in, and that page runs.
                world.wait_page("/entrar", timeout=15)
                time.sleep(2)
                self.assertEqual(world.find_windows(NOTICE), [], name)
                self.assertTrue(program.running(), name)
                closed = time.monotonic()
                world.close_window(main)
                status = program.wait_exit(5)
                took = time.monotonic() - closed
                print("\n%s: ended %.2f s after the window closed" % (name, took))
                self.assertEqual(status, 0, name)
                self.assertLess(took, 1.0, name)


class EngineProcessTest(world.WorldTestCase):
    """The engine's renderer (web process) and network process, killed from outside."""

    AZUL = "#0b1f4d"

    def renderers(self, program):
        return world.children_named(program.pid, "WebKitWebProces")

    def assert_given_up(self, main, probes):
        """A moment after the last restart: no further probes, and the native panel in the
        opening screen's colours fills the one main window."""
        time.sleep(3)
        self.assertEqual(len(world.requests("/api/saude")), probes)
        world.wait_until(lambda: world.pixel(main, 20, 20) == self.AZUL, 10, "the panel's colour")
        self.assertEqual(world.find_windows(world.MAIN_TITLE), [main])

    def retry_from_the_panel(self, main):
        """The panel's button, which has the focus, tries again with a fresh allowance."""
        asked = time.time()
        world.press_keys(main, "Return")
        world.wait_page("/entrar", timeout=15, after=asked)

    def kill_renderers(self, program):
        killed = self.renderers(program)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        return killed

    def test_a_killed_renderer_comes_back_to_the_opening_screen_and_the_service(self):
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        for attempt in range(3):  # each well apart: a renderer that dies now and then
            probes = len(world.requests("/api/saude"))
            killed_at = time.time()
            self.assertTrue(self.kill_renderers(program))
            world.wait_request("/api/saude", count=probes + 1, timeout=15)
            page = world.wait_page("/entrar", timeout=15, after=killed_at)
            self.assertEqual(page["desktop"]["versao"], "1.0.0")
        self.assertEqual(world.find_windows(world.MAIN_TITLE), [main])
        self.assertTrue(program.running())

    def test_a_renderer_that_keeps_dying_is_given_up_and_the_no_connection_panel_stays(self):
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        # Each renderer dies a moment after it has started, as on a page that kills it.
        killed = kill_each_soon_after_it_appears(lambda: self.renderers(program), seconds=20)
        print("\n%d renderers started and killed in 20 s" % len(killed))
        # The first one and three restarts, then no more.
        self.assertEqual(len(killed), 4)
        self.assert_given_up(main, len(world.requests("/api/saude")))
        self.assertEqual(self.renderers(program), [])

        self.retry_from_the_panel(main)
        self.assertEqual(len(self.renderers(program)), 1)
        closed = time.monotonic()
        world.close_window(main)
        self.assertEqual(program.wait_exit(5), 0)
        self.assertLess(time.monotonic() - closed, 1.0)

    def network_processes(self, program):
        return world.children_named(program.pid, "WebKitNetworkPr")

    def test_a_killed_network_process_brings_the_opening_screen_back_and_it_goes_on_to_the_service(self):
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        for attempt in range(3):  # each well apart: a network process that dies now and then
            [network] = world.wait_until(lambda: self.network_processes(program) or None, 10,
                                         "the network process")
            probes = len(world.requests("/api/saude"))
            renderers = self.renderers(program)
            killed_at = time.time()
            os.kill(network, signal.SIGKILL)
            # By itself: the engine tells the page nothing, yet the opening screen
            # probes the service again and hands over to sign-in, every time, in a
            # renderer of its own: the old one may still hold on to the lost process.
            world.wait_request("/api/saude", count=probes + 1, timeout=15)
            page = world.wait_page("/entrar", timeout=15, after=killed_at)
            print("\nnetwork process killed: the sign-in page reported again %.2f s later"
                  % (page["_time"] - killed_at))
            self.assertEqual(page["desktop"]["versao"], "1.0.0")
            self.assertNotIn(network, self.network_processes(program))
            self.assertTrue(renderers)
            self.assertFalse(set(renderers) & set(self.renderers(program)))
        self.assertEqual(world.find_windows(world.MAIN_TITLE), [main])
        self.assertTrue(program.running())

    def test_a_network_process_that_keeps_dying_is_given_up_and_the_no_connection_panel_stays(self):
        program, main = self.start_and_wait()
        world.wait_page("/entrar")
        # Each network process dies a moment after it has started.
        killed = kill_each_soon_after_it_appears(lambda: self.network_processes(program), seconds=15)
        probes = len(world.requests("/api/saude"))
        print("\n%d network processes killed in 15 s; opening screen shown %d times" % (len(killed), probes))
        # The first start and three restarts, then no more. A process may die before the
        # page it serves has probed, so the probes may be fewer, never more. Once the panel
        # shows, the engine may start a process or two more by itself for the page behind
        # it, which load nothing (the probes below stay); a restart loop would be dozens.
        self.assertGreaterEqual(len(killed), 4)
        self.assertLessEqual(len(killed), 8)
        self.assertLessEqual(probes, 4)
        self.assert_given_up(main, probes)

        self.retry_from_the_panel(main)
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
