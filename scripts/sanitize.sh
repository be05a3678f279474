#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and leak detection in its own
# build folder and runs the whole test suite there, offscreen. Any sanitizer report fails the run.
#   scripts/sanitize.sh [build-dir]      (default: build-asan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
supp=$root/scripts/sanitizers
jobs=${QZ_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"

# The same options apply to the test programs that gtest_discover_tests runs during the build.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# Debug at -O1: sanitizer reports keep their stack frames, Qt's own assertions are on, and the
# build and the run stay short enough for every CI run.
cmake -S "$root" -B "$build" -DQZ_SANITIZE=ON -DQZ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" ${QZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
