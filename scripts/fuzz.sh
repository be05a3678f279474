#!/usr/bin/env bash
# Short fuzz runs for CI: builds every libFuzzer target with clang, ASan and UBSan, and runs each
# for SECONDS (default 60) from its corpus in fuzz/corpus/TARGET, as many at once as there are cores.
# A crash, leak, timeout or out-of-memory fails the run; its input is copied into fuzz/corpus/TARGET as found-<sha1>, where the
# normal tests replay it, so commit it together with the fix.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${QZ_FUZZ_BUILD:-$root/build-san}

. "$root/scripts/sanitizers/fuzz-env.sh"

# The sanitizer tree of scripts/sanitize.sh: after it, this build has nothing left to do.
"$root/scripts/sanitizer-build.sh" "$build" --target qz_fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# One target's run; its verdict is left in $work/failed for the collection below.
run_target() {
  local target=$1 work=$root/fuzz/out/$1
  local dict=()
  if [ -f "$root/fuzz/$target.dict" ]; then dict=(-dict="$root/fuzz/$target.dict"); fi
  # New inputs go to the scratch corpus; the committed one only seeds the run.
  if ! "$build/fuzz/fuzz_$target" "$work/corpus" "$root/fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=60 -close_fd_mask=3 \
    -artifact_prefix="$work/" -print_final_stats=1 2>"$work/log"; then
    touch "$work/failed"
  fi
}

# The targets run side by side, one per core: each is single-threaded, so CI waits for the slowest
# batch instead of the sum.
jobs=${QZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
  rm -rf "$root/fuzz/out/$target"
  mkdir -p "$root/fuzz/out/$target/corpus"
done
for ((i = 0; i < ${#targets[@]}; i += jobs)); do
  for target in "${targets[@]:i:jobs}"; do
    echo "== fuzz_$target: $seconds s"
    run_target "$target" &
  done
  wait
done

failed=()
for target in "${targets[@]}"; do
  work=$root/fuzz/out/$target
  echo "== fuzz_$target"
  if [ -f "$work/failed" ]; then
    tail -n 60 "$work/log"
    failed+=("$target")
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|^#[0-9]+ *DONE' "$work/log" || true
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
    [ -f "$artifact" ] || continue
    case $(basename "$artifact") in slow-unit-*) continue ;; esac
    kept=$root/fuzz/corpus/$target/found-$(sha1sum "$artifact" | cut -c1-40)
    cp "$artifact" "$kept"
    echo "fuzz_$target: kept the failing input as ${kept#"$root"/}"
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings in ${targets[*]}"
