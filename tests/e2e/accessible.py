"""The program's widgets as the accessibility bus tells them (what a screen reader reads).
The world turns the bridge off; start the program with READABLE to turn it on."""

import json
import subprocess

import world

READABLE = {"NO_AT_BRIDGE": "0"}


def _busctl(*args, address=None):
    where = ["--address=" + address] if address else ["--user"]
    result = subprocess.run(["busctl", *where, "--json=short", *args], capture_output=True,
                            text=True)
    return json.loads(result.stdout)["data"] if result.returncode == 0 else None


def _call(address, node, interface, method, *args):
    return _busctl("call", node[0], node[1], interface, method, *args, address=address)


def _property(address, node, interface, name):
    return _busctl("get-property", node[0], node[1], interface, name, address=address)


def _states(address, node):
    words = (_call(address, node, "org.a11y.atspi.Accessible", "GetState") or [[0, 0]])[0]
    bits = words[0] | (words[1] << 32)
    # AtspiStateType: 25 SHOWING, 30 VISIBLE, 12 FOCUSED
    return {"showing": bool(bits & (1 << 25)), "focused": bool(bits & (1 << 12))}


def _bus_address():
    address = _busctl("call", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
    return address[0] if address else None


def _top_levels(address, pid):
    """The program's top-level accessibles (windows and dialogs), as bus nodes."""
    apps = _call(address, ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"),
                 "org.a11y.atspi.Accessible", "GetChildren")
    for app in (apps[0] if apps else []):
        app = tuple(app)
        owner = _busctl("call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", app[0],
                        address=address)
        if not owner or owner[0] != pid:
            continue
        for child in (_call(address, app, "org.a11y.atspi.Accessible", "GetChildren") or [[]])[0]:
            yield tuple(child)


def _flatten(address, top):
    found = []
    pending = [top]
    while pending:
        node = pending.pop()
        role = (_call(address, node, "org.a11y.atspi.Accessible", "GetRoleName") or [None])[0]
        found.append({"role": role,
                      "name": _property(address, node, "org.a11y.atspi.Accessible", "Name"),
                      "states": _states(address, node), "node": node})
        if role in ("document web", "scroll pane"):
            continue  # the page's content: not the program's widgets
        kids = _call(address, node, "org.a11y.atspi.Accessible", "GetChildren")
        pending.extend(tuple(k) for k in (kids[0] if kids else []))
    return found


def widgets(pid, window_name, role=None):
    """Every accessible of the program's top-level window of that name (None: any) and role
    (e.g. "alert" for a message dialog, which is named after its kind), flattened (role, name, states); the web page's own
    content is left out. None while not found."""
    address = _bus_address()
    if not address:
        return None
    for top in _top_levels(address, pid):
        if window_name is not None and _property(address, top, "org.a11y.atspi.Accessible", "Name") != window_name:
            continue
        found = _flatten(address, top)
        if role is not None and found[0]["role"] != role:
            continue
        for widget in found:
            widget["address"] = address
        return found
    return None


def description(widget):
    """A widget's accessible description (what a screen reader reads after its name)."""
    return _property(widget["address"], widget["node"], "org.a11y.atspi.Accessible", "Description")


def press(widget):
    """Does a widget's first action (a button's click), as a screen reader's user would."""
    return _call(widget["address"], widget["node"], "org.a11y.atspi.Action", "DoAction", "i", "0")


def wait_widgets(pid, window_name, check, what, timeout=world.DEFAULT_TIMEOUT):
    """Waits until check(widgets) holds; returns the widgets."""
    def find():
        found = widgets(pid, window_name)
        return found if found is not None and check(found) else None
    return world.wait_until(find, timeout, what, interval=0.3)
