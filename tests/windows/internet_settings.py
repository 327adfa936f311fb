"""The user's LAN settings (proxy, its bypass list, a proxy script, detection) as Windows
keeps them in the registry, where WinHTTP reads them for the user, and their writing
into a wine prefix."""

import os
import struct
import subprocess
import tempfile

INTERNET_SETTINGS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"
# The connection record's first word, and its flags, as Windows writes them.
RECORD_VERSION = 0x46
DIRECT, NAMED_PROXY, SCRIPT, DETECT = 0x1, 0x2, 0x4, 0x8


def connection_record(flags, proxy, bypass, script, changes=1):
    """DefaultConnectionSettings as the LAN settings dialog saves it (what WinHTTP reads for
    the user): version, change counter, flags, then the proxy, its bypass list and the
    script's address, each a length and its text, then the detection's fields, unused."""
    record = struct.pack("<III", RECORD_VERSION, changes, flags)
    for text in (proxy, bypass, script):
        record += struct.pack("<I", len(text)) + text.encode("ascii")
    return record + bytes(32)


def user_settings(flags, proxy="", bypass="", script="", changes=1):
    """The values Windows keeps for the user's LAN settings: the record, and the plain
    values beside it (a proxy named but left unticked stays there, not enabled)."""
    return {("Connections", "DefaultConnectionSettings"): connection_record(flags, proxy, bypass, script, changes),
            ("", "ProxyEnable"): int(bool(flags & NAMED_PROXY)), ("", "ProxyServer"): proxy,
            ("", "ProxyOverride"): bypass, ("", "AutoConfigURL"): script or None}


def reg_data(value):
    if value is None:
        return "-"
    if isinstance(value, bytes):
        return "hex:" + ",".join("%02x" % b for b in value)
    if isinstance(value, int):
        return "dword:%08x" % value
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


def write_user_settings(values, env=None):
    """Writes {(subkey, name): value} under the user's Internet Settings of the prefix env
    names (this process's when None) in one import: bytes as binary, int as a DWORD, str
    as a string, None to delete."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key in sorted({subkey for subkey, _ in values}):
        lines.append("[%s]" % "\\".join(filter(None, (INTERNET_SETTINGS, key))))
        lines += ['"%s"=%s' % (name, reg_data(value)) for (subkey, name), value in values.items() if subkey == key]
        lines.append("")
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-16", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    try:
        subprocess.run([os.environ["QUILLORA_WINE64"], "regedit", "/S", f.name], check=True, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)
