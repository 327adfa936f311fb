"""The update check of Quillora.exe under wine: WinHTTP's GET of the manifest reaches the
world's HTTPS service (wine's TLS trusting the world's CA from the host's bundle), a newer
version brings the notice, "Baixar agora" hands the windows link to the opener, the other
answers open nothing, and an equal version shows nothing.

Not here: the user's proxy. With a proxy named in the user's Internet Settings (ProxyServer
and DefaultConnectionSettings) the request still went straight to the service under wine 8;
the shell opens its session with WinHTTP's automatic proxy type, which wine may not map to
those settings. That route is for a run on Windows."""

import json
import os
import time
import unittest

import wine_world
from wine_world import WineTestCase, world

MANIFEST = "/desktop/versao.json"
NOTICE = "Atualização do Quillora"
WINDOWS_LINK = "https://www.quillora.com.br/baixar/windows?versao=1.2.0"
GRACE = 2.0


def manifest(versao, **members):
    return json.dumps(dict({"windows": WINDOWS_LINK, "mac": None, "notas": None}, versao=versao, **members),
                      ensure_ascii=False)


class UpdateTest(WineTestCase):
    def start_offered(self, body):
        world.scenario(MANIFEST, body=body, headers={"Content-Type": "application/json"})
        return self.start_and_wait()

    def test_a_newer_version_and_what_each_answer_opens(self):
        # (answer, keys or None for the close button, opened). Escape is left out: under
        # wine it does not end this notice, though it ends the missing runtime's dialog.
        rows = [("Baixar agora, the default", ["Return"], [WINDOWS_LINK]),
                ("Depois", ["Tab", "space"], []),
                ("closed", None, [])]
        for key, keys, opened in rows:
            with self.subTest(key):
                world.stop_programs()
                world.clear_recorded()
                world.reset_service()
                program, main = self.start_offered(manifest("1.2.0"))
                notice = world.wait_window(NOTICE, 20)
                self.assertEqual(world.window_pid(notice), program.pid)
                self.assertIsNone(world.transient_for(notice))
                [request] = world.requests(MANIFEST)
                self.assertEqual((request["method"], request["scheme"], request["host"]),
                                 ("GET", "https", "www.quillora.com.br"))
                folder = wine_world.world.artifacts_dir(self.id())
                if folder:
                    world.screenshot(os.path.join(folder, "notice.png"), notice)
                if keys:
                    world.press_keys(notice, *keys)
                else:
                    world.close_window(notice)
                world.wait_window_gone(notice)
                if opened:
                    world.wait_recorded("opener", len(opened))
                time.sleep(1.5)
                self.assertEqual(world.recorded("opener"), opened)
                self.assertTrue(program.running())
                self.close_and_check(program, main)

    def test_an_equal_version_shows_nothing(self):
        program, main = self.start_offered(manifest("1.0.0"))
        world.wait_request(MANIFEST)
        time.sleep(GRACE)
        self.assertEqual(world.find_windows(NOTICE), [])
        self.close_and_check(program, main)


if __name__ == "__main__":
    unittest.main()
