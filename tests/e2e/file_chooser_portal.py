#!/usr/bin/python3
"""file_chooser_portal.py RECORD_FILE: the desktop portal's file chooser, as the world's session
bus has no portal. Run with Debian's /usr/bin/python3 (python3-gi).

Owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.FileChooser (its version
property 4, the interface's current one) at /org/freedesktop/portal/desktop. OpenFile(s
parent_window, s title, a{sv} options) returns the request's handle,
/org/freedesktop/portal/desktop/request/SENDER/TOKEN (SENDER the caller's unique name without
its ':' and with '.' as '_', TOKEN the options' handle_token), and the answer comes later as
org.freedesktop.portal.Request.Response on that path, sent to the caller alone. Options are
checked as the portal checks them: a filter without a name or without rules, or a
current_filter missing from a non-empty filters list, is refused with
org.freedesktop.portal.Error.InvalidArgument and no request is made. Nothing here saves, so
SaveFile is not served.

The portal's network monitor and proxy resolver are served too, answered from this process's
own GIO as the portal answers from its: once GTK_USE_PORTAL=1 tells GIO to use portals, the
program's GIO asks org.freedesktop.portal.NetworkMonitor (version 3) whether it is online and
org.freedesktop.portal.ProxyResolver (version 1) for proxies, and a portal without them leaves
it offline. Changes of the world's network (go_offline) reach it as the monitor's "changed".

Each call is one JSON line in RECORD_FILE: {"call", "time", "sender", "sender_pid", ...}; OpenFile
records parent_window, title, handle and the options as plain JSON (filters as [name, [[type,
string], ...]] lists, byte strings as text). Its first line, {"call": "ready"}, comes once the
name is owned.

The test plays the user through CONTROL_INTERFACE on the same object: Answer(o handle, as uris)
is files chosen (response 0, {"uris": uris}), Cancel(o handle) the dialog cancelled (response 1,
{"uris": []}, which the portal always sends). A request the caller closed
(org.freedesktop.portal.Request.Close) gets no answer.
"""

import sys

from gi.repository import Gio, GLib

from bus_record import RecordingService

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.FileChooser"
NETWORK_INTERFACE = "org.freedesktop.portal.NetworkMonitor"
PROXY_INTERFACE = "org.freedesktop.portal.ProxyResolver"
REQUEST_INTERFACE = "org.freedesktop.portal.Request"
CONTROL_INTERFACE = "br.com.quillora.tests.FileChooserControl"
INVALID = "org.freedesktop.portal.Error.InvalidArgument"
VERSIONS = {INTERFACE: 4, NETWORK_INTERFACE: 3, PROXY_INTERFACE: 1}

INTROSPECTION = """
<node>
  <interface name="%s">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="%s">
    <method name="Answer"><arg type="o" direction="in"/><arg type="as" direction="in"/></method>
    <method name="Cancel"><arg type="o" direction="in"/></method>
  </interface>
  <interface name="%s">
    <method name="GetAvailable"><arg type="b" direction="out"/></method>
    <method name="GetMetered"><arg type="b" direction="out"/></method>
    <method name="GetConnectivity"><arg type="u" direction="out"/></method>
    <method name="GetStatus"><arg type="a{sv}" direction="out"/></method>
    <method name="CanReach">
      <arg type="s" name="hostname" direction="in"/><arg type="u" name="port" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <signal name="changed"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="%s">
    <method name="Lookup"><arg type="s" name="uri" direction="in"/><arg type="as" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
""" % (INTERFACE, CONTROL_INTERFACE, NETWORK_INTERFACE, PROXY_INTERFACE)

REQUEST_INTROSPECTION = """
<node>
  <interface name="%s">
    <method name="Close"/>
    <signal name="Response"><arg type="u" name="response"/><arg type="a{sv}" name="results"/></signal>
  </interface>
</node>
""" % REQUEST_INTERFACE


def plain(value):
    """An unpacked value as JSON takes it: tuples as lists."""
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    return value


def plain_options(options):
    """An a{sv} as a JSON object; byte strings (current_folder, a path ending in NUL) as text."""
    found = {}
    for key in options.keys():
        value = options.lookup_value(key, None)
        if value.get_type_string() == "ay":
            found[key] = bytes(value.unpack()).rstrip(b"\0").decode("utf-8", "replace")
        else:
            found[key] = plain(value.unpack())
    return found


def filter_fault(file_filter):
    name, rules = file_filter
    if not name:
        return "name is empty"
    if not rules:
        return "no filters"
    for kind, text in rules:
        if kind not in (0, 1):
            return "invalid filter type: %d" % kind
        if not text:
            return "invalid glob pattern" if kind == 0 else "invalid content type"
    return None


def options_fault(options):
    filters = options.get("filters", [])
    for file_filter in filters:
        fault = filter_fault(file_filter)
        if fault:
            return "invalid filter: " + fault
    current = options.get("current_filter")
    if current is not None:
        fault = filter_fault(current)
        if fault:
            return "invalid filter: " + fault
        if filters and current not in filters:
            return "current_filter, if specified, must be present in filters list if list is nonempty"
    return None


class Portal(RecordingService):
    def __init__(self, record_path):
        super().__init__(record_path)
        self.request_node = Gio.DBusNodeInfo.new_for_xml(REQUEST_INTROSPECTION)
        self.pending = {}  # handle -> (caller, registration id)
        self.next_token = 1

    def request_path(self, sender, options):
        token = options.get("handle_token")
        if not token:
            token = "t%d" % self.next_token
            self.next_token += 1
        return "%s/request/%s/%s" % (PATH, sender.lstrip(":").replace(".", "_"), token)

    # Each call is answered before it is recorded: recording asks the bus who sent it,
    # and the caller is not kept waiting on that.
    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if interface == CONTROL_INTERFACE:
            self.on_control(method, parameters, invocation)
        elif interface == NETWORK_INTERFACE:
            self.on_network(sender, method, parameters, invocation)
        elif interface == PROXY_INTERFACE:
            self.on_proxy(sender, parameters, invocation)
        else:  # OpenFile, the one method of the file chooser served
            parent_window, title = parameters.get_child_value(0).unpack(), parameters.get_child_value(1).unpack()
            options = plain_options(parameters.get_child_value(2))
            fault = options_fault(options)
            if fault:
                invocation.return_dbus_error(INVALID, fault)
                self.write(method, sender, parent_window=parent_window, title=title,
                           options=options, error=fault)
                return
            handle = self.request_path(sender, options)
            registration = connection.register_object(handle, self.request_node.interfaces[0],
                                                      self.on_request_call, None, None)
            self.pending[handle] = (sender, registration)
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            self.write(method, sender, parent_window=parent_window, title=title, handle=handle,
                       options=options)

    def on_request_call(self, connection, sender, path, interface, method, parameters, invocation):
        # Close: the caller gave the dialog up; no Response follows.
        self.finish(path)
        invocation.return_value(None)
        self.write("Close", sender, handle=path)

    def on_get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", VERSIONS[interface])

    def on_network(self, sender, method, parameters, invocation):
        monitor = Gio.NetworkMonitor.get_default()
        status = {"available": GLib.Variant("b", monitor.get_network_available()),
                  "metered": GLib.Variant("b", monitor.get_network_metered()),
                  "connectivity": GLib.Variant("u", int(monitor.get_connectivity()))}
        if method == "GetStatus":
            answer = GLib.Variant("(a{sv})", (status,))
        elif method == "CanReach":
            hostname, port = parameters.unpack()
            try:
                reachable = monitor.can_reach(Gio.NetworkAddress.new(hostname, port), None)
            except GLib.Error:
                reachable = False
            answer = GLib.Variant("(b)", (reachable,))
        else:
            key = {"GetAvailable": "available", "GetMetered": "metered", "GetConnectivity": "connectivity"}[method]
            answer = GLib.Variant("(%s)" % status[key].get_type_string(), (status[key].unpack(),))
        invocation.return_value(answer)
        self.write(method, sender, answer=plain(answer.unpack()))

    def on_network_changed(self, _monitor, _available):
        self.connection.emit_signal(None, PATH, NETWORK_INTERFACE, "changed", None)

    def on_proxy(self, sender, parameters, invocation):
        uri = parameters.unpack()[0]
        try:
            proxies = Gio.ProxyResolver.get_default().lookup(uri, None)
        except GLib.Error as error:
            invocation.return_gerror(error)
            self.write("Lookup", sender, uri=uri, error=error.message)
            return
        invocation.return_value(GLib.Variant("(as)", (proxies,)))
        self.write("Lookup", sender, uri=uri, answer=proxies)

    def on_control(self, method, parameters, invocation):
        handle = parameters.get_child_value(0).unpack()
        if handle not in self.pending:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownObject", handle)
            return
        caller, _ = self.pending[handle]
        if method == "Answer":
            uris = parameters.get_child_value(1).unpack()
            response = 0
        else:
            uris = []
            response = 1
        self.finish(handle)
        self.connection.emit_signal(caller, handle, REQUEST_INTERFACE, "Response",
                                    GLib.Variant("(ua{sv})", (response, {"uris": GLib.Variant("as", uris)})))
        invocation.return_value(None)
        self.write(method, handle=handle, response=response, uris=uris)

    def finish(self, handle):
        _, registration = self.pending.pop(handle, (None, None))
        if registration:
            self.connection.unregister_object(registration)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    portal = Portal(sys.argv[1])
    portal.serve(NAME, PATH, INTROSPECTION, on_get_property=portal.on_get_property,
                 on_bus=lambda: Gio.NetworkMonitor.get_default().connect(
                     "network-changed", portal.on_network_changed))


if __name__ == "__main__":
    main()
