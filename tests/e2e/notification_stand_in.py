"""The desktop's notification service for a world: notification_service.py started on the
world's session bus, what it recorded read back, and the user played through it."""

import json
import os
import subprocess
import time

import world

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_NAME = "org.freedesktop.Notifications"
BUS_PATH = "/org/freedesktop/Notifications"
CONTROL = "br.com.quillora.tests.NotificationControl"


def _ahead():
    # Ahead of everything else the machine runs: a test world on a loaded machine
    # otherwise answers late now and then, and the engine gives notifications up.
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
        return
    except (OSError, AttributeError):
        pass
    try:
        os.nice(-10)
    except OSError:
        pass  # a world without the right to either: the service answers as soon as it is scheduled


class StandIn:
    """notification_service.py on the world's session bus; calls() reads what it recorded."""

    def __init__(self, capabilities=(), path=None, stdout=None):
        self.path = path or os.path.join(world.world_dir(), "notifications-%d.jsonl" % time.monotonic_ns())
        # The engine asks a service for its capabilities once a run, with 20 ms to answer,
        # and gives notifications up for that run if it is late: a desktop's service answers
        # at once, and so must this one on a busy machine.
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "notification_service.py"),
                                         self.path, *capabilities], stdout=stdout,
                                        preexec_fn=_ahead)
        world.wait_until(lambda: self.calls("ready"), 10, "the stand-in notification service to own its name")

    def calls(self, call=None):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            found = [json.loads(line) for line in f if line.endswith("\n")]
        return [c for c in found if call is None or c["call"] == call]

    def wait_calls(self, call, count=1, timeout=world.DEFAULT_TIMEOUT, program=None):
        """The calls once `count` have come; on a timeout, what came and what the program said."""
        try:
            return world.wait_until(lambda: len(self.calls(call)) >= count and self.calls(call), timeout,
                                    "%d %s call(s) at the notification service" % (count, call))
        except world.WorldTimeout as late:
            said = program.stderr()[-2000:] if program else ""
            raise AssertionError("%s; the service got %s; the program said:\n%s"
                                 % (late, [c["call"] for c in self.calls()], said)) from None

    def control(self, method, *args):
        subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", BUS_PATH,
                        "--method", CONTROL + "." + method, *map(str, args)],
                       check=True, capture_output=True)

    def click(self, notification_id):
        """A click on the notification: its default action."""
        self.control("InvokeAction", notification_id, "default")

    def dismiss(self, notification_id):
        """The user closes the notification on the desktop."""
        self.control("Dismiss", notification_id)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
