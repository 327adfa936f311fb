"""Behind a proxy: with the direct way to the service shut, the program's pages and its
update check reach the service through the proxy that the desktop's settings or the
environment name."""

import base64
import os
import subprocess
import time
import unittest
import urllib.parse

import world

from proxy_world import (  # noqa: F401
    MANIFEST,
    NOTICE,
    SERVICE_HOST,
    SERVICE_TARGET,
    DEAD_PORT,
    SETTLE,
    DESKTOP,
    newer_manifest,
    Proxy,
    shut_direct_way,
    open_direct_way,
    refused_direct,
    desktop_settings,
    reset_desktop_settings,
    manual,
    files_holding)


# ---------------------------------------------------------------------------------------

class ProxyTestCase(world.WorldTestCase):
    @classmethod
    def setUpClass(cls):
        shut_direct_way()

    @classmethod
    def tearDownClass(cls):
        open_direct_way()

    def setUp(self):
        super().setUp()
        reset_desktop_settings()
        self.addCleanup(reset_desktop_settings)
        # Nothing the test runner's own environment says about proxies counts here.
        for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                     "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"):
            os.environ.pop(name, None)

    def proxy(self, **options):
        proxy = Proxy(**options)
        self.addCleanup(proxy.close)
        return proxy

    def start_offered(self, env):
        world.scenario(MANIFEST, body=newer_manifest())
        program = self.start(env=env)
        return program, program.window()

    def tunnels_of(self, proxy, program, kind="connect", authorised=True):
        """The program's own tunnels to the service (its update check) and those of its
        helper processes (the web engine's network process); with authorised=False also
        those the proxy refused for want of credentials."""
        tree = set(world.process_tree(program.pid))
        to_service = [t for t in proxy.tunnels()
                      if t["kind"] == kind and t["target"] == SERVICE_TARGET
                      and (t["authorised"] or not authorised)]
        own = [t for t in to_service if t["client"] == program.pid]
        helpers = [t for t in to_service if t["client"] in tree and t["client"] != program.pid]
        return own, helpers

    def assert_kept_secret(self, program, user, password):
        """The proxy's password shows in no output of the program and in no file it
        wrote, in any of the forms it travels in."""
        forms = [password, urllib.parse.quote(password, safe=""),
                 base64.b64encode(("%s:%s" % (user, password)).encode("utf-8")).decode()]
        for secret in forms:
            self.assertNotIn(secret, program.stdout() + program.stderr())
            # The desktop's own settings store is where the user put it.
            self.assertEqual(files_holding(secret, [os.path.join(os.environ["XDG_CONFIG_HOME"], "dconf")]), [],
                             secret)

    def assert_everything_through(self, proxy, env, kind="connect"):
        """Sign-in page and update notice arrive, each through a tunnel of the proxy, and
        nothing tried the direct way."""
        refused_before = refused_direct()
        program, _ = self.start_offered(env)
        world.wait_page("/entrar")
        world.wait_request(MANIFEST)
        world.wait_window(NOTICE, 15)
        # The manifest: libcurl in the program itself; the pages: the engine's network process.
        world.wait_until(lambda: self.tunnels_of(proxy, program, kind)[0], 15, "the update check's own tunnel")
        world.wait_until(lambda: self.tunnels_of(proxy, program, kind)[1], 15, "the web engine's tunnel")
        self.assertEqual(refused_direct(), refused_before, "something tried the direct way")
        self.assertTrue(program.running())
        return program


class ShutDirectWayTest(ProxyTestCase):
    def test_the_service_is_reached_only_through_the_proxy(self):
        proxy = self.proxy()
        base = ["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
                world.SERVICE + "/api/saude"]
        direct = subprocess.run(base + ["--noproxy", "*"], capture_output=True, text=True)
        self.assertNotEqual(direct.returncode, 0, direct.stdout)
        through = subprocess.run(base + ["--proxy", proxy.url], capture_output=True, text=True)
        self.assertEqual((through.returncode, through.stdout), (0, "200"), through.stderr)
        self.assertEqual([t["target"] for t in proxy.tunnels()], [SERVICE_TARGET])

    def test_with_no_proxy_named_nothing_reaches_the_service(self):
        refused_before = refused_direct()
        program, _ = self.start_offered(DESKTOP)
        world.wait_until(lambda: refused_direct() > refused_before, 15,
                         "the program's direct attempts to be refused")
        time.sleep(SETTLE)
        self.assertEqual(world.requests(), [])
        self.assertEqual(world.find_windows(NOTICE), [])
        self.assertTrue(program.running())


class DesktopSettingsTest(ProxyTestCase):
    def test_an_https_proxy_in_the_desktop_settings_carries_pages_and_the_update_check(self):
        proxy = self.proxy()
        desktop_settings(manual("org.gnome.system.proxy.https", proxy.port))
        self.assert_everything_through(proxy, DESKTOP)

    def test_the_http_proxy_with_credentials_serves_https_too_and_they_are_never_written(self):
        user, password = "fulano de tal", "s3nh@:secreta/ok"
        proxy = self.proxy(credentials=(user, password))
        desktop_settings(manual("org.gnome.system.proxy.http", proxy.port,
                                use_authentication="true", authentication_user=user,
                                authentication_password=password))
        refused_before = refused_direct()
        program, _ = self.start_offered(DESKTOP)
        world.wait_request(MANIFEST)
        world.wait_window(NOTICE, 15)
        world.wait_until(lambda: self.tunnels_of(proxy, program)[0], 15, "the update check's own tunnel")
        # The web view asks the same proxy too (what it does about credentials is its own).
        world.wait_until(lambda: self.tunnels_of(proxy, program, authorised=False)[1], 15,
                         "the web engine's tunnel")
        self.assertEqual(refused_direct(), refused_before)
        program.stop()
        self.assert_kept_secret(program, user, password)

    def test_a_socks_proxy_gets_the_service_name(self):
        proxy = self.proxy()
        desktop_settings(manual("org.gnome.system.proxy.socks", proxy.port))
        self.assert_everything_through(proxy, DESKTOP, kind="socks5")
        self.assertTrue(all(t["name_sent"] for t in proxy.tunnels() if t["kind"] == "socks5"),
                        proxy.tunnels())

    def test_a_socks_proxy_of_version_4_is_reached_after_version_5_fails(self):
        proxy = self.proxy(socks_versions=(4,))
        desktop_settings(manual("org.gnome.system.proxy.socks", proxy.port))
        program = self.assert_everything_through(proxy, DESKTOP, kind="socks4a")
        own = [t["kind"] for t in proxy.tunnels() if t["client"] == program.pid]
        self.assertEqual(own[:2], ["socks5", "socks4a"], proxy.tunnels())

    def test_a_host_the_settings_exempt_goes_direct_and_is_refused_here(self):
        proxy = self.proxy()
        values = manual("org.gnome.system.proxy.https", proxy.port)
        values[("org.gnome.system.proxy", "ignore-hosts")] = "['%s']" % SERVICE_HOST
        desktop_settings(values)
        refused_before = refused_direct()
        program, _ = self.start_offered(DESKTOP)
        world.wait_until(lambda: refused_direct() > refused_before, 15,
                         "direct attempts to be refused")
        time.sleep(SETTLE)
        self.assertEqual(world.requests(MANIFEST), [])
        self.assertEqual([t for t in proxy.tunnels() if t["target"] == SERVICE_TARGET], [])
        self.assertTrue(program.running())

    def test_a_proxy_that_is_down_is_not_bypassed(self):
        desktop_settings(manual("org.gnome.system.proxy.https", DEAD_PORT))
        refused_before = refused_direct()
        program, _ = self.start_offered(DESKTOP)
        time.sleep(SETTLE)
        self.assertEqual(world.requests(), [])
        self.assertEqual(refused_direct(), refused_before, "something went round the proxy")
        self.assertEqual(world.find_windows(NOTICE), [])
        self.assertTrue(program.running())


class EnvironmentTest(ProxyTestCase):
    def test_https_proxy_carries_pages_and_the_update_check(self):
        proxy = self.proxy()
        self.assert_everything_through(proxy, {"https_proxy": proxy.url})

    def test_https_proxy_with_credentials(self):
        proxy = self.proxy(credentials=("fulano", "outra senha"))
        program, _ = self.start_offered(
            {"https_proxy": "http://fulano:outra%%20senha@127.0.0.1:%d" % proxy.port})
        world.wait_request(MANIFEST)
        world.wait_window(NOTICE, 15)
        world.wait_until(lambda: self.tunnels_of(proxy, program)[0], 15, "the update check's own tunnel")
        program.stop()
        self.assert_kept_secret(program, "fulano", "outra senha")

    def test_no_proxy_sends_the_update_check_direct(self):
        rows = [
            ("the host", SERVICE_HOST),
            ("the domain", "quillora.com.br"),
            ("every host", "*"),
        ]
        for name, exempt in rows:
            with self.subTest(name):
                world.stop_programs()
                world.reset_service()
                proxy = self.proxy()
                refused_before = refused_direct()
                program, _ = self.start_offered({"https_proxy": proxy.url, "no_proxy": exempt})
                world.wait_until(lambda: refused_direct() > refused_before, 15,
                                 "direct attempts to be refused")
                time.sleep(SETTLE)
                self.assertEqual(world.requests(MANIFEST), [])
                own, _ = self.tunnels_of(proxy, program)
                self.assertEqual(own, [])

    def test_the_desktop_settings_win_over_the_environment(self):
        desktop_proxy, environment_proxy = self.proxy(), self.proxy()
        desktop_settings(manual("org.gnome.system.proxy.https", desktop_proxy.port))
        self.assert_everything_through(desktop_proxy,
                                       dict(DESKTOP, https_proxy=environment_proxy.url))
        self.assertEqual(environment_proxy.tunnels(), [])

    def test_a_desktop_without_a_proxy_leaves_the_update_check_to_the_environment(self):
        proxy = self.proxy()
        desktop_settings({("org.gnome.system.proxy", "mode"): "none"})
        program, _ = self.start_offered(dict(DESKTOP, https_proxy=proxy.url))
        world.wait_request(MANIFEST)
        world.wait_window(NOTICE, 15)
        world.wait_until(lambda: self.tunnels_of(proxy, program)[0], 15, "the update check's own tunnel")

if __name__ == "__main__":
    unittest.main()
