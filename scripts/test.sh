#!/usr/bin/env bash
# Sets up, builds and runs every test. Widget tests run offscreen; no display is needed.
# Warnings are errors here (QZ_WERROR); a plain configure leaves them warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

QZ_CMAKE_ARGS="-DQZ_WERROR=ON ${QZ_CMAKE_ARGS:-}" "$root/scripts/setup.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
