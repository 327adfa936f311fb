"""Spelling in editable fields, in Brazilian Portuguese, read from the screen's pixels: the
engine underlines a misspelt word in red and leaves a correct one alone."""

import os
import subprocess
import time
import unittest

import world

PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Ortografia</title>
<style>body { margin: 0; background: #fff; }
input, textarea { position: absolute; left: 100px; width: 400px; font: 24px sans-serif; color: #000;
                  border: 1px solid #888; padding: 4px; }
#errada { top: 100px; height: 40px; } #certa { top: 200px; height: 40px; }
#texto { top: 300px; height: 80px; }</style></head>
<body><input id="errada" aria-label="errada"><input id="certa" aria-label="certa">
<textarea id="texto" aria-label="texto"></textarea>
<script src="/static/relatorio.js"></script>
<script>
for (const field of document.querySelectorAll("input, textarea")) {
  field.addEventListener("input", () => relatar("campo", {id: field.id, valor: field.value}));
  field.addEventListener("focus", () => relatar("foco", {id: field.id}));
}
</script></body></html>"""

# Each field's box in the page, where the word typed into it is drawn.
FIELDS = {"errada": (100, 100, 410, 50), "certa": (100, 200, 410, 50), "texto": (100, 300, 410, 90)}


def red_pixels(window, box):
    """How many strongly red pixels the box shows: the engine's spelling underline."""
    x, y, width, height = box
    raw = world.region_rgb(window, x, y, width, height)
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i] > 180 and raw[i + 1] < 110 and raw[i + 2] < 110)


class SpellingTest(world.WorldTestCase):
    def setUp(self):
        super().setUp()
        world.serve_page("/entrar", PAGE)
        self.program, self.window = self.start_and_wait()
        world.wait_page("/entrar")
        world.wait_painted(self.window)

    def type_into(self, field, text):
        x, y, width, height = FIELDS[field]
        after = time.time()
        world.click(self.window, x + width // 2, y + height // 2)
        # The engine queues clicks and keys apart: on a busy machine a key sent at once
        # can reach the page before the click has moved the focus.
        world.wait_report("foco", after=after, id=field)
        world.type_text(self.window, text)
        # All of it in this field before the next click: the first key loads the
        # dictionaries, and keys held up meanwhile must not land in the next field.
        world.wait_report("campo", id=field, valor=text)

    def keep(self, name):
        folder = world.artifacts_dir(self.id())
        if folder:
            world.screenshot(os.path.join(folder, name), self.window)

    def test_a_misspelt_word_is_marked_and_a_correct_one_is_not(self):
        for field in FIELDS:
            self.assertEqual(red_pixels(self.window, FIELDS[field]), 0, field)
        self.type_into("errada", "caza ")
        self.type_into("certa", "casa ")
        self.type_into("texto", "Ela viu a caza. A casa tem sala. ")
        world.wait_until(lambda: red_pixels(self.window, FIELDS["errada"]) > 10, 10, "caza marked")
        world.wait_until(lambda: red_pixels(self.window, FIELDS["texto"]) > 10, 10, "caza marked in the text")
        time.sleep(0.5)
        self.assertEqual(red_pixels(self.window, FIELDS["certa"]), 0, "casa marked as misspelt")
        self.keep("ortografia-1280x820.png")

        g = world.geometry(self.window)
        world.move_resize(self.window, g["frame_x"], g["frame_y"], 900, 600)
        world.wait_until(lambda: world.geometry(self.window)["width"] == 900, 10, "the window at 900x600")
        time.sleep(0.5)
        self.assertGreater(red_pixels(self.window, FIELDS["errada"]), 10)
        self.assertEqual(red_pixels(self.window, FIELDS["certa"]), 0)
        self.keep("ortografia-900x600.png")

    def test_the_context_menu_offers_suggestions_that_replace_the_word(self):
        self.type_into("errada", "caza ")
        world.wait_until(lambda: red_pixels(self.window, FIELDS["errada"]) > 10, 10, "caza marked")
        x, y, _, _ = FIELDS["errada"]
        after = time.time()
        # On the word: the engine's suggestions come first in the menu.
        world.click(self.window, x + 30, y + 25, button=3)
        time.sleep(0.6)
        subprocess.run(["xdotool", "key", "--delay", "80", "Down", "Return"], check=True)
        report = world.wait_report("campo", after=after, id="errada")
        self.assertNotEqual(report["valor"], "caza ")
        self.assertNotIn("caza", report["valor"])
        self.assertEqual(world.all_recorded(), {})

    def test_english_is_checked_too_under_an_english_locale(self):
        # The world runs the program with LANG as the machine has it; an English locale adds
        # its dictionary after Brazilian Portuguese, so "house" passes and "housse" does not.
        world.stop_programs()
        self.program = self.start(env={"LANG": "en_US.UTF-8", "LANGUAGE": ""})
        self.window = self.program.window()
        world.wait_page("/entrar", after=time.time() - 1)
        world.wait_painted(self.window)
        self.type_into("errada", "housse ")
        self.type_into("certa", "house ")
        world.wait_until(lambda: red_pixels(self.window, FIELDS["errada"]) > 10, 10, "housse marked")
        time.sleep(0.5)
        self.assertEqual(red_pixels(self.window, FIELDS["certa"]), 0, "house marked as misspelt")


if __name__ == "__main__":
    unittest.main()
