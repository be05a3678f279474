#!/usr/bin/env bash
# Builds the Release configuration with the benchmarks, warnings as errors, in its own folder, so that
# an optimiser-only warning or a benchmark that no longer compiles shows up before a user meets it.
# The tests are left out: they run in the debug and sanitizer trees, and what ships (packaged from
# this tree) is the programs, so compiling the tests optimised too only made CI longer.
#   scripts/test-release.sh [build-dir]      (default: build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_BENCH=ON -DQZ_BUILD_TESTS=OFF -DQZ_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
