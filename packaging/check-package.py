#!/usr/bin/env python3
"""Checks that the Debian package is whole and consistent: its control fields, what it holds,
that the desktop entry, icons and AppStream metadata agree with one another and with the
program's identity, and that nothing in it points back at the build tree."""

import argparse
import configparser
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ARGS = None
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
ALLOWED_TOP_FOLDERS = ("usr/bin/", "usr/share/applications/", "usr/share/metainfo/",
                       "usr/share/icons/hicolor/", "usr/share/man/man1/", "usr/share/doc/quillora/")
# The engine's own libraries: the program cannot run without them, so the computed
# dependencies must name them.
REQUIRED_DEPENDENCIES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libglib2.0-0", "libc6")


def binaries():
    """The entry in usr/bin, and the program itself: the module it loads, in the
    package's own library folder."""
    return ("usr/bin/quillora", ARGS.module)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def control_fields(package):
    fields = {}
    for line in run("dpkg-deb", "--field", str(package)).splitlines():
        if line and not line[0].isspace() and ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def png_size(path):
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class Control(unittest.TestCase):
    def test_fields_name_the_program_and_its_maker(self):
        fields = control_fields(ARGS.package)
        self.assertEqual(fields["Package"], "quillora")
        self.assertEqual(fields["Version"], ARGS.version)
        self.assertEqual(fields["Architecture"], run("dpkg", "--print-architecture").strip())
        self.assertRegex(fields["Maintainer"], "^" + re.escape(ARGS.maker) + r" <[^<>@\s]+@[^<>@\s]+>$")
        self.assertEqual(fields["Description"], ARGS.description)

    def test_dependencies_come_from_the_linked_libraries(self):
        depends = [item.split()[0] for item in control_fields(ARGS.package)["Depends"].split(",")]
        for library in REQUIRED_DEPENDENCIES:
            self.assertIn(library, depends)

    def test_every_linked_library_resolves_on_this_system(self):
        for binary in binaries():
            with self.subTest(binary=binary):
                missing = [line for line in run("ldd", str(ARGS.root / binary)).splitlines()
                           if "not found" in line]
                self.assertEqual(missing, [])


class Contents(unittest.TestCase):
    def listing(self):
        rows = []
        for line in run("dpkg-deb", "--contents", str(ARGS.package)).splitlines():
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            rows.append((mode, owner, name.removeprefix("./")))
        return rows

    def test_files_are_owned_by_root_and_kept_in_their_places(self):
        for mode, owner, name in self.listing():
            with self.subTest(name=name):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d"):
                    continue
                self.assertTrue(name.startswith(ALLOWED_TOP_FOLDERS) or name == ARGS.module, name)
                self.assertEqual(mode, "-rwxr-xr-x" if name.startswith("usr/bin/") else "-rw-r--r--")

    def test_icons_have_every_size_and_the_scalable_form(self):
        icons = ARGS.root / "usr/share/icons/hicolor"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                png = icons / f"{size}x{size}/apps/{ARGS.application_id}.png"
                self.assertEqual(png_size(png), (size, size))
        svg = ElementTree.parse(icons / f"scalable/apps/{ARGS.application_id}.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_binaries_are_stripped_and_have_no_search_path(self):
        for binary in binaries():
            with self.subTest(binary=binary):
                sections = run("readelf", "--wide", "--section-headers", str(ARGS.root / binary))
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_", sections)
                dynamic = run("readelf", "--wide", "--dynamic", str(ARGS.root / binary))
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")

    def test_nothing_refers_to_the_build_tree(self):
        forbidden = ARGS.forbidden_path.encode()
        for path in sorted(ARGS.root.rglob("*")):
            if path.is_file():
                with self.subTest(path=str(path.relative_to(ARGS.root))):
                    self.assertNotIn(forbidden, path.read_bytes())


class Identity(unittest.TestCase):
    """The menu entry, the icon theme, AppStream and the running window must all use one name."""

    def entry(self):
        return desktop_entry(ARGS.root / f"usr/share/applications/{ARGS.application_id}.desktop")

    def test_entry_starts_the_packaged_executable_without_field_codes(self):
        entry = self.entry()
        self.assertEqual(entry["Exec"], "quillora")
        self.assertNotIn("%", entry["Exec"])
        self.assertTrue((ARGS.root / "usr/bin" / entry["Exec"]).is_file())

    def test_entry_icon_and_window_class_are_the_application_id(self):
        entry = self.entry()
        self.assertEqual(entry["Name"], "Quillora")
        self.assertEqual(entry["Icon"], ARGS.application_id)
        self.assertEqual(entry["StartupWMClass"], ARGS.application_id)

    def test_metainfo_agrees_with_the_entry_and_the_package(self):
        root = ElementTree.parse(ARGS.root / f"usr/share/metainfo/{ARGS.application_id}.metainfo.xml").getroot()
        self.assertEqual(root.findtext("id"), ARGS.application_id)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"), f"{ARGS.application_id}.desktop")
        self.assertEqual(root.findtext("name"), "Quillora")
        self.assertEqual(root.findtext("summary"), ARGS.description)
        self.assertEqual(root.findtext("developer_name"), ARGS.maker)
        self.assertEqual([r.get("version") for r in root.iterfind("releases/release")], [ARGS.version])
        self.assertEqual(root.findtext("provides/binary"), "quillora")
        images = [image.text for image in root.iterfind("screenshots/screenshot/image")]
        self.assertTrue(images)
        for image in images:
            self.assertRegex(image, r"^https://[^/]+/.+\.png$")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", type=Path, required=True)
    parser.add_argument("--root", type=Path, required=True, help="the package, unpacked")
    parser.add_argument("--application-id", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--description", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--forbidden-path", required=True, help="the source and build tree")
    parser.add_argument("--module", required=True, help="where the package holds the program's module")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
