#!/bin/sh
# Builds the release preset, makes the Debian package from it and unpacks the package where
# the checks look. Prints the sizes and what dpkg-deb says of the package.
set -eu
source_dir=$1
package=$2
root=$3
tree=$(dirname "$package")

cd "$source_dir"
cmake --preset release -DQUILLORA_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release
rm -f "$package"
(cd "$tree" && cpack --config CPackConfig.cmake >/dev/null)
[ -f "$package" ] || { echo "build-package: cpack made no $package" >&2; exit 1; }

rm -rf "$root"
dpkg-deb -x "$package" "$root"

echo "executable in the build tree (unstripped): $(stat -c %s "$tree/quillora") bytes"
echo "executable in the package (stripped):      $(stat -c %s "$root/usr/bin/quillora") bytes"
echo "package $(basename "$package"):            $(stat -c %s "$package") bytes"
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
