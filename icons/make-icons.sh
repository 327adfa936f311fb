#!/bin/sh
# Makes every icon file from icons/quillora.svg. Run after changing the source
# image; the results are kept in the repository.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/quillora.svg"
mkdir -p "$here/hicolor"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" "$src" -o "$here/hicolor/${size}x${size}.png"
done
cp "$here/hicolor/32x32.png" "$here/32x32.png"
cp "$here/hicolor/128x128.png" "$here/128x128.png"
rsvg-convert -w 256 -h 256 "$src" -o "$here/128x128@2x.png"
png2icns "$here/icon.icns" "$here/hicolor/16x16.png" "$here/hicolor/32x32.png" "$here/hicolor/48x48.png" \
  "$here/hicolor/128x128.png" "$here/hicolor/256x256.png" "$here/hicolor/512x512.png" >/dev/null
convert "$here/hicolor/16x16.png" "$here/hicolor/24x24.png" "$here/hicolor/32x32.png" "$here/hicolor/48x48.png" \
  "$here/hicolor/64x64.png" "$here/hicolor/256x256.png" "$here/icon.ico"
