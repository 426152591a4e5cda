#!/usr/bin/env bash
# Runs every Linux test case of the default build under valgrind memcheck, one
# process per case as CTest runs them, and lists the cases with errors. It
# finds reads of uninitialised memory, which the sanitize preset does not see.
# Too slow for CI (tens of minutes); a developer's tool.
# Usage: scripts/memcheck.sh [regex]   (regex selects test names, like ctest -R)
#   MEMCHECK_JOBS=2         cases run at once
#   MEMCHECK_ARGS="..."     extra valgrind options, e.g. --track-origins=yes
# Logs: build/default/memcheck/<test name>.log
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh memcheck
cmake --preset default >/dev/null
cmake --build --preset default

logdir=build/default/memcheck
rm -rf "$logdir"
mkdir -p "$logdir"
list="$logdir/cases.txt"

# CTest knows each case's command, working directory and environment; the
# cases of the project's own programs (not the Python export check) are run.
ctest --preset default --show-only=json-v1 -R "${1:-.}" | /usr/bin/python3 -c '
import json, os, sys
for n, t in enumerate(json.load(sys.stdin)["tests"]):
    cmd = t.get("command") or []
    if not cmd or os.path.basename(os.path.dirname(cmd[0])) != "bin":
        continue
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    print("\x1f".join([str(n), t["name"], props.get("WORKING_DIRECTORY", "."), " ".join(env)] + cmd))
' > "$list"

run_case() {
  IFS=$'\x1f' read -r -a f <<< "$1"
  local name="${f[1]}" dir="${f[2]}" env="${f[3]}"
  # One log per case, named after the test within the file-name length limit.
  local base="${f[0]}_${name//\//_}"
  local log="$PWD/build/default/memcheck/${base:0:200}.log"
  local rc=0
  # shellcheck disable=SC2086 # env holds NAME=value words
  (cd "$dir" && env $env valgrind --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite ${MEMCHECK_ARGS:-} "${f[@]:4}") >"$log" 2>&1 || rc=$?
  # 99: valgrind found errors; any other code: the test itself failed.
  if [ "$rc" -eq 0 ]; then echo "clean  $name"; else echo "FAIL($rc) $name  (${log#"$PWD"/})"; fi
}
export -f run_case

# shellcheck disable=SC2016 # $1 is expanded by the inner shell
tr '\n' '\0' < "$list" | xargs -0 -P "${MEMCHECK_JOBS:-2}" -I{} bash -c 'run_case "$1"' _ {} \
  | tee "$logdir/summary.txt"

total=$(wc -l < "$list")
failed=$(grep -c '^FAIL' "$logdir/summary.txt" || true)
grep '^FAIL' "$logdir/summary.txt" || true
echo "memcheck: $total cases, $((total - failed)) clean, $failed with errors (logs in $logdir)"
[ "$failed" -eq 0 ]
