#!/usr/bin/env bash
# Makes the Debian package from a built tree, and the screenshot that the AppStream metadata shows,
# after checking the desktop entry and the metadata as software centres read them.
#   scripts/package.sh [build-dir] [output-dir]   (defaults: build-release, the current folder)
# The tree is used as it is built (a tree not yet built is built first, warnings not as errors: this is
# a packager's build). Writes quorvane-zt_VERSION_ARCH.deb and quorvane-zt-screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
out=$(mkdir -p "${2:-.}" && cd "${2:-.}" && pwd)

"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null
cmake --build "$build" --target qz_screenshot >/dev/null

# What the package will hold, checked where a validator reads it.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
desktop-file-validate "$stage/usr/share/applications/quorvane-zt.desktop"
appstreamcli validate --no-net --explain "$stage"/usr/share/metainfo/*.metainfo.xml
# The desktop entry, the MIME types and the metadata name the same kinds of file.
mime=$(grep -o 'mime-type type="[^"]*"' "$stage/usr/share/mime/packages/quorvane-zt.xml" | cut -d'"' -f2 | sort)
desktop=$(sed -n 's/^MimeType=//p' "$stage/usr/share/applications/quorvane-zt.desktop" | tr ';' '\n' | sed '/^$/d' | sort)
metainfo=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$stage"/usr/share/metainfo/*.metainfo.xml | sort)
if [ "$mime" != "$desktop" ] || [ "$mime" != "$metainfo" ]; then
  printf 'package: the MIME types differ:\nmime: %s\ndesktop: %s\nmetainfo: %s\n' "$mime" "$desktop" "$metainfo" >&2
  exit 1
fi
for page in "$stage"/usr/share/man/man1/*.1.gz; do
  # Any troff warning (an unknown macro, a bad escape) is a page that shows wrongly.
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
  if [ -n "$warnings" ]; then echo "package: $(basename "$page"): $warnings" >&2; exit 1; fi
done

rm -f "$build"/package/quorvane-zt_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/quorvane-zt_*.deb)
cp "$deb" "$build/packaging/quorvane-zt-screenshot.png" "$out/"
dpkg-deb --field "$out/$(basename "$deb")" Package Version Architecture Depends
echo "package: $out/$(basename "$deb")"
