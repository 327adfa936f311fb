"""The demo that ./scripts/run starts: it walks through opening screen, sign-in and sample
page and leaves a screenshot of each."""

import os
import subprocess
import unittest

import world


class DemoTest(world.WorldTestCase):
    def test_the_demo_signs_in_reaches_the_sample_page_and_saves_each_step(self):
        out = os.path.join(world.world_dir(), "demo")
        result = subprocess.run([os.path.join(world.HERE, "demo"), "--seconds", "0", "--out", out],
                                capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("screenshots are in " + out, result.stdout)
        self.assertIn("the program ended with status 0", result.stdout)

        self.assertEqual(world.wait_report("entrou")["email"], "demo@quillora.com.br")
        self.assertEqual([p["pagina"] for p in world.shown_pages()], ["/entrar", "/amostra"])
        for name in ("1-abertura.png", "2-entrar.png", "3-amostra.png"):
            with self.subTest(name):
                count = subprocess.run(["identify", "-format", "%k", os.path.join(out, name)],
                                       capture_output=True, text=True, check=True).stdout
                self.assertGreater(int(count), 50, "a blank screenshot")


if __name__ == "__main__":
    unittest.main()
