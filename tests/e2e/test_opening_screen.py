"""The opening screen: it probes the service, hands the window over to the sign-in page, and
shows the no-connection state with a retry when the service cannot be reached.

The built-in page cannot report to the service, so it is watched from outside: the health
probes in the service's request log, the pages shown after the hand-over, and the window's
pixels (the retry button is the one large area of solid gold, the progress bar a 120 px run
on the dark blue background)."""

import os
import subprocess
import time
import unittest

import world

PROBE = "/api/saude"
NETWORK_NOTICE = 3.6  # seconds from a route change to the engine's online/offline event
BACKGROUND = (0x0B, 0x1F, 0x4D)
BUTTON = (0xD9, 0x9A, 0x21)
TEXT = (0xDB, 0xE3, 0xF0)
LOGO_VIEW_WIDTH = 340
NIB_LEFT = 53.5  # the emblem's leftmost point, in the logo's own units

CHECKING, NO_CONNECTION, NOT_SHOWN = "checking", "no connection", "not shown"


# ---------------------------------------------------------------------------------------
# Reading the window's pixels

class Shot:
    """One capture of a window's client area, as rows of RGB pixels."""

    def __init__(self, window):
        data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        fields, offset = [], 0
        while len(fields) < 4:  # "P6", width, height, maximum value
            while data[offset:offset + 1].isspace():
                offset += 1
            end = offset
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[offset:end])
            offset = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[offset + 1:]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def row_bytes(self, y):
        return self.pixels[3 * y * self.width:3 * (y + 1) * self.width]


def near(colour, reference, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


def is_background(colour):
    return near(colour, BACKGROUND, 8)


def quick_state(shot):
    """The state, from a strip of columns around the middle (fast enough to poll)."""
    middle = shot.width // 2
    columns = range(middle - 50, middle + 51, 10)
    strip = [[shot.at(x, y) for x in columns] for y in range(shot.height)]
    content = sum(not is_background(c) for row in strip for c in row)
    if content > 0.5 * len(columns) * shot.height:
        return NOT_SHOWN
    # The button: rows of solid gold across the strip (the logo's gold is a gradient).
    gold_rows = sum(sum(near(c, BUTTON, 3) for c in row) >= 6 for row in strip)
    if gold_rows >= 10:
        return NO_CONNECTION
    # The bar: rows filled across the strip, with background just beyond its 60 px half-width.
    for y, row in enumerate(strip):
        if all(not is_background(c) for c in row) and \
                is_background(shot.at(middle - 70, y)) and is_background(shot.at(middle + 70, y)):
            return CHECKING
    return None


def content_rows(shot):
    """{y: [x of every pixel that is not background]}, for rows that have any."""
    plain = bytes(BACKGROUND) * shot.width
    rows = {}
    for y in range(shot.height):
        if shot.row_bytes(y) == plain:
            continue
        xs = [x for x in range(shot.width) if not is_background(shot.at(x, y))]
        if xs:
            rows[y] = xs
    return rows


def measure(shot, zoom=1.0):
    """The layout's measures: logo width, progress bar rows, text width, button box."""
    rows = content_rows(shot)
    bar_rows = [y for y, xs in rows.items()
                if xs[-1] - xs[0] + 1 == len(xs) and abs(len(xs) - 120 * zoom) <= 6 * zoom
                and abs((xs[0] + xs[-1]) / 2 - shot.width / 2) <= 2]
    text = [x for y, xs in rows.items() for x in xs if near(shot.at(x, y), TEXT, 6)]
    button = []
    for y, xs in rows.items():
        gold = [(x, y) for x in xs if near(shot.at(x, y), BUTTON, 3)]
        if len(gold) >= 60 * zoom:
            button += gold
    # The logo is the first block of rows with content (its own gaps are a few pixels; the
    # bar's or the text's margin is 18 px and more); its emblem reaches furthest left.
    logo_rows = []
    for y in sorted(rows):
        if logo_rows and y - logo_rows[-1] > 8 * zoom:
            break
        logo_rows.append(y)
    logo_width = None
    if logo_rows:
        nib_left = min(rows[y][0] for y in logo_rows)
        logo_width = (shot.width / 2 - nib_left) / (0.5 - NIB_LEFT / LOGO_VIEW_WIDTH)
    box = None
    if button:
        xs, ys = [p[0] for p in button], [p[1] for p in button]
        box = (min(xs), min(ys), max(xs), max(ys))
    return {"bar_rows": bar_rows, "text_width": max(text) - min(text) + 1 if text else 0,
            "logo_width": logo_width, "button": box}


def wait_state(window, state, timeout=world.DEFAULT_TIMEOUT):
    """Polls the window until it shows state; returns (time seen, that shot, every state
    seen before it as (time, state))."""
    seen = []
    deadline = time.monotonic() + timeout
    while True:
        now = time.time()
        shot = Shot(window)
        current = quick_state(shot)
        if current == state:
            return now, shot, seen
        seen.append((now, current))
        if time.monotonic() > deadline:
            raise world.WorldTimeout("waited %.0f s for the %s state; saw %s"
                                     % (timeout, state, sorted({s for _, s in seen}, key=str)))
        time.sleep(0.05)


def probes():
    return world.requests(PROBE)


class OpeningScreenCase(world.WorldTestCase):
    def start_window(self):
        program, window = self.start_and_wait()
        self.addCleanup(self.keep_shot, window)
        return program, window

    def fresh(self):
        """A new row of a table: no program running, the service as it starts."""
        world.stop_programs()
        world.reset_service()

    def keep_shot(self, window, name="final"):
        folder = world.artifacts_dir(self.id())
        if folder and world.window_exists(window):
            world.screenshot(os.path.join(folder, name + ".png"), window)

    def assert_no_probe_for(self, seconds, expected):
        time.sleep(seconds)
        self.assertEqual(len(probes()), expected, "health probes: %s" % probes())


# ---------------------------------------------------------------------------------------

class HandOverTest(OpeningScreenCase):
    def test_the_probe_is_one_plain_uncached_no_cors_get(self):
        self.start_window()
        world.wait_page("/entrar")
        [probe] = probes()
        self.assertEqual((probe["method"], probe["host"], probe["query"], probe["body"]),
                         ("GET", "www.quillora.com.br", "", ""))
        headers = probe["headers"]
        self.assertEqual(headers.get("sec-fetch-mode"), "no-cors")
        self.assertEqual(headers.get("cache-control"), "no-cache")  # what cache "no-store" sends
        self.assertNotIn("cookie", headers)

    def test_any_answer_of_the_service_hands_over_to_the_sign_in_page(self):
        rows = [
            ("ok", 200, ""),
            ("server error", 500, "erro interno"),
            ("missing page", 404, "não encontrada"),
            ("unavailable", 503, ""),
            ("redirect to a missing page", 302, ""),
        ]
        for name, status, body in rows:
            with self.subTest(name):
                self.fresh()
                headers = {"Location": "/nao-existe"} if status == 302 else None
                world.scenario(PROBE, status=status, body=body, headers=headers)
                started = time.time()
                self.start_window()
                page = world.wait_page("/entrar", after=started)
                self.assertEqual(page["endereco"], world.SERVICE + "/entrar")
                self.assertEqual(len(probes()), 1)

    def test_going_back_after_the_hand_over_does_not_show_the_opening_screen(self):
        world.serve_page("/entrar", """<!doctype html><meta charset="utf-8"><title>Entrar</title>
            <body style="background:#fff"><h1>Entrar</h1>
            <script src="/static/relatorio.js"></script>
            <script>
              addEventListener("pageshow", () => {
                if (sessionStorage.getItem("voltou")) return;
                sessionStorage.setItem("voltou", "1");
                setTimeout(() => history.back(), 300);
              });
            </script></body>""")
        _, window = self.start_window()
        page = world.wait_page("/entrar")
        self.assertEqual(page["historico"], 1)
        self.assert_no_probe_for(4, 1)
        self.assertEqual(len(world.shown_pages()), 1)
        self.assertEqual(quick_state(Shot(window)), NOT_SHOWN)
        self.assertEqual(world.window_title(window), world.MAIN_TITLE)


class NoConnectionTest(OpeningScreenCase):
    def test_a_refused_or_broken_connection_shows_no_connection_at_once(self):
        rows = [("connection refused", "refused"), ("connection reset", "reset")]
        for name, how in rows:
            with self.subTest(name):
                self.fresh()
                if how == "refused":
                    world.refuse_connections()
                else:
                    world.scenario(PROBE, mode="reset")
                _, window = self.start_window()
                mapped = time.time()
                seen, shot, _ = wait_state(window, NO_CONNECTION, timeout=20)
                self.assertLess(seen - mapped, 5, "no-connection came only after the time limit")
                self.assertEqual(measure(shot)["bar_rows"], [], "the progress bar still shows")
                self.assertEqual(world.window_title(window), world.MAIN_TITLE)
                self.assertEqual(world.shown_pages(), [])

    def test_a_service_that_never_answers_gives_no_connection_after_ten_seconds(self):
        world.scenario(PROBE, mode="hang")
        _, window = self.start_window()
        [probe] = world.wait_request(PROBE)
        seen, _, before = wait_state(window, NO_CONNECTION, timeout=30)
        self.assertGreater(seen - probe["time"], 9.0)
        self.assertLess(seen - probe["time"], 13.0)
        waiting = {state for t, state in before if t > probe["time"] + 0.5}
        self.assertEqual(waiting, {CHECKING}, "states while the probe hung")
        self.assertEqual(len(probes()), 1)
        self.assertEqual(world.shown_pages(), [])

    def test_the_retry_button_starts_a_new_attempt_that_hands_over(self):
        world.refuse_connections()
        _, window = self.start_window()
        shot = wait_state(window, NO_CONNECTION)[1]
        self.assert_no_probe_for(1, 0)
        world.refuse_connections(False)
        left, top, right, bottom = measure(shot)["button"]
        world.click(window, (left + right) // 2, (top + bottom) // 2)
        world.wait_page("/entrar", timeout=15)
        self.assertEqual(len(probes()), 1)

    def test_the_network_coming_back_starts_an_attempt_without_a_click(self):
        world.go_offline()
        world.refuse_connections()
        _, window = self.start_window()
        wait_state(window, NO_CONNECTION)
        world.refuse_connections(False)
        # Loopback answers whatever the route says; only the "online" event can bring a probe.
        self.assert_no_probe_for(3, 0)
        world.go_online()
        world.wait_page("/entrar", timeout=20)
        self.assertEqual(len(probes()), 1)

    def test_an_online_event_during_an_attempt_starts_no_second_one(self):
        # The engine reports a change of the route about 3.6 s after it, and a change undone
        # sooner than that not at all; the steps below leave room for that on both sides.
        world.refuse_connections()
        _, window = self.start_window()
        wait_state(window, NO_CONNECTION)
        world.go_offline()
        time.sleep(NETWORK_NOTICE + 1)
        world.scenario(PROBE, mode="hang")
        world.refuse_connections(False)
        world.go_online()  # its "online" event finds the retry button shown: an attempt
        [probe] = world.wait_request(PROBE, timeout=20)
        world.go_offline()
        time.sleep(NETWORK_NOTICE + 0.6)
        world.go_online()  # this "online" event comes while that attempt still waits
        seen, _, before = wait_state(window, NO_CONNECTION, timeout=20)
        self.assertGreater(seen - probe["time"], 9.0, "the attempt ended early")
        self.assertEqual({s for t, s in before if t > probe["time"] + 0.5}, {CHECKING})
        self.assert_no_probe_for(3, 1)


class LookTest(OpeningScreenCase):
    """Screenshots of both states at the first size and at the minimum size, kept with the
    test's artifacts, and the measures of the layout rules behind them."""

    def check_layout(self, window, state, size, zoom=1.0):
        wait_state(window, state)
        time.sleep(1)  # the logo is decoded after the first paint
        shot = Shot(window)
        self.assertEqual(quick_state(shot), state)
        found = measure(shot, zoom)
        name = "%s-%dx%d%s" % (state.replace(" ", "-"), size[0], size[1],
                               "" if zoom == 1.0 else "-zoom%g" % zoom)
        self.keep_shot(window, name)
        width = world.geometry(window)["width"]
        self.assertEqual(width, size[0])
        # 300 px, or 70% of the window's width when that is less.
        logo = min(300 * zoom, 0.7 * width)
        self.assertAlmostEqual(found["logo_width"], logo, delta=6 * zoom, msg=name)
        if state == NO_CONNECTION:
            # The long failure text wraps inside the paragraph's 420 px (16 px padding each side).
            text_room = (min(420 * zoom, width) - 32 * zoom)
            self.assertLessEqual(found["text_width"], text_room + 2, name)
            self.assertGreater(found["text_width"], 0.75 * text_room, name)
        return found

    def test_both_states_at_the_first_and_at_the_minimum_size(self):
        rows = [("first size", (1280, 820)), ("minimum size", (900, 600))]
        for name, size in rows:
            for state in (CHECKING, NO_CONNECTION):
                with self.subTest(name, state=state):
                    self.fresh()
                    if state == CHECKING:
                        world.scenario(PROBE, mode="hang")
                    else:
                        world.refuse_connections()
                    _, window = self.start_window()
                    if size != (1280, 820):
                        world.move_resize(window, 100, 100, *size)
                        world.wait_until(lambda: world.geometry(window)["width"] == size[0], 10,
                                         "the window to take %dx%d" % size)
                    self.check_layout(window, state, size)
    
    def test_a_narrow_page_shrinks_the_logo_to_seventy_percent_and_keeps_the_text_inside(self):
        # The window cannot be narrower than 900 px; zooming to 300% makes the page 300 px wide
        # (and 1000 px of height keep the whole column inside the page).
        world.refuse_connections()
        _, window = self.start_window()
        world.move_resize(window, 100, 40, 900, 1000)
        world.wait_until(lambda: world.geometry(window)["height"] == 1000, 10, "900x1000")
        wait_state(window, NO_CONNECTION)
        world.press_keys(window, *["ctrl+plus"] * 7)
        time.sleep(1)
        self.check_layout(window, NO_CONNECTION, (900, 1000), zoom=3.0)


if __name__ == "__main__":
    unittest.main()
