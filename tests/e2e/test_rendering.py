"""Drawing on a computer without a GPU, as this world is: the shell turns the engine's
compositing off there and keeps Mesa's EGL driver out of its own process, and a page that
asks for WebGL must still get it, drawn on screen."""

import glob
import os
import unittest

import world

WEBGL_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Gráfico</title>
<script src="/static/relatorio.js"></script>
<style>body { margin: 0; background: #fff; } canvas { position: fixed; left: 0; top: 0; }</style>
</head><body><canvas width="200" height="200"></canvas>
<script>
  const gl = document.querySelector("canvas").getContext("webgl");
  let lido = null;
  if (gl) {
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const pixel = new Uint8Array(4);
    gl.readPixels(100, 100, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    lido = Array.from(pixel);
  }
  requestAnimationFrame(() => requestAnimationFrame(() => relatar("webgl", { contexto: !!gl, lido: lido })));
</script></body></html>"""


# A 1 CSS px black line 20 CSS px from the top-left corner, on white.
HAIRLINE_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Linha</title>
<script src="/static/relatorio.js"></script>
<style>html, body { margin: 0; background: #fff; }
div { position: fixed; left: 20px; top: 20px; width: 40px; height: 1px; background: #000; }</style>
</head><body><div></div>
<script>requestAnimationFrame(() => requestAnimationFrame(
  () => relatar("escala", { razao: window.devicePixelRatio })));</script></body></html>"""


class RenderingWithoutGpuTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this computer has a GPU render node: the engine composites as it chooses")

    def test_a_page_asking_for_webgl_gets_it_on_screen(self):
        world.serve_page("/entrar", WEBGL_PAGE)
        program = self.start()
        window = program.window(world.MAIN_TITLE)
        report = world.wait_report("webgl")
        self.assertTrue(report["contexto"], "the page got no WebGL context")
        self.assertEqual(report["lido"], [0, 255, 0, 255])
        world.wait_until(lambda: world.pixel(window, 100, 100) == "#00ff00", 10,
                         "the WebGL canvas drawn on screen")
        # The page's GL is the web process's own; the shell's process loads no EGL driver.
        self.assertEqual(egl_drivers(program.pid), set())
        web = {pid: egl_drivers(pid) for pid in world.process_tree(program.pid)
               if world.command_name(pid).startswith("WebKitWeb")}
        self.assertTrue(any(web.values()), "no web process has an EGL driver: %r" % web)

    def test_a_hidpi_screen_gets_frames_at_its_own_scale(self):
        # Frames come through shared memory here; at scale 2 they must be drawn at two
        # device pixels per CSS pixel, not drawn at one and stretched (a blurred, grey line).
        world.serve_page("/entrar", HAIRLINE_PAGE)
        program = self.start(env={"GDK_SCALE": "2"})
        window = program.window(world.MAIN_TITLE)
        self.assertEqual(world.wait_report("escala")["razao"], 2)
        column = lambda: [world.pixel(window, 80, y) for y in range(38, 44)]
        expected = ["#ffffff", "#ffffff", "#000000", "#000000", "#ffffff", "#ffffff"]
        world.wait_until(lambda: column() == expected, 10, "the line drawn as two sharp device pixels")


def egl_drivers(pid):
    """The EGL vendor libraries (libEGL_<vendor>.so) that a process has mapped."""
    with open("/proc/%d/maps" % pid) as maps:
        mapped = {os.path.basename(line.split()[-1]) for line in maps}
    return {name for name in mapped if name.startswith("libEGL_")}


if __name__ == "__main__":
    unittest.main()
