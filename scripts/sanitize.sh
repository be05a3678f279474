#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer, UndefinedBehaviorSanitizer and leak detection,
# offscreen. Any sanitizer report fails the run.
#   scripts/sanitize.sh [build-dir]      (default: build-san, shared with scripts/fuzz.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-san}
supp=$root/scripts/sanitizers

# The same options reach the test programs that gtest_discover_tests runs during the build.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:suppressions=$supp/asan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/sanitizer-build.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j"${QZ_JOBS:-$(nproc)}"
