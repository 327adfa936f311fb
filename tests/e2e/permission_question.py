"""The program's question when a page asks for a permission: found on screen and read
through the accessibility bus (start the program with accessible.READABLE), answered with
its buttons or the keyboard."""

import time

import accessible
import world

TITLE = "Quillora"
ALLOW = "Permitir"
REFUSE = "Não permitir"


def dialogs(program):
    """The program's shown dialog windows titled like the question (X window ids)."""
    return [w for w in world.find_windows(TITLE)
            if world.window_pid(w) == program.pid and world.window_type(w) == ["DIALOG"]]


def read(program):
    """The open question as a screen reader has it: {"text", "buttons": {name: focused}},
    or None while there is none."""
    found = accessible.widgets(program.pid, None, role="alert")
    if not found:
        return None
    labels = [w["name"] for w in found if w["role"] == "label" and w["name"]]
    buttons = {w["name"]: w["states"]["focused"] for w in found if w["role"] == "push button"}
    if not labels or not buttons:
        return None
    return {"text": "\n".join(labels), "buttons": buttons, "widgets": found}


def wait(program, timeout=world.DEFAULT_TIMEOUT):
    """Waits for the question; returns (X window, what read() gives)."""
    def find():
        windows = dialogs(program)
        question = read(program) if windows else None
        return (windows[0], question) if question else None
    return world.wait_until(find, timeout, "the permission question", interval=0.3)


def press(program, name):
    """Presses the open question's button of that name (Permitir, Não permitir)."""
    question = read(program)
    if question is None:
        raise world.WorldTimeout("no permission question to answer")
    buttons = [w for w in question["widgets"] if w["role"] == "push button" and w["name"] == name]
    if not buttons:
        raise AssertionError("the question has no button %r: %r" % (name, question["buttons"]))
    accessible.press(buttons[0])


def answer(program, name, timeout=world.DEFAULT_TIMEOUT):
    """Waits for the question, presses its button, waits for it to go."""
    window, _ = wait(program, timeout)
    press(program, name)
    world.wait_window_gone(window)


def assert_none(test, program, settle=1.5):
    """No question appears within `settle` seconds."""
    deadline = time.time() + settle
    while time.time() < deadline:
        test.assertEqual(dialogs(program), [], "a permission question appeared")
        time.sleep(0.2)
