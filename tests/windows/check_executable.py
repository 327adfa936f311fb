#!/usr/bin/env python3
"""Reads Quillora.exe as Windows will: its headers, the DLLs it imports, its
version resource, its icon group and its manifest, and the loader beside it.

Usage: check_executable.py Quillora.exe EXPECTED.json SYSTEM32_DIR
EXPECTED.json is written by the build from the values the resources are made from;
SYSTEM32_DIR is a fresh wine prefix's system folder, which holds every DLL that
Windows itself provides and none of MinGW's.
"""

import io
import json
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

MINGW_RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}
BESIDE_THE_PROGRAM = {"webview2loader.dll"}
ICON_GROUP_ID = 32512
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}


def resource(pe, type_id, name_id):
    """The bytes of one resource (its first language), or None."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for entry in kind.directory.entries:
            if entry.id == name_id:
                data = entry.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def check_headers(pe, _expected, _context):
    problems = []
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
        problems.append(f"machine is {pe.FILE_HEADER.Machine:#x}, not AMD64")
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        problems.append(f"subsystem is {pe.OPTIONAL_HEADER.Subsystem}, not the Windows GUI")
    return problems


def check_imports(pe, _expected, context):
    problems = []
    imported = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    if not imported:
        problems.append("imports nothing at all")
    for dll in sorted(imported & MINGW_RUNTIME_DLLS):
        problems.append(f"imports MinGW's {dll}: the runtime is to be linked statically")
    system = {path.name.lower() for path in context["system32"].iterdir()}
    for dll in sorted(imported - MINGW_RUNTIME_DLLS - BESIDE_THE_PROGRAM):
        if dll not in system and not dll.startswith("api-ms-win-"):
            problems.append(f"imports {dll}, which is neither a system DLL nor the WebView2 loader")
    if "webview2loader.dll" not in imported:
        problems.append("does not import WebView2Loader.dll")
    return problems


def check_version(pe, expected, _context):
    problems = []
    quad = tuple(int(part) for part in expected["version"].split(".")) + (0,)
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    if fixed is None:
        return ["has no version resource"]
    for field in ("File", "Product"):
        ms, ls = getattr(fixed, f"{field}VersionMS"), getattr(fixed, f"{field}VersionLS")
        found = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if found != quad:
            problems.append(f"fixed {field.lower()} version is {found}, not {quad}")
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    wanted = {
        "ProductName": expected["product_name"],
        "FileDescription": expected["product_name"],
        "CompanyName": expected["maker"],
        "LegalCopyright": expected["copyright"],
        "FileVersion": expected["version"],
        "ProductVersion": expected["version"],
        "OriginalFilename": expected["original_filename"],
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            problems.append(f"version string {key} is {strings.get(key)!r}, not {value!r}")
    return problems


def icon_image_size(data):
    """Width, height and bits per pixel of one icon image: PNG or a DIB."""
    if data.startswith(b"\x89PNG\r\n\x1a\n"):
        width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
        channels = {6: 4, 2: 3, 0: 1, 4: 2, 3: 1}[colour]
        return width, height, depth * channels
    _, width, height, _, bits = struct.unpack("<IiiHH", data[:16])
    return width, height // 2, bits  # a DIB's height counts the mask too


def check_icon_group(pe, expected, _context):
    group = resource(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"], ICON_GROUP_ID)
    if group is None:
        return [f"has no icon group {ICON_GROUP_ID}"]
    problems = []
    _, kind, count = struct.unpack("<HHH", group[:6])
    if kind != 1:
        problems.append(f"icon group {ICON_GROUP_ID} is of type {kind}, not an icon")
    sizes = []
    for index in range(count):
        width, height, _, _, _, bits, _, image_id = struct.unpack("<BBBBHHIH", group[6 + 14 * index: 20 + 14 * index])
        width, height = width or 256, height or 256
        sizes.append(width)
        image = resource(pe, pefile.RESOURCE_TYPE["RT_ICON"], image_id)
        if image is None:
            problems.append(f"icon image {image_id} of the group is missing")
            continue
        real = icon_image_size(image)
        if real != (width, height, 32) or bits != 32:
            problems.append(f"icon image {image_id} listed as {width}x{height} at {bits} bits is "
                            f"{real[0]}x{real[1]} at {real[2]} bits, not 32")
    if sorted(sizes) != sorted(expected["icon_sizes"]):
        problems.append(f"icon sizes are {sorted(sizes)}, not {expected['icon_sizes']}")
    return problems


def check_manifest(pe, _expected, _context):
    text = resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"], 1)
    if text is None:
        return ["has no manifest (RT_MANIFEST 1)"]
    root = ElementTree.parse(io.BytesIO(text)).getroot()
    problems = []
    controls = [identity for identity in root.iterfind(
        "asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity", NS)
        if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if [identity.get("version") for identity in controls] != ["6.0.0.0"]:
        problems.append("does not depend on the common controls 6.0.0.0")
    settings = "asm3:application/asm3:windowsSettings/"
    found = {
        "dpiAwareness": root.findtext(settings + "ws2016:dpiAwareness", namespaces=NS),
        "dpiAware": root.findtext(settings + "ws2005:dpiAware", namespaces=NS),
        "activeCodePage": root.findtext(settings + "ws2019:activeCodePage", namespaces=NS),
    }
    for key, value in {"dpiAwareness": "PerMonitorV2", "dpiAware": "true/pm", "activeCodePage": "UTF-8"}.items():
        if (found[key] or "").strip() != value:
            problems.append(f"manifest {key} is {found[key]!r}, not {value!r}")
    supported = {os.get("Id", "").lower() for os in root.iterfind("compat:compatibility/compat:application/"
                                                                     "compat:supportedOS", NS)}
    if WINDOWS_10_AND_11 not in supported:
        problems.append("manifest does not name Windows 10 and 11 as supported")
    levels = [level.get("level") for level in root.iterfind(
        "asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel", NS)]
    if levels != ["asInvoker"]:
        problems.append(f"manifest asks for execution level {levels}, not asInvoker alone")
    return problems


def check_loader_beside(_pe, _expected, context):
    loader = context["program"].with_name("WebView2Loader.dll")
    if not loader.is_file():
        return ["WebView2Loader.dll is not beside the program"]
    machine = pefile.PE(str(loader), fast_load=True).FILE_HEADER.Machine
    if machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
        return [f"WebView2Loader.dll beside the program is for machine {machine:#x}, not AMD64"]
    return []


def section_names(pe):
    """Each section with its whole name: one longer than eight bytes is "/offset" in the
    header, into the string table after the symbols."""
    strings_at = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    named = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
            start = strings_at + int(name[1:])
            name = pe.__data__[start:pe.__data__.find(b"\0", start)]
        named.append((name.decode(errors="replace"), section))
    return named


def check_debug_information(pe, _expected, context):
    """Shipped without its debug information, which waits beside it under the name its
    debug link gives."""
    problems = []
    named = section_names(pe)
    carried = sorted(name for name, _ in named if name.startswith(".debug"))
    if carried:
        problems.append("carries debug sections: " + ", ".join(carried))
    if pe.FILE_HEADER.NumberOfSymbols:
        problems.append(f"carries a symbol table of {pe.FILE_HEADER.NumberOfSymbols} entries")
    link = next((section for name, section in named if name == ".gnu_debuglink"), None)
    if link is None:
        return problems + ["has no debug link"]
    target = link.get_data().split(b"\0", 1)[0].decode()
    if not (context["program"].parent / target).is_file():
        problems.append(f"links to {target}, which is not beside it")
    return problems


CHECKS = [
    ("headers", check_headers),
    ("imports", check_imports),
    ("version resource", check_version),
    ("icon group", check_icon_group),
    ("manifest", check_manifest),
    ("loader", check_loader_beside),
    ("debug information", check_debug_information),
]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, expected_file, system32 = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    if not (system32 / "kernel32.dll").is_file():
        sys.exit(f"{system32} holds no kernel32.dll: not a system folder")
    expected = json.loads(expected_file.read_text(encoding="utf-8"))
    pe = pefile.PE(str(program))
    context = {"program": program, "system32": system32}
    failures = 0
    for name, check in CHECKS:
        problems = check(pe, expected, context)
        print(f"{'FAIL' if problems else 'ok  '} {name}")
        for problem in problems:
            print(f"     {program.name} {problem}")
        failures += bool(problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
