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

    def serve(self, name, path, introspection, on_get_property=None, on_bus=None):
        """Owns `name` on the session bus with every interface of `introspection` at `path`,
        answered by self.on_call, until SIGTERM or the name is lost; "ready" and "name-lost"
        are written to the record."""
        loop = GLib.MainLoop()
        node = Gio.DBusNodeInfo.new_for_xml(introspection)

        def on_acquired(connection, _name):
            self.connection = connection
            for interface in node.interfaces:
                connection.register_object(path, interface, self.on_call, on_get_property, None)
            if on_bus:
                on_bus()

        def on_lost(_connection, _name):
            self.write("name-lost")
            loop.quit()

        Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_acquired,
                         lambda _connection, _name: self.write("ready"), on_lost)
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
        loop.run()

    def sender_pid(self, sender):
        try:
            answer = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 2000, None)
            return answer.unpack()[0]
        except GLib.Error:
            return None
