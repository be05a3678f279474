#!/usr/bin/env bash
# Makes the demo survey in BUILD/demo once (three parallel XTF lines over a wreck, boulders and a
# cable, and their survey file) and prints the path of the line the viewer opens first.
#   scripts/demo-survey.sh [build-dir]      (default: build; qztool must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
demo=$build/demo

if [ ! -f "$demo/survey.gpkg" ]; then
  rm -rf "$demo"
  "$build/tools/qztool" synth --survey "$demo" --recordings 3 --lines-per-recording 2000 --samples 1500 \
    --bits 16 --seed 7 >/dev/null
fi
echo "$demo/line01.xtf"
