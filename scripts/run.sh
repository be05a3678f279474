#!/usr/bin/env bash
# Sets up, builds, synthesises the demo recording and opens it in the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

"$root/scripts/setup.sh" "$build"
demo=$build/demo/demo.xtf
mkdir -p "$build/demo"
if [ ! -f "$demo" ]; then
  "$build/tools/qztool" synth "$demo" --lines 4000 --samples 1500 --frequencies 2 --bits 16 --seed 7
fi
if [ -x "$build/app/quorvane-zt" ]; then
  exec "$build/app/quorvane-zt" "$demo"
fi
"$build/tools/qztool" info "$demo"
