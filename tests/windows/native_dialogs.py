#!/usr/bin/env python3
"""The program's native dialogs under wine on a display of their own: each row
shows one dialog, answers it with keys, and checks the answer the callback got,
that it got it once and on the main thread, and that the main thread went on
while the dialog was up (it counted its timer's ticks).

Usage: native_dialogs.py dialog_probe.exe ARTEFACT_DIR
Environment: WINEPREFIX (a ready prefix), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from wine_display import run_rows, wait_for  # noqa: E402

TITLE = "Atualização disponível"
MESSAGE = "Há uma versão nova do Quillora. Deseja baixá-la agora?"
# (row, accept label, decline label, default, keys, answer)
ROWS = [
    ("return_takes_the_default", "Baixar", "Agora não", "accept", "Return", "accepted"),
    ("default_can_be_decline", "Baixar", "Agora não", "decline", "Return", "declined"),
    ("tab_moves_to_the_other_button", "Baixar", "Agora não", "accept", "Tab Return", "declined"),
    ("closing_answers_neither", "Baixar", "Agora não", "accept", "alt+F4", "dismissed"),
    ("one_plain_button_answers_neither", "", "", "accept", "Return", "dismissed"),
]


def run_row(probe, display, artefacts, row, accept, decline, default, keys, wanted):
    started = subprocess.Popen([os.environ["QUILLORA_WINE64"], str(probe), TITLE, MESSAGE, accept, decline, default],
                               env=dict(os.environ, DISPLAY=display.name, WINEDEBUG="-all"),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        shown = wait_for(lambda: [w for w in display.visible_windows() if w[1] == TITLE], 60)
        if not shown:
            return [f"no window titled {TITLE!r}"]
        window = shown[0][0]
        time.sleep(1)
        display.run("import", "-window", "root", str(artefacts / f"{row}.png"))
        display.run("xdotool", "windowactivate", "--sync", window)
        wait_for(lambda: display.run("xdotool", "getactivewindow").strip() == window, 10)
        time.sleep(1)
        display.run("xdotool", "key", "--clearmodifiers", *keys.split())
        said, _ = started.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        return [f"still running 30 s after {keys}"]
    finally:
        if started.poll() is None:
            started.kill()
            started.wait()
    facts = dict(line.split(" ", 1) for line in said.splitlines() if " " in line)
    problems = []
    if facts.get("answer") != wanted:
        problems.append(f"answered {facts.get('answer')!r}, not {wanted!r}")
    if facts.get("answers") != "1":
        problems.append(f"the callback ran {facts.get('answers')!r} times, not once")
    if facts.get("on_main_thread") != "yes":
        problems.append("the callback did not run on the main thread")
    # Two seconds up at least: the main thread's timer ticks ten times a second.
    if int(facts.get("ticks", "0")) < 10:
        problems.append(f"the main thread counted {facts.get('ticks')!r} ticks: it waited on the dialog")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    probe, artefacts = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    if artefacts.exists():
        shutil.rmtree(artefacts)
    artefacts.mkdir(parents=True)
    failures = run_rows("dialogs", ROWS, lambda row, display, _scratch: run_row(probe, display, artefacts, *row))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
