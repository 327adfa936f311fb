"""What a program that Quillora hands a link to inherits from it.

The shell tunes the engine through environment variables on machines that need it (no GPU
render node here, so compositing is turned off); a browser started for an external link must
not inherit those choices. A setting of the user's own is theirs, and is passed on."""

import unittest

import world

ENGINE_CHOICES = ("WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                  "__EGL_VENDOR_LIBRARY_FILENAMES")

LEAVING_PAGE = """<!doctype html><html lang="pt-BR"><head><meta charset="utf-8">
<title>Saindo</title></head><body><p>Saindo…</p>
<script>location.href = "https://www.exemplo.com.br/fora";</script></body></html>"""


class HandedEnvironmentTest(world.WorldTestCase):
    def hand_off_once(self, env=None):
        world.serve_page("/entrar", LEAVING_PAGE)
        program = self.start(env=env)
        program.window(world.MAIN_TITLE)
        self.assertEqual(world.wait_recorded("https"), ["https://www.exemplo.com.br/fora"])
        return world.recorded_environment("https")

    def test_the_engine_choices_of_the_shell_stay_with_the_shell(self):
        handed = self.hand_off_once()
        for name in ENGINE_CHOICES:
            self.assertNotIn(name, handed)
        # The handler still gets the session it runs in.
        self.assertEqual(handed.get("DBUS_SESSION_BUS_ADDRESS"), world.os.environ["DBUS_SESSION_BUS_ADDRESS"])

    def test_a_setting_of_the_users_own_is_passed_on(self):
        handed = self.hand_off_once(env={"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        self.assertEqual(handed.get("WEBKIT_DISABLE_COMPOSITING_MODE"), "1")


if __name__ == "__main__":
    unittest.main()
