#!/bin/sh
# make: a fresh wine prefix at $WINEPREFIX for this test run (about a minute on
#       two cores), and a server for it that stays up until stop.
# stop: ends what is still running in that prefix, when the run is over.
set -eu
: "${WINEPREFIX:?}" "${QUILLORA_WINE64:?}" "${QUILLORA_WINESERVER:?}"
case "${1:-}" in
  make)
    # What an earlier run left running there ends with its prefix.
    if [ -d "$WINEPREFIX" ]; then "$QUILLORA_WINESERVER" -k 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
    # No display and no Mono or Gecko: the program needs neither, and their installers
    # would otherwise ask.
    env -u DISPLAY WINEDLLOVERRIDES="mscoree=;mshtml=" "$QUILLORA_WINE64" wineboot -i
    "$QUILLORA_WINESERVER" -w
    test -f "$WINEPREFIX/system.reg"
    # Left to itself the server shuts down a few seconds after the last program, and a
    # program of another test started meanwhile meets it on its way out and can fail
    # before its first line. The prefix's own processes start here with nothing of the
    # run's open: they stay as long as the server, and would hold a test's pipes.
    "$QUILLORA_WINESERVER" -p </dev/null >/dev/null 2>&1
    "$QUILLORA_WINE64" reg query 'HKCU\Environment' </dev/null >/dev/null 2>&1
    ;;
  stop)
    [ -d "$WINEPREFIX" ] || exit 0
    "$QUILLORA_WINESERVER" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_prefix.sh make|stop" >&2
    exit 2
    ;;
esac
