"""Debian's gnome-keyring as the desktop's secret service on the world's session bus,
its login keyring made and unlocked for the test, and what it keeps read back through
Debian's secret-tool."""

import os
import shutil
import subprocess

import world

SECRETS = "org.freedesktop.secrets"
# The keyring's own password, which unlocks it; not a proxy's.
UNLOCK = "chave do chaveiro"


def service_running():
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", SECRETS],
                            capture_output=True, text=True)
    return result.returncode == 0 and "true" in result.stdout


class Keyring:
    """A running, unlocked keyring with no items; close() ends it."""

    def __init__(self):
        folder = os.path.join(os.environ["XDG_DATA_HOME"], "keyrings")
        shutil.rmtree(folder, ignore_errors=True)
        self.log = open(os.path.join(world.world_dir(), "logs", "gnome-keyring.log"), "a")
        self.process = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        self.process.stdin.write(UNLOCK.encode())
        self.process.stdin.close()
        world.wait_until(service_running, 15, "the secret service on the session bus")

    def items(self, schema):
        """Each item of the schema: its attributes and its secret (for comparison only)."""
        result = subprocess.run(["secret-tool", "search", "--all", "--unlock", "xdg:schema", schema],
                                capture_output=True, text=True, check=True)
        items, current = [], None
        for line in (result.stdout + result.stderr).splitlines():
            if line.startswith("["):
                current = {"attributes": {}}
                items.append(current)
            elif current is not None and " = " in line:
                name, _, value = line.partition(" = ")
                if name == "secret":
                    current["secret"] = value
                elif name.startswith("attribute."):
                    current["attributes"][name[len("attribute."):]] = value
                else:
                    current[name] = value
        return items

    def store(self, schema, label, secret, **attributes):
        command = ["secret-tool", "store", "--label", label, "xdg:schema", schema]
        for name, value in attributes.items():
            command += [name, str(value)]
        subprocess.run(command, input=secret, text=True, check=True, capture_output=True)

    def close(self):
        world.end_process(self.process)
        self.log.close()
        world.wait_until(lambda: not service_running(), 10, "the secret service to leave the bus")
