"""What the stand-in services on the world's session bus share: each call they get is one JSON
line in a record file, with the bus name and process that sent it. Imported by the services,
which run with Debian's /usr/bin/python3 (python3-gi)."""

import json
import time

from gi.repository import Gio, GLib


class RecordingService:
    def __init__(self, record_path):
        self.record = open(record_path, "a", buffering=1)
        self.connection = None

    def write(self, call, sender=None, **fields):
        entry = {"call": call, "time": time.time()}
        if sender:
            entry["sender"] = sender
            entry["sender_pid"] = self.sender_pid(sender)
        entry.update(fields)
        self.record.write(json.dumps(entry) + "\n")

    def sender_pid(self, sender):
        try:
            answer = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 2000, None)
            return answer.unpack()[0]
        except GLib.Error:
            return None
