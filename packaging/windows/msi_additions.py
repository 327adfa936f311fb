#!/usr/bin/env python3
"""What the MSI needs and wixl has no element for, added to the package wixl made with
msitools' msibuild (its SQL), before the package is signed:

- the Start-menu shortcut's application identity, System.AppUserModel.ID, so that a
  pinned shortcut and the running window are one taskbar button and notifications bear
  the program's name: a row of the MsiShortcutProperty table (Windows Installer 5.0),
  https://learn.microsoft.com/en-us/windows/win32/msi/msishortcutproperty-table
- the launch condition over the WebView2 runtime's version, which Quillora.wxs looks up
  (AppSearch and RegLocator, WEBVIEW2_MACHINE_VERSION and WEBVIEW2_USER_VERSION), and
  those two made secure, so that the server side of an install with its dialogs gets the
  values the dialogs' side found.

Usage: msi_additions.py MSIBUILD MSI APPLICATION_ID
"""

import subprocess
import sys
from pathlib import Path

# The shortcut's Id in Quillora.wxs.
SHORTCUT = "QuilloraShortcut"

RUNTIME_PROPERTIES = ("WEBVIEW2_MACHINE_VERSION", "WEBVIEW2_USER_VERSION")
# Microsoft's test (concepts/distribution, "Detect if a WebView2 Runtime is already
# installed"): a pv of either hive that is there, not empty and not 0.0.0.0. An empty
# property is false in a condition. Removing the program stays possible without it.
RUNTIME_CONDITION = ('Installed'
                     ' OR (WEBVIEW2_MACHINE_VERSION AND WEBVIEW2_MACHINE_VERSION <> "0.0.0.0")'
                     ' OR (WEBVIEW2_USER_VERSION AND WEBVIEW2_USER_VERSION <> "0.0.0.0")')
# The setup's words for the same (texts-pt-BR.nsh, RuntimeMissing), with the page named,
# as a message box can show no link. At most 255 characters: the column's size.
RUNTIME_MISSING = ("O Quillora precisa do Microsoft Edge WebView2 Runtime para abrir, e ele não foi "
                   "encontrado neste computador. Instale-o pela página de download da Microsoft, "
                   "https://developer.microsoft.com/microsoft-edge/webview2/, e instale o Quillora de novo.")


def sql_text(text):
    if "'" in text:
        raise ValueError(f"no quote may stand in an MSI SQL literal: {text!r}")
    return f"'{text}'"


def secure_properties(msiinfo, msi):
    """The SecureCustomProperties wixl wrote (its upgrade's), with the runtime's two."""
    rows = subprocess.run([msiinfo, "export", msi, "Property"], check=True, capture_output=True,
                          text=True).stdout.splitlines()[3:]
    values = dict(row.split("\t", 1) for row in rows if "\t" in row)
    names = [n for n in values.get("SecureCustomProperties", "").split(";") if n]
    return ";".join(names + [n for n in RUNTIME_PROPERTIES if n not in names]), "SecureCustomProperties" in values


def queries(application_id, secure, secure_present):
    secure_query = (f"UPDATE `Property` SET `Value` = {sql_text(secure)} WHERE `Property` = 'SecureCustomProperties'"
                    if secure_present else
                    f"INSERT INTO `Property` (`Property`, `Value`) VALUES ('SecureCustomProperties', {sql_text(secure)})")
    return [
        secure_query,
        "CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, "
        "`Shortcut_` CHAR(72) NOT NULL, `PropertyKey` CHAR(0) NOT NULL, `PropVariantValue` CHAR(0) NOT NULL "
        "PRIMARY KEY `MsiShortcutProperty`)",
        "INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) "
        f"VALUES ('ShortcutApplicationIdentity', '{SHORTCUT}', 'System.AppUserModel.ID', {sql_text(application_id)})",
        "INSERT INTO `LaunchCondition` (`Condition`, `Description`) "
        f"VALUES ({sql_text(RUNTIME_CONDITION)}, {sql_text(RUNTIME_MISSING)})",
    ]


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    msibuild, msi, application_id = sys.argv[1:]
    if len(RUNTIME_MISSING.encode("cp1252")) > 255 or len(RUNTIME_CONDITION) > 255:
        print("msi_additions.py: a launch condition's text is longer than its column", file=sys.stderr)
        return 1
    msiinfo = Path(msibuild).with_name("msiinfo")
    command = [msibuild, msi]
    for query in queries(application_id, *secure_properties(msiinfo, msi)):
        command += ["-q", query]
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
