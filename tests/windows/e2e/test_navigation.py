"""The navigation table answered by Quillora.exe under wine: NavigationStarting and
FrameNavigationStarting raised by the stand-in as a page would, the shell's Cancel read
back, refused addresses followed to the host's opener (winebrowser hands them to the
xdg-open and xdg-email recorders), and new-window requests handled with no window."""

import time
import unittest

from wine_world import WineTestCase, wait_until, world

FIRST_ADDRESS = "quillora://localhost/index.html"
SETTLE = 2.0  # long enough for a late or second launch of a recorder to show

# (address, in a frame, loads, recorder that must receive it or None)
NAVIGATIONS = [
    ("https://www.quillora.com.br/entrar", False, True, None),
    ("https://quillora.com.br/amostra", False, True, None),
    ("https://www.quillora.com.br:8443/amostra", False, True, None),
    ("https://usuario:senha@www.quillora.com.br/amostra", False, True, None),
    ("HTTPS://WWW.QUILLORA.COM.BR/amostra", False, True, None),
    ("quillora://localhost/index.html", False, True, None),
    ("data:text/html,<p>oi</p>", False, True, None),
    ("about:blank", False, True, None),
    ("http://www.quillora.com.br/entrar", False, False, "opener"),
    ("https://www.exemplo.com.br/pagina", False, False, "opener"),
    ("https://sub.www.quillora.com.br/", False, False, "opener"),
    ("https://www.quillora.com.br.exemplo.com.br/", False, False, "opener"),
    ("mailto:contato@exemplo.com.br", False, False, "mailer"),
    ("tel:+5511999990000", False, False, "opener"),
    ("whatsapp://send?phone=5511999990000", False, False, None),
    ("file:///C:/windows/win.ini", False, False, None),
    ("ftp://exemplo.com.br/arquivo", False, False, None),
    ("https://www.quillora.com.br/quadro", True, True, None),
    ("https://www.exemplo.com.br/quadro", True, False, "opener"),
    ("mailto:quadro@exemplo.com.br", True, False, "mailer"),
]

# (address asked for in a new window, recorder that must receive it or None)
NEW_WINDOWS = [
    ("https://www.quillora.com.br/amostra", "opener"),
    ("https://www.exemplo.com.br/janela", "opener"),
    ("mailto:janela@exemplo.com.br", "mailer"),
    ("about:blank", None),
    ("quillora://localhost/index.html", None),
    ("whatsapp://send?phone=5511999990000", None),
]


def expected_lines(rows, recorder):
    return [row[0] for row in rows if row[-1] == recorder]


class NavigationTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.program, self.window = self.start_and_wait()
        self.channel = self.program.channel
        self.channel.wait_call("NavigationCompleted", uri=FIRST_ADDRESS, success=True)
        self.view = self.program.view(world.MAIN_TITLE)["view"]

    def settled_recorders(self, wanted):
        """Waits for every wanted line, then a while more for any unwanted one."""
        for name, lines in wanted.items():
            if lines:
                world.wait_recorded(name, len(lines))
        time.sleep(SETTLE)
        return {name: world.recorded(name) for name in wanted}

    def test_the_table_in_place_and_in_frames(self):
        source = FIRST_ADDRESS
        for uri, frame, loads, _ in NAVIGATIONS:
            with self.subTest(uri=uri, frame=frame):
                mark = self.channel.mark()
                answer = self.program.send("navigation", view=self.view, Uri=uri, frame=frame,
                                           IsUserInitiated=True)
                self.assertEqual(answer.get("Cancel", False), not loads)
                if loads and not frame:
                    source = uri
                # A refused address never replaces the page.
                completed = "FrameNavigationCompleted" if frame else "NavigationCompleted"
                wait_until(lambda: self.channel.since(mark, completed), 10, completed)
                self.assertEqual(self.program.view(world.MAIN_TITLE)["source"], source)

        got = self.settled_recorders({name: expected_lines(NAVIGATIONS, name) for name in ("opener", "mailer")})
        for name in ("opener", "mailer"):
            self.assertEqual(got[name], expected_lines(NAVIGATIONS, name), name)
        self.assertEqual(self.channel.calls("CreateCoreWebView2Controller", failed=True), [])
        self.close_and_check(self.program, self.window)

    def test_new_windows_open_nothing_and_reach_the_opener(self):
        for uri, _ in NEW_WINDOWS:
            with self.subTest(uri=uri):
                answer = self.program.send("new_window", view=self.view, Uri=uri, IsUserInitiated=True)
                self.assertIs(answer.get("Handled"), True)
                self.assertNotIn("NewWindow", answer)

        got = self.settled_recorders({name: expected_lines(NEW_WINDOWS, name) for name in ("opener", "mailer")})
        for name in ("opener", "mailer"):
            self.assertEqual(got[name], expected_lines(NEW_WINDOWS, name), name)
        # No second view, no second window.
        self.assertEqual(len(self.channel.calls("CreateCoreWebView2Controller")), 1)
        self.assertEqual(len(world.find_windows(world.MAIN_TITLE)), 1)
        self.close_and_check(self.program, self.window)


if __name__ == "__main__":
    unittest.main()
