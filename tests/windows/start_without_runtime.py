#!/usr/bin/env python3
"""Starts Quillora.exe under wine, which has no WebView2 runtime, on a display of
its own: the program is to show only its "runtime missing" task dialog, titled
"Quillora", and end with a failure status once the dialog is answered. Each row
answers it with one key; what the dialog opened goes to a stand-in of the desktop's
URL handler, which records it and opens nothing.

Usage: start_without_runtime.py Quillora.exe ARTEFACT_DIR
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

DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
# (row, key pressed on the dialog, what the URL handler is to receive)
ROWS = [
    ("escape_closes", "Escape", []),
    ("tab_to_close", "Tab Return", []),
    ("alt_f4", "alt+F4", []),
    ("enter_opens_the_download_page", "Return", [DOWNLOAD_PAGE]),
]
DIALOG_TIMEOUT = 60
EXIT_TIMEOUT = 30

URL_HANDLER = """#!/bin/sh
printf '%s\\n' "$@" >> "$QUILLORA_OPENED_LOG"
"""


def run_row(row, key, expected_opened, program, display, scratch, artefacts):
    problems = []
    folder = scratch / row
    handler_dir = folder / "bin"
    handler_dir.mkdir(parents=True)
    handler = handler_dir / "xdg-open"
    handler.write_text(URL_HANDLER)
    handler.chmod(0o755)
    opened_log = folder / "opened.txt"
    env = dict(os.environ, DISPLAY=display.name, WINEDEBUG="-all", QUILLORA_OPENED_LOG=str(opened_log),
               PATH=f"{handler_dir}{os.pathsep}{os.environ['PATH']}")
    started = subprocess.Popen([os.environ["QUILLORA_WINE64"], str(program)], env=env, cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        dialogs = wait_for(lambda: [w for w in display.visible_windows() if w[1] == "Quillora"], DIALOG_TIMEOUT)
        if not dialogs:
            return [f"{row}: no window titled Quillora within {DIALOG_TIMEOUT} s"]
        # Let anything else the program would open appear before looking.
        time.sleep(2)
        shown = [w for w in display.visible_windows() if w[1] == "Quillora"]
        shot = artefacts / f"{row}.png"
        display.run("import", "-window", "root", str(shot))
        every = display.visible_windows()
        if len(shown) != 1 or len(every) != 1:
            problems.append(f"{row}: shows {[w[1] for w in every]}, not the dialog alone")
        window = shown[0][0]
        display.run("xdotool", "windowactivate", "--sync", window)
        # wine hands the focus on to the dialog after the window manager has
        # raised it: a key before then goes nowhere.
        if not wait_for(lambda: display.run("xdotool", "getactivewindow").strip() == window, 10):
            problems.append(f"{row}: the dialog never had the focus")
        time.sleep(1)
        display.run("xdotool", "key", "--clearmodifiers", *key.split())
        try:
            _, stderr = started.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            return problems + [f"{row}: still running {EXIT_TIMEOUT} s after {key} on the dialog"]
        if started.returncode == 0:
            problems.append(f"{row}: ended with status 0 without its runtime")
        if "erro ao abrir o Quillora" not in stderr:
            problems.append(f"{row}: said nothing of the failure on stderr: {stderr.strip()!r}")
        if [w for w in display.visible_windows() if w[1] == "Quillora"]:
            problems.append(f"{row}: a window titled Quillora is still shown after the program ended")
        # The URL handler runs after ShellExecuteExW has handed the address over.
        opened = []
        if expected_opened:
            wait_for(lambda: opened_log.exists(), 10)
        if opened_log.exists():
            opened = opened_log.read_text().split()
        if opened != expected_opened:
            problems.append(f"{row}: the URL handler got {opened}, not {expected_opened}")
        return problems
    finally:
        if started.poll() is None:
            started.kill()
            started.wait()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, artefacts = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    if artefacts.exists():
        shutil.rmtree(artefacts)
    artefacts.mkdir(parents=True)
    failures = run_rows("start", ROWS, lambda row, display, scratch: run_row(*row, program, display, scratch,
                                                                            artefacts))
    print(f"screenshots in {artefacts}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
