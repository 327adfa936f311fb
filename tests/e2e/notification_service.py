#!/usr/bin/python3
"""notification_service.py RECORD_FILE [--first-answer-late] [CAPABILITY...]: the desktop's notification
service, as the world's session bus has none. Run with Debian's /usr/bin/python3 (python3-gi).
--first-answer-late: the first GetCapabilities is answered after half a second, as by a service the
bus has only just started.

Owns org.freedesktop.Notifications and serves its interface at /org/freedesktop/Notifications:
GetCapabilities (the CAPABILITY arguments, or DEFAULT_CAPABILITIES), GetServerInformation, Notify (ids from 1 up, or the replaced one),
CloseNotification (emits NotificationClosed with reason 3, closed by a call). Each call is one
JSON line in RECORD_FILE: {"call", "time", "sender", "sender_pid", ...its arguments}. Its
first line, {"call": "ready"}, comes once the name is owned.

The test plays the user through another interface on the same object, CONTROL_INTERFACE:
InvokeAction(u id, s action_key) emits ActionInvoked as a click on the notification does,
Dismiss(u id) emits NotificationClosed with reason 2 (dismissed by the user).
"""

import sys
import time

from gi.repository import Gio, GLib

from bus_record import RecordingService

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL_INTERFACE = "br.com.quillora.tests.NotificationControl"
LATE = "--first-answer-late"
DEFAULT_CAPABILITIES = ["actions", "body", "body-markup", "icon-static", "persistence"]

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="%s">
    <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Dismiss"><arg type="u" direction="in"/></method>
  </interface>
</node>
""" % CONTROL_INTERFACE

# Hints that carry pixels: only their shape is recorded.
IMAGE_HINTS = ("image-data", "image_data", "icon_data")


class Service(RecordingService):
    def __init__(self, record_path, capabilities):
        super().__init__(record_path)
        self.capabilities = capabilities
        self.next_id = 1
        self.first_answer_late = False
        self.shown = set()

    @staticmethod
    def plain_hints(hints):
        plain = {}
        for key in hints.keys():
            value = hints.lookup_value(key, None)
            if key in IMAGE_HINTS:
                width, height = value.get_child_value(0).unpack(), value.get_child_value(1).unpack()
                plain[key] = {"width": width, "height": height}
            else:
                plain[key] = value.unpack()
        return plain

    def emit(self, signal, signature, values):
        self.connection.emit_signal(None, PATH, NAME, signal, GLib.Variant(signature, values))

    # Each call is answered before it is recorded: recording asks the bus who sent it,
    # and the caller is not kept waiting on that.
    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if interface == CONTROL_INTERFACE:
            self.on_control(sender, method, parameters, invocation)
        elif method == "GetCapabilities":
            if self.first_answer_late:
                # As a service the bus starts on demand: its first answer waits for it to come up.
                self.first_answer_late = False
                time.sleep(0.5)
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
            self.write(method, sender)
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("Stand-in", "Quillora tests", "1.0", "1.2")))
            self.write(method, sender)
        elif method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions = (
                parameters.get_child_value(i).unpack() for i in range(6))
            hints = self.plain_hints(parameters.get_child_value(6))
            expire_timeout = parameters.get_child_value(7).unpack()
            if replaces_id in self.shown:
                notification_id = replaces_id
            else:
                notification_id = self.next_id
                self.next_id += 1
            self.shown.add(notification_id)
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
            self.write(method, sender, id=notification_id, app_name=app_name, replaces_id=replaces_id,
                       app_icon=app_icon, summary=summary, body=body, actions=actions, hints=hints,
                       expire_timeout=expire_timeout)
        elif method == "CloseNotification":
            notification_id = parameters.unpack()[0]
            invocation.return_value(None)
            self.write(method, sender, id=notification_id)
            if notification_id in self.shown:
                self.shown.discard(notification_id)
                self.emit("NotificationClosed", "(uu)", (notification_id, 3))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_control(self, sender, method, parameters, invocation):
        if method == "InvokeAction":
            notification_id, key = parameters.unpack()
            self.write("InvokeAction", id=notification_id, key=key)
            self.emit("ActionInvoked", "(us)", (notification_id, key))
            invocation.return_value(None)
        elif method == "Dismiss":
            notification_id = parameters.unpack()[0]
            self.write("Dismiss", id=notification_id)
            self.shown.discard(notification_id)
            self.emit("NotificationClosed", "(uu)", (notification_id, 2))
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    capabilities = [a for a in sys.argv[2:] if a != LATE]
    service = Service(sys.argv[1], capabilities or DEFAULT_CAPABILITIES)
    service.first_answer_late = LATE in sys.argv[2:]
    service.serve(NAME, PATH, INTROSPECTION)


if __name__ == "__main__":
    main()
