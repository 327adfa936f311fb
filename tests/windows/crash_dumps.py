#!/usr/bin/env python3
"""The log and the crash dumps under wine, as the program starts them: crash_probe.exe
starts them, logs a failure naming an address with a query, and crashes on its main
thread, on a worker thread, by running out of stack or by a C++ exception nothing catches. Each crash is to leave a
minidump in %LOCALAPPDATA%\\<id>\\logs with the crash's exception in it, and a log line
naming that dump; after more crashes than are kept, only the five newest remain.

Usage: crash_dumps.py crash_probe.exe APPLICATION_ID VERSION WORK_DIR
Environment: WINEPREFIX (the run's prefix, copied), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import re
import struct
import sys
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parent / "installers"))
from wine_world import WinePrefix  # noqa: E402

EXCEPTION_STREAM = 6
# (row, how the probe crashes, what the log says of it, the exception the dump is to hold)
ROWS = [
    ("main_thread", "main", "exception 0xC0000005", 0xC0000005),
    ("worker_thread", "worker", "exception 0xC0000005", 0xC0000005),
    ("stack_overflow", "overflow", "exception 0xC00000FD", 0xC00000FD),
    # Ended by std::terminate: the dump has the threads, and no exception record.
    ("uncaught_cpp_exception", "uncaught", "uncaught C++ exception: too long for https://h.example/a", None),
]
DUMPS_KEPT = 5
TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"


def dump_exception(data):
    """The exception code in a minidump's exception stream, or None."""
    if data[:4] != b"MDMP":
        return None
    _, _, streams, directory = struct.unpack_from("<4sIII", data, 0)
    for index in range(streams):
        kind, _, at = struct.unpack_from("<III", data, directory + 12 * index)
        if kind == EXCEPTION_STREAM:
            # ThreadId, alignment, then the record, whose first field is the code.
            return struct.unpack_from("<I", data, at + 8)[0]
    return None


def check_run_start(lines, prefix, application_id, version):
    problems = []
    local = prefix.profile("LOCALAPPDATA")
    reports = rf"{local}\{application_id}\WebView2\EBWebView\Crashpad\reports"
    start = re.compile(rf"{TIME} quillora {re.escape(version)} started; runtime none installed; "
                       rf"Windows \d+\.\d+\.\d+(\.\d+)?; the runtime's crash reports: (.+)$")
    starts = [start.match(line) for line in lines]
    starts = [m for m in starts if m]
    if not starts or not lines or not start.match(lines[0]):
        problems.append(f"the log does not begin with the run's start line: {lines[:1]}")
    elif PureWindowsPath(starts[0].group(2)) != PureWindowsPath(reports):
        problems.append(f"the runtime's crash reports are said to be in {starts[0].group(2)!r}, not {reports!r}")
    return problems


def run_row(row, how, said, code, probe, prefix, logs, application_id, version):
    problems = []
    before = {p.name for p in logs.glob("*.dmp")} if logs.is_dir() else set()
    result = prefix.run(probe, how, timeout=120)
    if result.returncode in (0, 2):
        problems.append(f"{row}: the probe ended with {result.returncode}, not by a crash")
    dumps = sorted({p.name for p in logs.glob("*.dmp")} - before)
    if len(dumps) != 1:
        return problems + [f"{row}: {len(dumps)} new dumps: {dumps}"]
    dump = logs / dumps[0]
    data = dump.read_bytes()
    if data[:4] != b"MDMP":
        problems.append(f"{row}: {dump.name} is not a minidump: {data[:4]!r}")
    found = dump_exception(data)
    if found != code:
        problems.append(f"{row}: the dump holds exception {found and hex(found)}, not {code and hex(code)}")
    log = logs / "quillora.log"
    lines = log.read_text("utf-8").splitlines() if log.is_file() else []
    named = rf"{prefix.profile('LOCALAPPDATA')}\{application_id}\logs\{dump.name}"
    crash_line = re.compile(rf"{TIME} crash: {re.escape(said)}; dump (.+)$")
    crashes = [m.group(1) for m in map(crash_line.match, lines) if m]
    if not crashes or PureWindowsPath(crashes[-1]) != PureWindowsPath(named):
        problems.append(f"{row}: no log line names {named}: {lines[-3:]}")
    problems += [f"{row}: {p}" for p in check_run_start(lines, prefix, application_id, version)]
    failure = re.compile(rf"{TIME} the probe cannot load https://h\.example/conta: E_ABORT$")
    if not any(failure.match(line) for line in lines):
        problems.append(f"{row}: the probe's failure line is not in the log: {lines}")
    text = "\n".join(lines)
    for private in ("segredo", "senha", "token", "pagina"):
        if private in text:
            problems.append(f"{row}: the log holds {private!r}")
    if "segredo" in result.stderr.decode("utf-8", "replace"):
        problems.append(f"{row}: standard error holds the address's query")
    return problems


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    probe, application_id, version, work = Path(sys.argv[1]).resolve(), sys.argv[2], sys.argv[3], Path(sys.argv[4])
    prefix = WinePrefix(work / "prefix")
    passed = False
    try:
        logs = prefix.unix_path(rf"{prefix.profile('LOCALAPPDATA')}\{application_id}\logs")
        problems = []
        for row in ROWS:
            found = run_row(*row, probe, prefix, logs, application_id, version)
            print(f"{row[0]}: {'ok' if not found else 'FAILED'}")
            problems += found
        # More crashes than are kept: the newest five stay, the last among them.
        for extra in range(DUMPS_KEPT):
            problems += run_row(f"crash_{extra + 1}_past_the_first", *ROWS[0][1:], probe, prefix, logs,
                                application_id, version)
        dumps = sorted(p.name for p in logs.glob("*.dmp"))
        log = logs / "quillora.log"
        last = re.findall(r"dump .*\\(quillora-[^\\]+\.dmp)$", log.read_text("utf-8") if log.is_file() else "", re.M)
        if len(dumps) != DUMPS_KEPT:
            problems.append(f"{len(dumps)} dumps kept after {len(ROWS) + DUMPS_KEPT} crashes: {dumps}")
        elif dumps != sorted(last[-DUMPS_KEPT:]):
            problems.append(f"the dumps kept {dumps} are not the five newest {last[-DUMPS_KEPT:]}")
        print("five_kept:", "ok" if len(dumps) == DUMPS_KEPT else "FAILED")
        for problem in problems:
            print("FAILED:", problem)
        passed = not problems
    finally:
        prefix.close(keep=not passed)
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
