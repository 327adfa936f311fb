"""Memcheck of one start to exit: start, reach the sign-in page, close the window.

Run inside the test world:  tests/e2e/sandbox python3 tests/memcheck/start_to_exit.py [BINARY]
(BINARY defaults to build/dev/quillora, a build with debugging information.)

Only the program's own process is checked; the engine's web and network processes are not
followed. Leaks are not looked for: the toolkit and the engine keep their singletons until
exit on purpose. An error counts as ours when a frame of its stack is in our code (a source
file of this tree or a quillora:: function); the others, inside GLib, GTK, the engine and
their drivers, are counted and shown but not ours to fix. Exit status 1 when one is ours."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import world  # noqa: E402

ROOT = world.ROOT
OURS = re.compile(r"quillora::|\((?:web_window|backend|builder|command_bridge|builtin_scheme|facilities|"
                  r"print_dialog|process_recovery|window_state_store|window_state|url|builtin_pages|launcher|web_response|"
                  r"renderer_restarts|[a-z_]+_(?:command|handler|check|fetch|manifest|notice|policy|access|"
                  r"opening|name|key|window|up))\.[ch]pp:\d+\)")


def errors(log):
    """The error records of a memcheck log, each a list of its lines."""
    found, current = [], None
    for line in log.splitlines():
        text = re.sub(r"^==\d+== ?", "", line)
        if not text.strip():
            if current:
                found.append(current)
            current = None
            continue
        if current is None and not text.startswith(" ") and not re.match(
                r"(Memcheck|Copyright|Using Valgrind|Command|HEAP SUMMARY|LEAK SUMMARY|ERROR SUMMARY|"
                r"For lists|Rerun with|Use --|in use at exit|total heap usage|Warning: )", text):
            current = [text]
        elif current is not None:
            current.append(text)
    if current:
        found.append(current)
    return [e for e in found if any(re.match(r"\s+(at|by) 0x", line) for line in e)]


def main():
    target = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "dev", "quillora"))
    log_path = os.path.join(world.world_dir(), "memcheck.log")
    os.environ["QUILLORA_BINARY"] = "/usr/bin/valgrind"
    world.reset_service()
    world.clear_program_state()
    program = world.start_program(["--tool=memcheck", "--leak-check=no", "--track-origins=no",
                                   "--num-callers=30", "--log-file=" + log_path, target],
                                  env={"G_SLICE": "always-malloc"})
    window = program.window(timeout=240)
    world.wait_page("/entrar", timeout=240)
    world.close_window(window)
    status = program.wait_exit(240)
    with open(log_path, errors="replace") as f:
        log = f.read()
    found = errors(log)
    ours = [e for e in found if any(OURS.search(line) for line in e)]
    summary = re.findall(r"ERROR SUMMARY: (\d+) errors from (\d+) contexts", log)
    print("exit status %d; memcheck: %s errors from %s contexts; our code in %d of them"
          % (status, *(summary[-1] if summary else ("?", "?")), len(ours)))
    for e in found:
        print("%s %s" % ("OURS " if e in ours else "other", e[0]))
        if e in ours:
            print("\n".join("      " + line for line in e[1:]))
    keep = os.path.join(ROOT, "build", "memcheck")
    os.makedirs(keep, exist_ok=True)
    with open(os.path.join(keep, "start_to_exit.log"), "w") as f:
        f.write(log)
    print("full log: %s" % os.path.join(keep, "start_to_exit.log"))
    return 1 if ours or status != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
