#!/usr/bin/env python3
"""Brings what the Windows cross build needs from outside into one cache folder:

  webview2/   the WebView2 SDK, restored by the NuGet client from cmake/webview2/restore.csproj
  brotli/     Brotli's source from Debian's source package of the host's libbrotli
  locations.cmake   where the build finds both

Each is fetched once and then reused; quiet when both are there already.
Usage: fetch_deps.py CACHE_DIR
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parents[2]
RESTORE_PROJECT = SOURCE_ROOT / "cmake" / "webview2" / "restore.csproj"
DEBIAN_KEYRING = Path("/usr/share/keyrings/debian-archive-keyring.gpg")


def say(text):
    print(f"fetch_deps: {text}", file=sys.stderr)


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"fetch_deps: {' '.join(map(str, args))} failed:\n{result.stdout}")
    return result.stdout


def webview2_version():
    match = re.search(r"<WebView2Version>([0-9.]+)</WebView2Version>", RESTORE_PROJECT.read_text())
    if not match:
        sys.exit(f"fetch_deps: no WebView2Version in {RESTORE_PROJECT}")
    return match.group(1)


def restore_webview2(cache):
    version = webview2_version()
    package = cache / "webview2" / "packages" / "microsoft.web.webview2" / version
    if (package / "build" / "native" / "include" / "WebView2.h").is_file():
        return package
    say(f"restoring Microsoft.Web.WebView2 {version} with the NuGet client")
    # The project is copied so that the restore writes nothing into the source tree.
    work = cache / "webview2" / "project"
    work.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(RESTORE_PROJECT, work / "restore.csproj")
    env = dict(os.environ, DOTNET_CLI_TELEMETRY_OPTOUT="1", DOTNET_NOLOGO="1",
               DOTNET_SKIP_FIRST_TIME_EXPERIENCE="1")
    run(["dotnet", "restore", str(work / "restore.csproj"), "--packages", str(cache / "webview2" / "packages")],
        env=env)
    if not (package / "build" / "native" / "x64" / "WebView2Loader.dll").is_file():
        sys.exit(f"fetch_deps: the restored SDK lacks its x64 loader under {package}")
    return package


def host_codename_and_mirror():
    """The Debian release and mirror that apt already uses for binary packages."""
    os_release = dict(line.split("=", 1) for line in Path("/etc/os-release").read_text().splitlines()
                      if "=" in line)
    codename = os_release.get("VERSION_CODENAME", "").strip('"')
    sources = []
    for path in [Path("/etc/apt/sources.list"), *sorted(Path("/etc/apt/sources.list.d").glob("*"))]:
        if not path.is_file():
            continue
        if path.suffix == ".sources":
            for stanza in path.read_text().split("\n\n"):
                fields = {}
                for line in stanza.splitlines():
                    if ":" in line and not line.startswith("#"):
                        key, value = line.split(":", 1)
                        fields[key.strip()] = value.split()
                if "deb" in fields.get("Types", []) and codename in fields.get("Suites", []) \
                        and "main" in fields.get("Components", []):
                    sources += fields.get("URIs", [])
        elif path.name == "sources.list" or path.suffix == ".list":
            for line in path.read_text().splitlines():
                words = re.sub(r"\[[^]]*\]", "", line).split()
                if len(words) >= 4 and words[0] == "deb" and words[2] == codename and "main" in words[3:]:
                    sources.append(words[1])
    if not codename or not sources:
        sys.exit("fetch_deps: found no Debian 'deb' source for the host's release in apt's sources")
    return codename, sources[0]


def fetch_brotli(cache):
    version = run(["dpkg-query", "-W", "-f=${source:Version}", "libbrotli-dev"]).strip()
    target = cache / "brotli" / version
    if (target / "c" / "dec" / "decode.c").is_file():
        return target
    say(f"fetching Debian's brotli {version} source package with apt")
    codename, mirror = host_codename_and_mirror()
    with tempfile.TemporaryDirectory(dir=cache) as scratch_name:
        scratch = Path(scratch_name)
        (scratch / "lists" / "partial").mkdir(parents=True)
        (scratch / "download").mkdir()
        source_list = scratch / "sources.list"
        # Its own list and state, so the host's apt configuration is left as it is; apt checks
        # the files against the index that Debian's archive key signs.
        source_list.write_text(f"deb-src [signed-by={DEBIAN_KEYRING}] {mirror} {codename} main\n")
        options = ["-q", "-o", f"Dir::Etc::SourceList={source_list}", "-o", "Dir::Etc::SourceParts=/nonexistent",
                   "-o", f"Dir::State::Lists={scratch / 'lists'}"]
        run(["apt-get", *options, "update"])
        run(["apt-get", *options, "source", "--download-only", f"brotli={version}"], cwd=scratch / "download")
        dsc = next((scratch / "download").glob("brotli_*.dsc"))
        unpacked = scratch / "unpacked"
        run(["dpkg-source", "-x", str(dsc), str(unpacked)])
        if target.exists():
            shutil.rmtree(target)
        target.parent.mkdir(parents=True, exist_ok=True)
        unpacked.rename(target)
    return target


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cache = Path(sys.argv[1]).resolve()
    cache.mkdir(parents=True, exist_ok=True)
    # Several build folders may configure at once against one cache.
    with open(cache / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        webview2 = restore_webview2(cache)
        brotli = fetch_brotli(cache)
        locations = (f'set(QUILLORA_WEBVIEW2_SDK_DIR "{webview2 / "build" / "native"}")\n'
                     f'set(QUILLORA_BROTLI_SOURCE_DIR "{brotli}")\n')
        written = cache / "locations.cmake"
        if not written.is_file() or written.read_text() != locations:
            written.write_text(locations)


if __name__ == "__main__":
    main()
