#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for the project and builds it.
#   scripts/setup.sh [build-dir]      (default: build)
# Extra CMake options may be passed in QZ_CMAKE_ARGS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$root/scripts/install-deps.sh"

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
