#!/usr/bin/env bash
# Builds the fuzz targets in their own clang tree (build-fuzz/: AddressSanitizer, UBSan and
# coverage for libFuzzer) and runs one or all of them for SECONDS each, from the committed seeds
# in fuzz/corpus/NAME plus what earlier runs found (build-fuzz/corpus/NAME, not committed).
# Usage: scripts/fuzz.sh NAME|all [SECONDS]   NAME: scene_file, recording, settings, preference_store
# A crash leaves its input as build-fuzz/crash-* and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(scene_file recording settings preference_store)
name=${1:-}; seconds=${2:-30}
if [[ -z "$name" ]]; then echo "usage: scripts/fuzz.sh NAME|all [SECONDS]; NAME: ${targets[*]}"; exit 2; fi
if [[ "$name" == all ]]; then chosen=("${targets[@]}"); else chosen=("$name"); fi
for target in "${chosen[@]}"; do
  [[ " ${targets[*]} " == *" $target "* ]] || { echo "fuzz: no target named '$target'; available: ${targets[*]}"; exit 2; }
done
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed (scripts/setup.sh installs it)"; exit 1; }

build=build-fuzz
TARGETS="${chosen[*]/#/fuzz_}" CC=clang CXX=clang++ ./scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRINGROAD_FUZZ=ON -DRINGROAD_SANITIZE=address,undefined -DRINGROAD_TESTS=OFF -DRINGROAD_BENCH=OFF >/dev/null

export ALSOFT_DRIVERS=null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
failed=0
for target in "${chosen[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "=== fuzz $target for ${seconds}s"
  # One job, a 10 s limit per input, 2 GB of memory; the summary lines give executions and coverage.
  log="$build/fuzz_$target.log"
  status=0
  (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus/$target" "../fuzz/corpus/$target") >"$log" 2>&1 || status=$?
  # The start and the last coverage line, and the number of runs.
  { grep -E "^#[0-9]+.*INITED" "$log" | head -1; grep -E "^#[0-9]+.*cov:" "$log" | tail -1
    grep -E "^Done [0-9]+ runs" "$log"; } || true
  if ((status != 0)); then
    echo "fuzz $target FAILED (status $status); its log: $log"
    grep -A30 -E "^==[0-9]+==ERROR|runtime error" "$log" | head -60 || true
    failed=1
  fi
done
exit $failed
