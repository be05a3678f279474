#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan, and runs one of them for a long time, keeping
# what it learns in fuzz/out/TARGET (scripts/fuzz.sh is the short run of every target for CI).
#   fuzz/run.sh TARGET [SECONDS]     TARGET: scan_file, native_import, xtf, lowrance, jsf, settings,
#                                    qztool_args
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?target name, e.g. scan_file}
seconds=${2:-300}
build=${QZ_FUZZ_BUILD:-$root/build-san}

"$root/scripts/sanitizer-build.sh" "$build" --target "fuzz_$target"

work=$root/fuzz/out/$target
mkdir -p "$work"
dict=()
if [ -f "$root/fuzz/$target.dict" ]; then dict=(-dict="$root/fuzz/$target.dict"); fi
. "$root/scripts/sanitizers/fuzz-env.sh"
# New findings go to the scratch folder; the committed corpus seeds the run.
"$build/fuzz/fuzz_$target" "$work" "$root/fuzz/corpus/$target" "${dict[@]}" -max_total_time="$seconds" \
  -max_len=65536 -rss_limit_mb=4096 -close_fd_mask=3 -artifact_prefix="$work/" -print_final_stats=1
