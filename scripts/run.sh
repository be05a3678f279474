#!/usr/bin/env bash
# Sets up, builds, makes the demo survey once and opens its first line in the viewer, the newest
# lines (with the wreck and its shadow) in view.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

"$root/scripts/setup.sh" "$build"
line=$("$root/scripts/demo-survey.sh" "$build")
if [ -x "$build/app/quorvane-zt" ]; then
  exec "$build/app/quorvane-zt" "$line"
fi
"$build/tools/qztool" info "$line"
