"""The navigation table answered by Quillora.exe under wine: NavigationStarting and
FrameNavigationStarting raised by the stand-in as a page would, the shell's Cancel read
back, refused addresses followed to the host's opener (winebrowser hands them to the
xdg-open and xdg-email recorders), and new-window requests handled with no window."""

import time
import unittest

from wine_world import FIRST_ADDRESS, WineTestCase, wait_until, world

SETTLE = 2.0  # long enough for a late or second launch of a recorder to show

# (address, in a frame, user-initiated, loads, recorder that must receive it or None).
# A frame is one the runtime does not place, so another site's page may load in it.
# whatsapp, which has no handler here, comes last: an opener that asks the user
# something (wine's "no program" box) would hold every row after it.
NAVIGATIONS = [
    ("https://www.quillora.com.br/entrar", False, True, True, None),
    ("https://quillora.com.br/amostra", False, True, True, None),
    ("https://www.quillora.com.br:8443/amostra", False, True, True, None),
    ("https://usuario:senha@www.quillora.com.br/amostra", False, True, True, None),
    ("HTTPS://WWW.QUILLORA.COM.BR/amostra", False, True, True, None),
    ("quillora://localhost/index.html", False, True, True, None),
    ("data:text/html,<p>oi</p>", False, True, True, None),
    ("about:blank", False, True, True, None),
    ("http://www.quillora.com.br/entrar", False, True, False, "opener"),
    ("https://www.exemplo.com.br/pagina", False, True, False, "opener"),
    ("https://www.exemplo.com.br/redirecionada", False, False, False, "opener"),
    ("https://sub.www.quillora.com.br/", False, True, False, "opener"),
    ("https://www.quillora.com.br.exemplo.com.br/", False, True, False, "opener"),
    ("mailto:contato@exemplo.com.br", False, True, False, "mailer"),
    ("tel:+5511999990000", False, True, False, "opener"),
    ("file:///C:/windows/win.ini", False, True, False, None),
    ("ftp://exemplo.com.br/arquivo", False, True, False, None),
    ("https://www.quillora.com.br/quadro", True, False, True, None),
    ("https://www.exemplo.com.br/quadro", True, False, True, None),
    ("mailto:quadro@exemplo.com.br", True, True, False, "mailer"),
    ("mailto:sem-gesto@exemplo.com.br", True, False, False, None),
    ("ftp://exemplo.com.br/quadro", True, True, False, None),
    ("whatsapp://send?phone=5511999990000", False, True, False, None),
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
        self.start_at_opening_screen()

    def ask(self, cmd, **arguments):
        """The shell's answer; when none comes, says which window of the program holds it."""
        try:
            return self.channel.send(cmd, timeout=10, **arguments)
        except world.WorldTimeout:
            titles = [world.window_title(w) for w in world.find_windows(".*")
                      if world.window_pid(w) == self.program.pid and w != self.window]
            self.fail("no answer to %s %r; the program's other windows: %r" % (cmd, arguments, titles))

    def settled_recorders(self, wanted):
        """Waits for every wanted line, then a while more for any unwanted one."""
        for name, lines in wanted.items():
            if lines:
                world.wait_recorded(name, len(lines))
        time.sleep(SETTLE)
        return {name: world.recorded(name) for name in wanted}

    def test_the_table_in_place_and_in_frames(self):
        source = FIRST_ADDRESS
        for uri, frame, user, loads, _ in NAVIGATIONS:
            with self.subTest(uri=uri, frame=frame, user=user):
                mark = self.channel.mark()
                answer = self.ask("navigation", view=self.main, Uri=uri, frame=frame, IsUserInitiated=user)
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
                answer = self.ask("new_window", view=self.main, Uri=uri, IsUserInitiated=True)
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
