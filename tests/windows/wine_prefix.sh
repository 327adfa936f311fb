#!/bin/sh
# make: a fresh wine prefix at $WINEPREFIX for this test run (about a minute on
#       two cores), its server stopped again once it is ready.
# stop: ends what is still running in that prefix, when the run is over.
set -eu
: "${WINEPREFIX:?}" "${QUILLORA_WINE64:?}" "${QUILLORA_WINESERVER:?}"
case "${1:-}" in
  make)
    rm -rf "$WINEPREFIX"
    # No display and no Mono or Gecko: the program needs neither, and their installers
    # would otherwise ask.
    env -u DISPLAY WINEDLLOVERRIDES="mscoree=;mshtml=" "$QUILLORA_WINE64" wineboot -i
    "$QUILLORA_WINESERVER" -w
    test -f "$WINEPREFIX/system.reg"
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
