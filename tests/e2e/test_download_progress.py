"""A download that runs longer than about a second shows its progress, unasked: a box at the
bottom-right of the main window and the program's icon in docks (the LauncherEntry signal on
the session bus, recorded here by a stand-in listener). Both go when the downloads end."""

import json
import os
import re
import subprocess
import time
import unittest

import world

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "pages", "dl_pagina.html"), encoding="utf-8") as f:
    FRAMES_PAGE = f.read()

APP_URI = "application://%s.desktop" % world.APP_ID
OBJECT_PATH = "/" + world.APP_ID.replace(".", "/")
# The engine holds a response back until it has 512 bytes to tell its type by, so a slow
# body is sent fast enough to get past them, and long enough to run for seconds after.
SLOW_BODY = "x" * 3000
SLOW_INTERVAL = 0.002
# Where the box sits: the bottom-right corner of the client area.
BOX_REGION = (320, 70)


def attachment(name, content_type="application/octet-stream", **extra):
    return {"Content-Type": content_type, "Content-Disposition": 'attachment; filename="%s"' % name, **extra}


class LauncherListener:
    """dbus-monitor on the world's session bus, kept to the LauncherEntry interface. Each
    Update is {"time", "path", "uri", "properties": {name: value}}."""

    def __init__(self):
        self.out_path = os.path.join(world.world_dir(), "launcher-%d.txt" % time.monotonic_ns())
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen(
            ["dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
            stdout=self.out, stderr=subprocess.DEVNULL)
        # Its own name arriving says the match rule is in place.
        world.wait_until(lambda: "NameAcquired" in self.text(), 10, "dbus-monitor to listen")

    def text(self):
        with open(self.out_path) as f:
            return f.read()

    def updates(self):
        found = []
        for block in re.split(r"^(?=signal )", self.text(), flags=re.M):
            header = re.match(r"signal time=([\d.]+) .*path=([^;]+); interface=com\.canonical\.Unity\.LauncherEntry; "
                              r"member=Update", block)
            if not header:
                continue
            uri = re.search(r'^\s*string "([^"]*)"', block, re.M).group(1)
            properties = {}
            for name, kind, value in re.findall(r'string "([^"]+)"\s*\n\s*variant\s+(\w+) (\S+)', block):
                properties[name] = {"boolean": lambda v: v == "true", "double": float}.get(kind, int)(value)
            found.append({"time": float(header.group(1)), "path": header.group(2), "uri": uri,
                          "properties": properties})
        return found

    def close(self):
        self.process.terminate()
        self.process.wait(5)
        self.out.close()


def box_brightness(window):
    """The mean grey (0 black, 1 white) of the bottom-right corner of the client area."""
    g = world.geometry(window)
    width, height = BOX_REGION
    result = world._tool("import", "-window", str(window), "-crop",
                         "%dx%d+%d+%d" % (width, height, g["width"] - width, g["height"] - height),
                         "-colorspace", "Gray", "-format", "%[fx:mean]", "info:")
    return float(result.stdout)


def box_shown(window):
    # The page is white there; the box is the theme's dark notification.
    return box_brightness(window) < 0.8


class DownloadProgressTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        self.listener = LauncherListener()
        self.addCleanup(self.listener.close)
        world.add_handler("zip", ["application/zip"])

    def start_on(self, html):
        world.serve_page("/entrar", html)
        program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        self.assertFalse(box_shown(self.window), "no box before any download")

    def download_in_frames(self, *paths):
        """The page starts downloads of paths, each in a frame of its own, all at once."""
        world.scenario("/dl/lista", body=json.dumps(list(paths)),
                       headers={"Content-Type": "application/json"})
        after = time.time()
        world.press_keys(self.window, "F2")
        world.wait_report("baixando", after=after)

    def keep_screenshot(self, name):
        folder = world.artifacts_dir(self.id()) or os.path.join(world.world_dir(), "capturas")
        os.makedirs(folder, exist_ok=True)
        return world.screenshot(os.path.join(folder, name), self.window)

    def assert_cleared_at_the_end(self, updates):
        self.assertTrue(updates, "the launcher heard of the downloads")
        for update in updates:
            self.assertEqual((update["uri"], update["path"]), (APP_URI, OBJECT_PATH))
        last = updates[-1]["properties"]
        self.assertFalse(last["progress-visible"], updates[-1])
        self.assertFalse(last["count-visible"], updates[-1])
        self.assertTrue(all(u["properties"]["count-visible"] for u in updates[:-1]), "cleared only at the end")

    def assert_a_few_per_second(self, updates):
        times = [u["time"] for u in updates]
        busiest = max(sum(1 for t in times if start <= t < start + 1) for start in times)
        self.assertLessEqual(busiest, 5, "updates in the busiest second")

    def test_a_slow_download_shows_its_box_and_launcher_progress_and_both_go_at_the_end(self):
        world.scenario("/dl/relatorio.zip", body=SLOW_BODY, mode="slow", interval=SLOW_INTERVAL,
                       headers={"Content-Type": "application/zip"})
        self.start_on('<!doctype html><meta charset="utf-8"><a href="/dl/relatorio.zip">relatorio</a>'
                      '<script src="/static/relatorio.js"></script>')
        world.press_keys(self.window, "Tab", "Return")
        asked = world.wait_request("/dl/relatorio.zip")[0]["time"]
        world.wait_until(lambda: box_shown(self.window), 15, "the download box")
        self.keep_screenshot("caixa-de-download.png")
        self.assertEqual(world.recorded("zip"), [], "the box shows while the download runs")

        opened = world.wait_recorded("zip", timeout=60)
        self.assertEqual(opened, [os.path.join(world.downloads_dir(), "relatorio.zip")])
        world.wait_until(lambda: not box_shown(self.window), 5, "the box to go")
        time.sleep(0.5)  # nothing more after the end

        updates = self.listener.updates()
        self.assert_cleared_at_the_end(updates)
        running = [u["properties"] for u in updates[:-1]]
        self.assertGreaterEqual(len(running), 2, updates)
        progress = [p["progress"] for p in running]
        self.assertTrue(all(p["progress-visible"] and p["count"] == 1 for p in running), running)
        self.assertEqual(progress, sorted(progress), "progress only grows")
        self.assertTrue(0 < progress[0] < 1 and progress[-1] <= 1, progress)
        self.assertGreaterEqual(updates[0]["time"] - asked, 0.9, "nothing for the first second")
        self.assert_a_few_per_second(updates)
        self.assertEqual([w for w in world.find_windows("Quillora") if w != self.window], [],
                         "no question, no list, no notification")

    def test_a_quick_download_shows_nothing(self):
        world.scenario("/dl/rapido.zip", body=SLOW_BODY, headers={"Content-Type": "application/zip"})
        self.start_on('<!doctype html><meta charset="utf-8"><a href="/dl/rapido.zip">rapido</a>'
                      '<script src="/static/relatorio.js"></script>')
        world.press_keys(self.window, "Tab", "Return")
        world.wait_recorded("zip")
        time.sleep(1.5)
        self.assertEqual(self.listener.updates(), [])
        self.assertFalse(box_shown(self.window))

    def test_several_downloads_one_of_unknown_size_show_their_count_without_a_percentage(self):
        world.scenario("/dl/sem-tamanho", body=SLOW_BODY * 2, mode="slow", interval=SLOW_INTERVAL,
                       headers=attachment("sem-tamanho.bin", **{"Content-Length": None}))
        world.scenario("/dl/com-tamanho", body=SLOW_BODY, mode="slow", interval=SLOW_INTERVAL,
                       headers=attachment("com-tamanho.bin"))
        self.start_on(FRAMES_PAGE)
        self.download_in_frames("/dl/sem-tamanho", "/dl/com-tamanho")
        world.wait_until(lambda: box_shown(self.window), 15, "the download box")
        self.keep_screenshot("caixa-de-dois-downloads.png")

        world.wait_until(lambda: len(world.list_downloads()) == 2 and not box_shown(self.window), 60,
                         "both downloads to end and the box to go")
        sizes = {n: os.path.getsize(os.path.join(world.downloads_dir(), n)) for n in world.list_downloads()}
        self.assertEqual(sizes, {"sem-tamanho.bin": 2 * len(SLOW_BODY), "com-tamanho.bin": len(SLOW_BODY)})
        time.sleep(0.5)

        updates = self.listener.updates()
        self.assert_cleared_at_the_end(updates)
        running = [u["properties"] for u in updates[:-1]]
        self.assertIn(2, [p["count"] for p in running], running)
        self.assertTrue(all(not p["progress-visible"] for p in running),
                        "while a size is unknown there is no percentage")
        self.assert_a_few_per_second(updates)


if __name__ == "__main__":
    unittest.main()
