"""A stand-in service of the desktop on the world's session bus, as the tests drive one: its
script (Debian's /usr/bin/python3, python3-gi) started with a record file, the JSON lines it
recorded read back, and the user played through its control interface."""

import json
import os
import subprocess
import time

import world

HERE = os.path.dirname(os.path.abspath(__file__))


class BusStandIn:
    def __init__(self, script, bus_name, bus_path, control_interface, args=(), path=None, what="the stand-in",
                 **popen):
        self.bus_name, self.bus_path, self.control_interface = bus_name, bus_path, control_interface
        self.path = path or os.path.join(world.world_dir(), "%s-%d.jsonl" % (
            os.path.splitext(script)[0], time.monotonic_ns()))
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, script), self.path, *args], **popen)
        world.wait_until(lambda: self.calls("ready"), 10, "%s to own its name" % what)

    def calls(self, call=None):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            found = [json.loads(line) for line in f if line.endswith("\n")]
        return [c for c in found if call is None or c["call"] == call]

    def control(self, method, *args):
        subprocess.run(["gdbus", "call", "--session", "--dest", self.bus_name, "--object-path", self.bus_path,
                        "--method", self.control_interface + "." + method, *map(str, args)],
                       check=True, capture_output=True)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
