#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (preset "fuzz": clang 14 with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each in turn.
# Usage: scripts/fuzz.sh [seconds per target (default 600)] [target...]
# New inputs go to build/fuzz/corpus/<target>/ (the seeds in
# fuzz/corpus/<target>/ are only read); a finding is written to
# build/fuzz/<target>-crash-*, and the script stops with its report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
[ $# -gt 0 ] && shift
scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_c_api fuzz_capture_reader fuzz_marker_file fuzz_results)
# Absolute paths: the targets that read files work in a scratch folder of
# their own (fuzz/scratch_folder.h) and read their corpus after moving there.
root="$PWD"
for target in "${targets[@]}"; do
  corpus="$root/build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  log="$root/build/fuzz/$target.log"
  echo "== $target: ${seconds} s"
  if ! nice -n 19 "$root/build/fuzz/bin/$target" "$corpus" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=60 -rss_limit_mb=2560 -max_len=8192 -print_final_stats=1 -artifact_prefix="$root/build/fuzz/$target-" \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $target: finding above (full log $log)"
    exit 1
  fi
  # The last status line (coverage, features, corpus, exec/s) and the totals.
  grep -E "^#[0-9]+" "$log" | tail -n 1
  grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$log"
done
