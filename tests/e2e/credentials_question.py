"""The program's question for a user name and password: found on screen, read through the
accessibility bus (start the program with accessible.READABLE) and answered from the
keyboard, as a user would."""

import accessible
import world

TITLE = "Quillora"


def dialogs(program):
    return [w for w in world.find_windows(TITLE)
            if world.window_pid(w) == program.pid and world.window_type(w) == ["DIALOG"]]


def read(program):
    """{"labels", "fields": {name: role}, "focused", "checks": {name: {"checked"}}, "buttons"}
    of the open question, or None."""
    found = accessible.widgets(program.pid, TITLE, role="dialog")
    if not found:
        return None
    fields = {w["name"]: w["role"] for w in found if w["role"] in ("text", "password text")}
    buttons = [w["name"] for w in found if w["role"] == "push button"]
    if len(fields) < 2 or not buttons:
        return None
    return {
        "labels": [w["name"] for w in found if w["role"] == "label" and w["name"]],
        "fields": fields,
        "focused": [w["name"] for w in found if w["states"]["focused"]],
        "checks": {w["name"]: {"checked": checked(w)} for w in found if w["role"] == "check box"},
        "buttons": buttons,
    }


def checked(widget):
    """Whether a check box is ticked (AtspiStateType CHECKED, bit 4)."""
    words = (accessible._call(widget["address"], widget["node"], "org.a11y.atspi.Accessible", "GetState")
             or [[0, 0]])[0]
    return bool(words[0] & (1 << 4))


def wait(program, timeout=world.DEFAULT_TIMEOUT):
    """Waits for the question; returns (X window, what read() gives)."""
    def find():
        windows = dialogs(program)
        question = read(program) if windows else None
        return (windows[0], question) if question else None
    return world.wait_until(find, timeout, "the question for a user name and password", interval=0.3)


def answer(window, user, password):
    """Types into the question as a user does: the user name where the focus starts (over
    what is there), the password after Tab, then Return."""
    world.press_keys(window, "ctrl+a")
    world.type_text(window, user)
    world.press_keys(window, "Tab")
    world.type_text(window, password)
    world.press_keys(window, "Return")


def every_text(program):
    """Every name the program's windows show a screen reader, its pages' content included."""
    address = accessible._bus_address()
    if not address:
        return []
    names = []
    for top in accessible._top_levels(address, program.pid):
        pending = [top]
        while pending:
            node = pending.pop()
            name = accessible._property(address, node, "org.a11y.atspi.Accessible", "Name")
            if name:
                names.append(name)
            kids = accessible._call(address, node, "org.a11y.atspi.Accessible", "GetChildren")
            pending.extend(tuple(k) for k in (kids[0] if kids else []))
    return names
