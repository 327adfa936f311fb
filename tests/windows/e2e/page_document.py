"""One document of a page, in node, with every script the shell added to its view: the
bridge's page side runs as the runtime would run it, and its window.chrome.webview is
this module's, which hands what the page posts to the test and what the shell answers
back to the page. Without a channel the document stands for a frame the runtime gives
none (web messages off, or a frame it never reported)."""

import json
import select
import subprocess

DOCUMENT = r"""
const vm = require("vm");
const readline = require("readline");
const scripts = JSON.parse(process.argv[1]);
const channel = process.argv[2] === "channel";
const topFrame = process.argv[3] === "top";
const out = (message) => process.stdout.write(JSON.stringify(message) + "\n");
const listeners = [];
const global = {};
global.window = global;
Object.defineProperty(global, "top", {value: topFrame ? global : {}, writable: false});
global.fetch = () => Promise.reject(new TypeError("Failed to fetch"));
if (channel) {
  global.chrome = {webview: {
    postMessage: (data) => out({posted: JSON.parse(JSON.stringify(data))}),
    addEventListener: (type, listener) => { if (type === "message") listeners.push(listener); },
  }};
}
const context = vm.createContext(global);
for (const script of scripts) {
  try { vm.runInContext(script, context); } catch (e) { /* other scripts may want a page */ }
}
readline.createInterface({input: process.stdin}).on("line", (line) => {
  const command = JSON.parse(line);
  if ("deliver" in command) for (const listener of listeners) listener({data: command.deliver});
  if ("invoke" in command) {
    const ipc = context.__QUILLORA_IPC__;
    if (!ipc) return out({settled: command.tag, missing: true});
    ipc.invoke(command.invoke[0], command.invoke[1]).then(
      (value) => out({settled: command.tag, ok: true, value}),
      (value) => out({settled: command.tag, ok: false, value}));
  }
});
"""


class PageDocument:
    def __init__(self, scripts, channel=True, top=True):
        self.process = subprocess.Popen(
            ["node", "-e", DOCUMENT, json.dumps(scripts), "channel" if channel else "none",
             "top" if top else "frame"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.tags = 0

    def send(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()

    def read(self, timeout=10):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("the page said nothing in %s s" % timeout)
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the page's node ended")
        return json.loads(line)

    def invoke(self, command, args):
        """Starts window.__QUILLORA_IPC__.invoke; returns what the page did first:
        {"posted": message} or, when it settled without posting, {"settled": ...}."""
        self.tags += 1
        self.send({"invoke": [command, args], "tag": self.tags})
        return self.read()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(5)
