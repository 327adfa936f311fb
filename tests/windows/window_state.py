#!/usr/bin/env python3
"""The window-state store under wine on a 1024x768 display: a remembered place on
the screen is taken again at its inner size, one off every monitor is not (the
window is centred), a maximised window comes back maximised, a damaged file is
as none; after the window moved, the file holds its new place in the records'
format, written whole, and the other windows' records as they were.

Usage: window_state.py window_state_probe.exe
Environment: WINEPREFIX (a ready prefix), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import json
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from wine_display import run_rows  # noqa: E402

LABEL = "principal"
OTHER = {"width": 300, "height": 200, "x": 10, "y": 10, "maximized": False, "visible": True, "decorated": True,
         "fullscreen": False}


def record(x, y, width, height, maximized=False):
    return {"width": width, "height": height, "x": x, "y": y, "maximized": maximized, "visible": True,
            "decorated": True, "fullscreen": False}


# (row, the file's text before, check of "placed x y inner_width inner_height state")
ROWS = [
    ("on_screen_is_taken_again", json.dumps({LABEL: record(100, 80, 500, 400), "outra": OTHER}),
     lambda x, y, w, h, state: (x, y, w, h, state) == (100, 80, 500, 400, "normal")),
    ("off_every_monitor_is_centred", json.dumps({LABEL: record(5000, 4000, 500, 400), "outra": OTHER}),
     lambda x, y, w, h, state: (w, h) == (500, 400) and 0 <= x < 1024 - 500 and 0 <= y < 768 - 400
     and abs((x + 250) - 512) < 40),
    ("maximized_comes_back_maximized", json.dumps({LABEL: record(100, 80, 500, 400, True), "outra": OTHER}),
     lambda x, y, w, h, state: state == "maximized"),
    ("damaged_file_is_as_none", "{\"principal\": {\"width\": 5",
     lambda x, y, w, h, state: (w, h) == (640, 480) and state == "normal"),
]


def run_row(probe, row, before, placed_well, display, scratch):
    folder = scratch / row / "br.com.quillora.desktop"
    folder.mkdir(parents=True)
    state = folder / ".window-state.json"
    state.write_text(before)
    result = subprocess.run([os.environ["QUILLORA_WINE64"], str(probe), str(state), LABEL],
                            env=dict(os.environ, DISPLAY=display.name, WINEDEBUG="-all"),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=120)
    lines = result.stdout.replace("\r", "").splitlines()
    problems = []
    placed = lines[0].split() if lines else []
    if len(placed) != 6 or placed[0] != "placed":
        problems.append(f"said {result.stdout!r}")
    elif not placed_well(*map(int, placed[1:5]), placed[5]):
        problems.append(f"placed the window at {placed[1:]}")
    after = json.loads(state.read_text()) if state.exists() else {}
    if after.get(LABEL) != record(150, 120, 700, 500):
        problems.append(f"remembered {after.get(LABEL)}, not its new place")
    if row != "damaged_file_is_as_none" and after.get("outra") != OTHER:
        problems.append(f"lost the other window's record: {after}")
    if [p.name for p in folder.iterdir()] != [".window-state.json"]:
        problems.append(f"left beside the file: {sorted(p.name for p in folder.iterdir())}")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    probe = Path(sys.argv[1]).resolve()
    failures = run_rows("state", ROWS, lambda row, display, scratch: run_row(probe, *row, display, scratch))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
