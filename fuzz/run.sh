#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a while, each on a fresh copy of its seed
# corpus, and fails when any of them finds a crash, a leak, undefined behaviour or a hang.
#
#   fuzz/run.sh BUILD_DIR SECONDS [PARALLEL]
#
# Targets run PARALLEL at a time (default: one per processor). Each one's log, grown
# corpus and crash artifacts stay in BUILD_DIR/fuzz-runs/NAME/.
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS [PARALLEL]}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS [PARALLEL]}
parallel=${3:-$(nproc)}
source_dir=$(cd "$(dirname "$0")" && pwd)
runs="$build/fuzz-runs"

targets=()
for src in "$source_dir"/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done

run_one() {
  local name=$1 dir="$runs/$1"
  local exe="$build/fuzz/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $name: not built ($exe)" >&2
    return 1
  fi
  if [ -d "$source_dir/corpus/$name" ]; then cp -r "$source_dir/corpus/$name/." "$dir/corpus/"; fi
  # Hangs: one input may take at most 10 s. Memory: 2 GiB, libFuzzer's default.
  "$exe" "$dir/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" >"$dir/log" 2>&1
  local rc=$?
  local execs
  execs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$')
  if [ $rc -ne 0 ]; then
    echo "fuzz: $name: FAILED (exit $rc); log and input in $dir"
    grep -E 'ERROR:|SUMMARY:|runtime error|Test unit written' "$dir/log" | head -5
    return 1
  fi
  echo "fuzz: $name: clean, ${execs:-?} runs in ${seconds} s"
}
export -f run_one
export build seconds runs source_dir

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${parallel} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {}
status=$?
if [ $status -ne 0 ]; then
  echo "fuzz: at least one target failed"
  exit 1
fi
echo "fuzz: ${#targets[@]} passed, 0 failed"
