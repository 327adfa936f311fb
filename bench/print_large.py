"""Large documents through imprimir: time to resolve, time to the print dialog, peak memory.

Run inside the test world:  tests/e2e/sandbox python3 bench/print_large.py [MB ...]
Each document is a report with one embedded image of random pixels (so nothing compresses).
"""

import base64
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import world  # noqa: E402


def png(byte_count):
    side = max(1, int((byte_count / 3) ** 0.5))
    raw = b"".join(b"\0" + os.urandom(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")


def report(megabytes):
    image = base64.b64encode(png(megabytes * 1_000_000 * 3 // 4 - 2000)).decode()
    return ("<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Relatório</title></head>"
            "<body><h1>Relatório mensal — situação</h1><img style=\"width:600px\" src=\"data:image/png;base64,"
            + image + "\"><script>new Image().src = 'https://www.quillora.com.br/eco?tipo=mostrado&n=' +"
            " document.body.innerHTML.length;</script></body></html>")


PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Bench</title></head><body>
<script src="/static/relatorio.js"></script><script>
fetch('/grande').then((r) => r.text()).then((html) => {
  const t0 = Date.now() / 1000;
  return window.__QUILLORA_IPC__.invoke('imprimir', {html, nome: 'grande'}).then(
    (v) => relatar('medida', {ok: true, t0, t1: Date.now() / 1000, bytes: html.length}),
    (e) => relatar('medida', {ok: false, t0, t1: Date.now() / 1000, erro: String(e)}));
});
</script></body></html>"""


def measure(megabytes):
    world.stop_programs()
    world.reset_service()
    world.clear_program_state()
    path = os.path.join(world.world_dir(), "grande-%d.html" % megabytes)
    with open(path, "w", encoding="utf-8") as f:
        f.write(report(megabytes))
    size = os.path.getsize(path)
    world.scenario("/grande", body_file=path, headers={"Content-Type": "text/html; charset=utf-8"})
    world.serve_page("/entrar", PAGE)
    program = world.start_program()
    program.window()
    peaks = {}

    def sample():
        for p in world.process_tree(program.pid):
            peaks[p] = max(peaks.get(p, 0), world.status_kib(p, "VmHWM"))

    result = world.wait_report("medida", timeout=120)
    sample()
    dialog_at = None
    shown = None
    deadline = time.time() + 120
    while time.time() < deadline and (dialog_at is None or shown is None):
        sample()
        if dialog_at is None:
            for w in world.find_windows(".+"):
                if world.window_type(w) == ["DIALOG"] and world.window_pid(w) == program.pid:
                    dialog_at = time.time()
        if shown is None:
            for r in world.requests("/eco"):
                shown = r["query"]
        time.sleep(0.05)
    sample()
    ui = peaks.get(program.pid, 0)
    web = max((kib for p, kib in peaks.items() if world.command_name(p).startswith("WebKitWebProc")), default=0)
    print("%3d MB (%9d bytes): %s, resolved after %.2f s, dialog after %s s, document %s, "
          "peak memory: program %d MiB, largest web process %d MiB"
          % (megabytes, size, "resolved" if result["ok"] else "REJECTED " + result.get("erro", ""),
             result["t1"] - result["t0"],
             "%.2f" % (dialog_at - result["t0"]) if dialog_at else "never",
             "shown" if shown else "NOT shown", ui // 1024, web // 1024), flush=True)
    program.stop()


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [1, 10, 50]
    for megabytes in sizes:
        measure(megabytes)


if __name__ == "__main__":
    main()
