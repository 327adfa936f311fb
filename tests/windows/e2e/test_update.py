"""The update check of Quillora.exe under wine: WinHTTP's GET of the manifest reaches the
world's HTTPS service (wine's TLS trusting the world's CA from the host's bundle), a newer
version brings the notice, "Baixar agora" hands the windows link to the opener, the other
answers open nothing, and an equal version shows nothing. The administrators' policy of the
shipped template, enabled for the computer, or for the user where the computer's is not
set, turns the check off: no manifest asked for, no notice.
With a proxy named in the user's
Internet Settings (the prefix's registry, written as Windows' own dialog writes it) the
check goes through that proxy; with the service in the bypass list, or the proxy not in
use, it goes straight to the service."""

import http.server
import json
import os
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

import wine_world
from wine_world import WineTestCase, world
from internet_settings import DETECT, DIRECT, NAMED_PROXY, SCRIPT, user_settings, write_user_settings
# The Linux world's proxy: a CONNECT proxy that logs each tunnel and reaches the service
# from an address of its own, which the shut direct way lets through.
from proxy_world import Proxy, SERVICE_TARGET, shut_direct_way, open_direct_way, refused_direct

MANIFEST = "/desktop/versao.json"
NOTICE = "Atualização do Quillora"
WINDOWS_LINK = "https://www.quillora.com.br/baixar/windows?versao=1.2.0"
GRACE = 2.0
SERVICE_NAME = SERVICE_TARGET.rsplit(":", 1)[0]


class ScriptServer(http.server.ThreadingHTTPServer):
    """Serves a proxy script on loopback, over plain HTTP as a company's usually is, and
    counts its fetches."""

    def __init__(self, script):
        fetched = self.fetched = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                fetched.append(self.path)
                body = script.encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d/proxy.pac" % self.server_address[1]

    def stop(self):
        self.shutdown()
        self.server_close()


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


POLICY_ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "packaging", "windows",
                        "policies", "Quillora.admx")


def template_policy():
    """The key, the value's name and what enabled and disabled write, as Group Policy takes
    them from the shipped template."""
    ns = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
    policy = ET.parse(TEMPLATE).getroot().find("p:policies/p:policy[@name='DisableUpdateCheck']", ns)
    written = {state: int(policy.find("p:%sValue/p:decimal" % state, ns).get("value"))
               for state in ("enabled", "disabled")}
    return policy.get("key"), policy.get("valueName"), written


def write_policies(states):
    """The policy as Group Policy applies the template, {"HKLM"|"HKCU": "enabled"|"disabled"},
    in the world's prefix; the program's policy key of a root not named is removed."""
    key, value_name, written = template_policy()
    lines = ["Windows Registry Editor Version 5.00", ""]
    for root, name in POLICY_ROOTS.items():
        lines += ["[-%s\\%s]" % (name, key.rsplit("\\", 1)[0]), ""]
        if root in states:
            lines += ["[%s\\%s]" % (name, key), '"%s"=dword:%08x' % (value_name, written[states[root]]), ""]
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-16", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    try:
        subprocess.run([os.environ["QUILLORA_WINE64"], "regedit", "/S", f.name], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)


class UpdatePolicyTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(write_policies, {})

    def test_the_administrators_policy_turns_the_check_off(self):
        # (row, the template's policy as applied, the check runs). The computer's decides
        # where it is set; the rows that run show the wait below is long enough for the
        # request.
        rows = [("set nowhere", {}, True),
                ("enabled for the computer", {"HKLM": "enabled"}, False),
                ("enabled for the user", {"HKCU": "enabled"}, False),
                ("disabled for the computer, enabled for the user", {"HKLM": "disabled", "HKCU": "enabled"}, True),
                ("enabled for the computer, disabled for the user", {"HKLM": "enabled", "HKCU": "disabled"}, False)]
        for row, values, runs in rows:
            with self.subTest(row):
                world.stop_programs()
                world.clear_recorded()
                world.reset_service()
                write_policies(values)
                world.scenario(MANIFEST, body=manifest("1.2.0"), headers={"Content-Type": "application/json"})
                program, main = self.start_and_wait()
                program.channel.wait_call("NavigationCompleted", uri=wine_world.FIRST_ADDRESS, success=True)
                if runs:
                    notice = world.wait_window(NOTICE, 20)
                    self.assertEqual(len(world.requests(MANIFEST)), 1)
                    world.close_window(notice)
                    world.wait_window_gone(notice)
                else:
                    time.sleep(GRACE * 2)
                    self.assertEqual(world.requests(MANIFEST), [], "the manifest was asked for")
                    self.assertEqual(world.find_windows(NOTICE), [])
                self.close_and_check(program, main)


class UserProxyTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(write_user_settings, dict.fromkeys(user_settings(DIRECT)))

    def test_the_proxy_named_in_the_users_settings(self):
        # (row, flags, bypass list, through the proxy). Through it the direct way is shut, so
        # only the tunnel could have carried the request; straight, the way stays open.
        # Detection (WPAD) finds nothing here, so the named proxy stands.
        rows = [("named, local names bypassed", NAMED_PROXY, "<local>", True),
                ("named, with detection on", NAMED_PROXY | DETECT, "<local>", True),
                ("a proxy script names it", SCRIPT, "", True),
                ("the service's host bypassed", NAMED_PROXY, SERVICE_NAME + ";<local>", False),
                ("named but left unticked", 0, "", False)]
        for row, flags, bypass, through in rows:
            with self.subTest(row):
                world.stop_programs()
                open_direct_way()
                world.reset_service()
                proxy = Proxy()
                self.addCleanup(proxy.close)
                named = "127.0.0.1:%d" % proxy.port
                script = None
                if flags & SCRIPT:
                    script = ScriptServer('function FindProxyForURL(url, host) {\n'
                                          '  return host == "%s" ? "PROXY %s" : "DIRECT";\n}\n'
                                          % (SERVICE_NAME, named))
                    self.addCleanup(script.stop)
                write_user_settings(user_settings(DIRECT | flags, "" if script else named, bypass,
                                                  script.url if script else ""))
                if through:
                    shut_direct_way()
                    self.addCleanup(open_direct_way)
                world.scenario(MANIFEST, body=manifest("1.2.0"), headers={"Content-Type": "application/json"})
                program, main = self.start_and_wait()
                notice = world.wait_window(NOTICE, 20)
                self.assertEqual(world.window_pid(notice), program.pid)
                [request] = world.requests(MANIFEST)
                self.assertEqual(request["host"], SERVICE_NAME)
                tunnels = [(t["kind"], t["target"]) for t in proxy.tunnels()]
                self.assertEqual(tunnels, [("connect", SERVICE_TARGET)] if through else [])
                if through:
                    self.assertEqual(refused_direct(), 0, "a direct connection was tried")
                if script:
                    self.assertEqual(script.fetched, ["/proxy.pac"])
                world.close_window(notice)
                world.wait_window_gone(notice)
                self.close_and_check(program, main)


if __name__ == "__main__":
    unittest.main()
