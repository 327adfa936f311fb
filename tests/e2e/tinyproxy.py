"""Debian's tinyproxy in the world, asking for a user name and password (BasicAuth), in a
mount namespace of its own: it keeps the world's hosts file, which maps the service's names
to the test service, while the rest of the world's names for them lead nowhere, so a page
or a check that went round the proxy fails."""

import os
import socket
import subprocess
import tempfile
import time

import world

PORT = 3128
# Loopback, where nothing listens on the web ports: the service's names as the program sees them.
NOWHERE = "127.0.0.9"
SERVICE_NAMES = ["www.quillora.com.br", "quillora.com.br", "www.exemplo.com.br", "exemplo.com.br"]

CONFIG = """\
Port {port}
Listen 127.0.0.1
Timeout 60
MaxClients 50
Allow 127.0.0.1
ConnectPort 443
ConnectPort 80
BasicAuth {user} {password}
LogFile "{log}"
LogLevel Connect
PidFile "{folder}/tinyproxy.pid"
"""


class Tinyproxy:
    """Started on 127.0.0.1:PORT; close() ends it and gives the service's names back."""

    def __init__(self, user, password, port=PORT):
        self.port = port
        self.folder = tempfile.mkdtemp(prefix="tinyproxy-", dir=world.world_dir())
        self.log = os.path.join(self.folder, "tinyproxy.log")
        config = os.path.join(self.folder, "tinyproxy.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(port=port, user=user, password=password, log=self.log, folder=self.folder))
        os.chmod(config, 0o600)
        self.output = os.path.join(self.folder, "out")
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(
                ["unshare", "--mount", "--propagation", "private", "tinyproxy", "-d", "-c", config],
                stdout=out, stderr=subprocess.STDOUT)
        world.wait_until(self._listening, 10, "tinyproxy to listen on port %d" % port)
        self._send_names_nowhere()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def _listening(self):
        if self.process.poll() is not None:
            with open(self.output) as f:
                raise AssertionError("tinyproxy ended: " + f.read())
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def _send_names_nowhere(self):
        hosts = os.path.join(self.folder, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n%s %s\n" % (NOWHERE, " ".join(SERVICE_NAMES)))
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)

    def tunnels(self):
        """The CONNECT targets tinyproxy let through, in order."""
        try:
            with open(self.log, errors="replace") as f:
                return [line.split("Established connection to host \"", 1)[1].split("\"", 1)[0]
                        for line in f if "Established connection to host" in line]
        except FileNotFoundError:
            return []

    def close(self):
        subprocess.run(["umount", "/etc/hosts"], check=False)
        world.end_process(self.process)
