"""The page's context menu, used with the real mouse and keyboard: the engine's own items,
but its "open in a new window" items hand the address to the system's browser instead, its
downloads go through the program's naming into Downloads, and there is no inspector."""

import json
import os
import re
import subprocess
import time
import unittest

import world
from test_print import print_dialog_of

FOREIGN = world.FOREIGN
SETTLE = 1.5  # long enough for a second, unwanted launch of a recorder to show

PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Menu da página</title>
<style>body { margin: 0; font: 16px sans-serif; background: #fff; }
#link { position: absolute; left: 100px; top: 100px; width: 300px; height: 60px; display: block;
        background: #cde; }</style></head>
<body><a id="link" href="%s">um link</a>
<img src="/menu/foto.svg" alt="foto" style="position: absolute; left: 100px; top: 250px; width: 300px; height: 150px">
<script src="/static/relatorio.js"></script></body></html>"""

# The engine's menu for a link: Open Link, Open Link in New Window, Download Linked File,
# Copy Link Location. A menu opened by the mouse has nothing selected: the first Down
# selects the first item.
OPEN_IN_NEW_WINDOW = ("Down", "Down", "Return")
DOWNLOAD_LINKED_FILE = ("Down", "Down", "Down", "Return")
# For an image: Open Image in New Window, Save Image As, Copy Image, Copy Image Address.
OPEN_IMAGE_IN_NEW_WINDOW = ("Down", "Return")
SAVE_IMAGE_AS = ("Down", "Down", "Return")
PICTURE = '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="150"><rect width="300" height="150" fill="#4a8"/></svg>'


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def popups():
    """The shown windows straight under the root, with their heights: a menu is one."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    shown = {}
    for found in re.finditer(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+", listing, re.M):
        window = found.group(1)
        state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "IsViewable" in state:
            shown[window] = int(found.group(3))
    return shown


class PageMenuTest(world.WorldTestCase):
    def show(self, href):
        world.scenario("/menu/foto.svg", body=PICTURE, headers={"Content-Type": "image/svg+xml"})
        world.serve_page("/entrar", PAGE % href)
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(self.window)

    def menu_on(self, x, y, *keys, window=None):
        """Opens the context menu at (x, y) of the window and picks an item by keyboard;
        returns the menu's height."""
        window = window or self.window
        world.activate(window)
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y)], check=True)
        time.sleep(0.3)
        before = popups()
        subprocess.run(["xdotool", "click", "3"], check=True)
        menus = world.wait_until(lambda: [h for w, h in popups().items() if w not in before], 10, "the menu")
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)
        return max(menus)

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

    def test_open_image_in_new_window_hands_the_image_to_the_browser_once(self):
        self.show(FOREIGN + "/menu/alvo")
        self.menu_on(200, 320, *OPEN_IMAGE_IN_NEW_WINDOW)
        world.wait_recorded("https", 1, timeout=15)
        time.sleep(SETTLE)
        self.assertEqual(world.all_recorded(), {"https": [world.SERVICE + "/menu/foto.svg"]})
        self.assertEqual(self.program_windows(), [self.window])
        self.assertEqual(len(world.requests("/menu/foto.svg")), 1)  # the page's own load only

    def test_save_image_as_lands_in_downloads(self):
        self.show(FOREIGN + "/menu/alvo")
        self.menu_on(200, 320, *SAVE_IMAGE_AS)
        landed = os.path.join(world.downloads_dir(), "foto.svg")
        world.wait_until(lambda: read(landed) == PICTURE, 20, "the image in Downloads")
        self.assertEqual(world.list_downloads(), ["foto.svg"])
        self.assertEqual(self.program_windows(), [self.window])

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

    def test_a_print_window_menu_has_no_new_window_items(self):
        doc = '<a href="%s" style="display:block;width:300px;height:60px;background:#cde">um link</a>' % (
            FOREIGN + "/menu/alvo")
        world.serve_page("/entrar", (PAGE % (FOREIGN + "/menu/alvo")).replace(
            "</body>", '<script src="/static/bridge_chamar.js"></script><script>'
            "chamar('imprimir', 'imprimir', {html: %s, nome: 'menu'});</script></body>" % json.dumps(doc)))
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(self.window)
        printing = self.program.window("menu")
        dialog = print_dialog_of(printing, 30)
        world.press_keys(dialog, "Escape")
        world.wait_window_gone(dialog)
        world.wait_painted(printing)
        main_menu = self.menu_on(200, 130, "Escape")
        print_menu = self.menu_on(100, 30, "Escape", window=printing)
        # One item fewer: Open Link, Download Linked File, Copy Link Location.
        # (108 and 83 pixels here: items of 25, padding of 8.)
        self.assertTrue(15 <= main_menu - print_menu <= 40, (main_menu, print_menu))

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
