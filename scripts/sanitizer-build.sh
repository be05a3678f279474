#!/usr/bin/env bash
# Configures and builds the one sanitizer tree that both the sanitizer test run (scripts/sanitize.sh)
# and the fuzzing (scripts/fuzz.sh, fuzz/run.sh) use: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and leak detection, with the tests and the libFuzzer targets together,
# so CI builds the tree once for both. Line tables are all the debug information it keeps: the reports'
# stacks still name file and line, and the full information took much of the compile and link time.
#   scripts/sanitizer-build.sh [build-dir] [cmake --build arguments...]     (default: build-san)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-san}
shift || true
jobs=${QZ_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"

# Debug at -O1: reports keep their stack frames, our assertions stay on, and the build and the runs
# stay short enough for every CI run.
CXX=${QZ_SANITIZER_CXX:-clang++-14} cmake -S "$root" -B "$build" -DQZ_SANITIZE=ON -DQZ_BUILD_FUZZ=ON \
  -DQZ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" ${QZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs" "$@"
