"""The address of the link under the pointer: a small box at the bottom-left of the view while
the pointer is on a link, gone once it leaves, on the right when the pointer is near the
left corner; read from the screen's pixels."""

import os
import subprocess
import time
import unittest

import world

LONG_ADDRESS = world.FOREIGN + "/relatorios/" + "/".join("pasta-%02d" % i for i in range(30)) + "/fim.pdf"

PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Endereço do link</title>
<style>html, body { margin: 0; height: 100%%; background: #fff; font: 16px sans-serif; }
a { position: absolute; display: block; background: #cde; }
#curto { left: 300px; top: 100px; width: 200px; height: 40px; }
#longo { left: 300px; top: 200px; width: 200px; height: 40px; }
#canto { left: 0; bottom: 0; width: 200px; height: 60px; }
</style></head>
<body><a id="curto" href="/amostra">curto</a><a id="longo" href="%s">longo</a>
<a id="canto" href="/entrar#canto">canto</a>
<script src="/static/relatorio.js"></script></body></html>""" % LONG_ADDRESS

BOX_HEIGHT = 40  # the strip along the bottom edge where the box shows


class LinkStatusTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.serve_page("/entrar", PAGE)
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(self.window)
        world.activate(self.window)

    def point(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y)], check=True)
        time.sleep(0.5)  # the engine's hit test and a frame drawn

    def corners(self):
        """The bottom strip's left and right halves."""
        g = world.geometry(self.window)
        half = g["width"] // 2
        top = g["height"] - BOX_HEIGHT
        return (world.region_rgb(self.window, 220, top, half - 220, BOX_HEIGHT),
                world.region_rgb(self.window, half, top, g["width"] - half, BOX_HEIGHT))

    def keep(self, name):
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, name), self.window)

    def test_the_address_shows_on_a_link_and_goes_when_the_pointer_leaves(self):
        for width, height in ((1280, 820), (900, 600)):
            with self.subTest(size="%dx%d" % (width, height)):
                g = world.geometry(self.window)
                world.move_resize(self.window, g["frame_x"], g["frame_y"], width, height)
                world.wait_until(lambda: (world.geometry(self.window)["width"],
                                          world.geometry(self.window)["height"]) == (width, height),
                                 10, "the window at %dx%d" % (width, height))
                self.point(700, 150)  # on no link
                left, right = self.corners()
                self.point(400, 120)  # on the short link
                hovered_left, hovered_right = self.corners()
                self.assertNotEqual(hovered_left, left, "no box at the bottom-left on a link")
                self.assertEqual(hovered_right, right)
                self.keep("link-curto-%dx%d.png" % (width, height))
                self.point(400, 220)  # on the long one: a box of its own, no wider than the view
                self.assertNotEqual(self.corners()[0], hovered_left)
                self.keep("link-longo-%dx%d.png" % (width, height))
                self.point(700, 150)
                self.assertEqual(self.corners(), (left, right), "the box stayed after the pointer left")

    def test_a_link_near_the_left_corner_shows_its_address_on_the_right(self):
        self.point(700, 150)
        left, right = self.corners()
        g = world.geometry(self.window)
        self.point(100, g["height"] - 30)  # on the corner link, where the box would stand
        near_left, near_right = self.corners()
        self.assertEqual(near_left, left, "the box covered the pointer's corner")
        self.assertNotEqual(near_right, right, "no box on the right")
        self.keep("link-canto.png")
        self.point(700, 150)
        self.assertEqual(self.corners(), (left, right))


if __name__ == "__main__":
    unittest.main()
