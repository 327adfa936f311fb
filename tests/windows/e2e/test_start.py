"""Quillora.exe starting under wine against the stand-in runtime: the main window, the
first address, the desktop identity script (run in node as a top frame and as a frame),
a second start that hands over and ends, and a clean end with nothing held."""

import json
import os
import re
import subprocess
import time
import unittest

import wine_world
from wine_world import FIRST_ADDRESS, WineTestCase, wait_until, world


# Runs the scripts the shell added, in order, in a fresh global standing for one frame,
# and prints what that frame's global then holds.
IDENTITY_PROBE = r"""
const vm = require("vm");
const scripts = JSON.parse(process.argv[1]);
const topFrame = process.argv[2] === "top";
const global = {};
global.window = global;
Object.defineProperty(global, "top", {value: topFrame ? global : {}, writable: false});
const context = vm.createContext(global);
for (const script of scripts) {
  try { vm.runInContext(script, context); } catch (e) { /* other scripts may want a page */ }
}
const desktop = context.__QUILLORA_DESKTOP__;
let unchanged = null;
if (desktop !== undefined) {
  try { vm.runInContext("window.__QUILLORA_DESKTOP__.versao = 'x';", context); } catch (e) {}
  unchanged = desktop.versao;
}
console.log(JSON.stringify({desktop: desktop === undefined ? null : desktop,
                            frozen: desktop === undefined ? null : Object.isFrozen(desktop),
                            after_assignment: unchanged}));
"""


def run_in_frame(scripts, frame):
    result = subprocess.run(["node", "-e", IDENTITY_PROBE, json.dumps(scripts), frame],
                            capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


class StartTest(WineTestCase):
    def test_main_window_first_address_identity_and_a_clean_end(self):
        program, window = self.start_and_wait()
        channel = program.channel
        geometry = world.geometry(window)
        self.assertEqual((geometry["width"], geometry["height"]), (1280, 820))
        self.assertIn("_NET_WM_ICON(CARDINAL)", world._xprop(window, "_NET_WM_ICON"))

        navigate = channel.wait_call("Navigate")[0]
        self.assertEqual(navigate["uri"], FIRST_ADDRESS)
        view = program.view(world.MAIN_TITLE)
        self.assertEqual(navigate["view"], view["view"])
        channel.wait_call("NavigationCompleted", view=view["view"], uri=FIRST_ADDRESS, success=True)

        added = channel.calls("AddScriptToExecuteOnDocumentCreated", view=view["view"])
        # Every script is in place before the first document comes.
        self.assertTrue(added)
        self.assertLess(max(r["_time"] for r in added), navigate["_time"])
        scripts = [r["script"] for r in added]
        top = run_in_frame(scripts, "top")
        self.assertEqual(top["desktop"], {"versao": "1.0.0", "sistema": "windows"})
        self.assertIs(top["frozen"], True)
        self.assertEqual(top["after_assignment"], "1.0.0")
        self.assertIsNone(run_in_frame(scripts, "frame")["desktop"])

        # The view fills the window's client area.
        view = program.view(world.MAIN_TITLE)
        self.assertEqual(view["bounds"], [0, 0, 1280, 820])

        world.screenshot(os.path.join(wine_world.world.artifacts_dir(self.id()) or "/tmp", "main.png"), window)
        self.close_and_check(program, window)

    def test_each_start_begins_the_log_with_what_it_runs_on(self):
        program, window = self.start_and_wait()
        log = wine_world.user_folder("AppData", "Local", "br.com.quillora.desktop", "logs", "quillora.log")
        with open(log, encoding="utf-8") as file:
            starts = [line for line in file.read().splitlines() if " started; " in line]
        self.assertTrue(starts, "no start line in the log")
        # The runtime's version is the stand-in's answer; the Windows build is wine's.
        self.assertRegex(starts[-1], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z quillora 1\.0\.0 started; "
                                     r"runtime \d+\.\d+\.\d+\.\d+; Windows \d+\.\d+\.\d+(\.\d+)?; "
                                     r"the runtime's crash reports: C:\\users\\[^\\]+\\AppData\\Local\\"
                                     r"br\.com\.quillora\.desktop\\WebView2\\EBWebView\\Crashpad\\reports$")
        self.close_and_check(program, window)

    def test_second_start_hands_over_raises_the_first_and_ends(self):
        first, window = self.start_and_wait()
        first.channel.wait_call("NavigationCompleted", uri=FIRST_ADDRESS)
        # Another program's window, in front of the main window or alone on screen.
        other = self.start(program=os.environ["QUILLORA_STANDIN_PROBE"], connect=False)
        other_window = other.window("Sonda")
        rows = [("behind another window", lambda: world.activate(other_window), lambda: topmost() != window),
                ("minimised", lambda: world.minimize(window), lambda: "HIDDEN" in world.wm_state(window))]
        for name, put_away, away in rows:
            with self.subTest(name):
                put_away()
                wait_until(away, 10, "the main window put away")
                started = time.monotonic()
                second = self.start()
                self.assertEqual(second.wait_exit(15), 0, second.stderr())
                print("second start ended after %.2f s" % (time.monotonic() - started))
                # openbox keeps the focus where the user left it (a request from a
                # program is not the user's), so what is seen is the window raised.
                wait_until(lambda: topmost() == window and "HIDDEN" not in world.wm_state(window), 10,
                           "the main window shown on top")
                self.assertTrue(first.running())
                # The second start made no web view of its own.
                self.assertEqual(second.channel.calls("CreateCoreWebView2Controller"), [])
                self.assertEqual(len(world.find_windows(world.MAIN_TITLE)), 1)
                self.assert_clean_ledger(second)
        self.close_and_check(first, window)


def topmost():
    """The top window of the window manager's stacking order."""
    stacking = world._tool("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    windows = re.findall(r"0x[0-9a-f]+", stacking)
    return int(windows[-1], 16) if windows else None


if __name__ == "__main__":
    unittest.main()
