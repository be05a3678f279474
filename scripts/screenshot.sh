#!/usr/bin/env bash
# Makes the README's screenshot of the viewer's first screen, as scripts/run.sh opens it, from the
# build under a virtual X display: no hand-drawn picture, refreshed by running this again.
#   scripts/screenshot.sh [build-dir] [out.png]      (defaults: build, docs/first-screen.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/first-screen.png}

"$root/scripts/setup.sh" "$build"
line=$("$root/scripts/demo-survey.sh" "$build")
mkdir -p "$(dirname "$out")"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
# A fresh settings folder, so the picture shows the defaults a new user sees, whatever this machine keeps.
XDG_CONFIG_HOME=$settings QZ_SHOT_OUT=$out QZ_SHOT_LINE=$line QZ_SHOT_APP=$build/app/quorvane-zt \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -e
    "$QZ_SHOT_APP" "$QZ_SHOT_LINE" &
    app=$!
    # The window draws its first screen once the recording is read; give it time, then take it.
    for _ in $(seq 1 50); do
      sleep 0.2
      if import -window root -crop 1x1+640+400 txt:- 2>/dev/null | grep -qv "#000000"; then break; fi
    done
    sleep 2
    # The window, without the empty screen around it (there is no window manager to place it).
    import -window root "$QZ_SHOT_OUT.screen.png"
    convert "$QZ_SHOT_OUT.screen.png" -bordercolor black -border 1 -trim +repage -colors 256 "$QZ_SHOT_OUT"
    rm -f "$QZ_SHOT_OUT.screen.png"
    kill "$app"
    wait "$app" || true
  '
echo "$out"
