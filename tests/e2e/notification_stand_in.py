"""The desktop's notification service for a world: notification_service.py started on the
world's session bus, what it recorded read back, and the user played through it."""

import os

import world
from stand_in import BusStandIn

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


class StandIn(BusStandIn):
    """notification_service.py on the world's session bus; calls() reads what it recorded."""

    def __init__(self, capabilities=(), path=None, stdout=None):
        # The engine asks a service for its capabilities once a run, with 20 ms to answer,
        # and gives notifications up for that run if it is late: a desktop's service answers
        # at once, and so must this one on a busy machine.
        super().__init__("notification_service.py", BUS_NAME, BUS_PATH, CONTROL, capabilities, path,
                         "the stand-in notification service", stdout=stdout, preexec_fn=_ahead)

    def wait_calls(self, call, count=1, timeout=world.DEFAULT_TIMEOUT, program=None):
        """The calls once `count` have come; on a timeout, what came and what the program said."""
        try:
            return world.wait_until(lambda: len(self.calls(call)) >= count and self.calls(call), timeout,
                                    "%d %s call(s) at the notification service" % (count, call))
        except world.WorldTimeout as late:
            said = program.stderr()[-2000:] if program else ""
            raise AssertionError("%s; the service got %s; the program said:\n%s"
                                 % (late, [c["call"] for c in self.calls()], said)) from None

    def click(self, notification_id):
        """A click on the notification: its default action."""
        self.control("InvokeAction", notification_id, "default")

    def dismiss(self, notification_id):
        """The user closes the notification on the desktop."""
        self.control("Dismiss", notification_id)
