#!/usr/bin/env python3
"""The single-instance guard under wine, in real processes: the first start holds
the instance, a second start hands over its working directory and arguments and
ends with 0, a start under another identifier is a program of its own, and once
the first has ended the next start is the program. A probe that never answers
is ended by the test's time limit.

Usage: single_instance.py instance_probe.exe
Environment: WINEPREFIX (a ready prefix), QUILLORA_WINE64.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

APPLICATION_ID = "br.com.quillora.desktop"


def start(probe, application_id, hold_ms, *arguments, cwd=None):
    return subprocess.Popen([os.environ["QUILLORA_WINE64"], str(probe), application_id, str(hold_ms), *arguments],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8",
                            cwd=cwd, env=dict(os.environ, WINEDEBUG="-all"))


def first_line(process):
    return process.stdout.readline().strip()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    probe = Path(sys.argv[1]).resolve()
    problems = []
    with tempfile.TemporaryDirectory(prefix="quillora-instance-") as scratch:
        folder = Path(scratch) / "Área de trabalho"
        folder.mkdir()
        primary = start(probe, APPLICATION_ID, 20000)
        if first_line(primary) != "primary":
            sys.exit("the first start did not hold the instance")

        second = start(probe, APPLICATION_ID, 0, "--abrir", "relatório de ação.pdf", cwd=folder)
        try:
            said, _ = second.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            second.kill()
            said = "(still running)"
        if said.strip() != "handed-over" or second.returncode != 0:
            problems.append(f"second start said {said.strip()!r} and ended with {second.returncode}")

        other = start(probe, APPLICATION_ID + ".outro", 0)
        if first_line(other) != "primary":
            problems.append("a start of another identifier was not a program of its own")
        other.wait(timeout=30)

        primary.terminate()
        given, _ = primary.communicate(timeout=30)
        lines = given.splitlines()
        wanted_from = "from " + "Z:" + str(folder).replace("/", "\\")
        if wanted_from.lower() not in [line.lower() for line in lines]:
            problems.append(f"the hand-over did not carry the working directory {wanted_from!r}: {lines}")
        for argument in ("--abrir", "relatório de ação.pdf"):
            if "argument " + argument not in lines:
                problems.append(f"the hand-over did not carry {argument!r}: {lines}")

        after = start(probe, APPLICATION_ID, 0)
        if first_line(after) != "primary":
            problems.append("after the first instance ended, the next start was not the program")
        after.wait(timeout=30)

    for problem in problems:
        print(f"FAIL {problem}")
    if not problems:
        print("ok   hand-over, other identifier, next start after the end")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
