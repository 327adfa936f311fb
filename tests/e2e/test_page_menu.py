"""The page's context menu, used with the real mouse and keyboard: the engine's own items,
but its "open in a new window" items hand the address to the system's browser instead, its
downloads go through the program's naming into Downloads, and there is no inspector."""

import os
import subprocess
import time
import unittest

import world

FOREIGN = world.FOREIGN
SETTLE = 1.5  # long enough for a second, unwanted launch of a recorder to show

PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Menu da página</title>
<style>body { margin: 0; font: 16px sans-serif; background: #fff; }
#link { position: absolute; left: 100px; top: 100px; width: 300px; height: 60px; display: block;
        background: #cde; }</style></head>
<body><a id="link" href="%s">um link</a>
<script src="/static/relatorio.js"></script></body></html>"""

# The engine's menu for a link: Open Link, Open Link in New Window, Download Linked File,
# Copy Link Location. A menu opened by the mouse has nothing selected: the first Down
# selects the first item.
OPEN_IN_NEW_WINDOW = ("Down", "Down", "Return")
DOWNLOAD_LINKED_FILE = ("Down", "Down", "Down", "Return")


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


class PageMenuTest(world.WorldTestCase):
    def show(self, href):
        world.serve_page("/entrar", PAGE % href)
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(self.window)

    def menu_on(self, x, y, *keys):
        """Opens the context menu at (x, y) of the window and picks an item by keyboard."""
        world.activate(self.window)
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y)], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "3"], check=True)
        time.sleep(0.6)  # the menu maps
        subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)

    def program_windows(self):
        return [w for w in world.find_windows(".*") if world.window_pid(w) == self.program.pid]

    def test_open_link_in_new_window_hands_the_link_to_the_browser_once(self):
        for name, href in (("foreign page", FOREIGN + "/menu/alvo?x=1"),
                           ("service page", world.SERVICE + "/menu/outra")):
            with self.subTest(name):
                world.stop_programs()
                world.clear_recorded()
                self.show(href)
                self.menu_on(200, 130, *OPEN_IN_NEW_WINDOW)
                world.wait_recorded("https", 1, timeout=15)
                time.sleep(SETTLE)
                self.assertEqual(world.all_recorded(), {"https": [href]})
                self.assertEqual(self.program_windows(), [self.window])
                # The engine loaded nothing itself: no request for the target, and the page stayed.
                self.assertEqual(world.requests("/menu/alvo"), [])
                self.assertEqual(world.requests("/menu/outra"), [])
                self.assertEqual(world.current_page()["pagina"], "/entrar")

    def test_download_linked_file_lands_in_downloads_under_a_free_name(self):
        body = "coluna;valor\nabc;1\n"
        world.scenario("/menu/planilha.csv", body=body, headers={"Content-Type": "text/plain; charset=utf-8"})
        folder = world.downloads_dir()
        with open(os.path.join(folder, "planilha.csv"), "w", encoding="utf-8") as f:
            f.write("a do usuário")
        self.show(world.SERVICE + "/menu/planilha.csv")
        self.menu_on(200, 130, *DOWNLOAD_LINKED_FILE)
        landed = os.path.join(folder, "planilha (2).csv")
        world.wait_until(lambda: read(landed) == body, 20, "the linked file in Downloads")
        self.assertEqual(read(os.path.join(folder, "planilha.csv")), "a do usuário")
        self.assertEqual(world.list_downloads(), ["planilha (2).csv", "planilha.csv"])
        self.assertEqual(self.program_windows(), [self.window])
        self.assertEqual(world.current_page()["pagina"], "/entrar")

    def test_the_page_menu_ends_with_reload_and_has_no_inspector(self):
        self.show(FOREIGN + "/menu/alvo")
        after = time.time()
        # Up from nothing selected wraps to the last item: Reload, where the inspector
        # would otherwise end the menu.
        self.menu_on(700, 500, "Up", "Return")
        world.wait_page("/entrar", after=after, timeout=15)
        self.assertEqual(self.program_windows(), [self.window])
        self.assertEqual(world.all_recorded(), {})


if __name__ == "__main__":
    unittest.main()
