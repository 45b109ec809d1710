#!/usr/bin/env bash
# End to end: two headless starts from the start scene on a fresh data folder. Each reaches the
# menu scene after 3 s of game time, and the second sees the first counted in "SessionCount".
set -euo pipefail
game=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for run in 1 2; do
  output=$("$game" --headless --seconds 5 --data-dir "$data" 2>&1) || { echo "$output"; echo "run $run failed"; exit 1; }
  grep -q -- "------- LoadFirst scene" <<<"$output" || { echo "$output"; echo "run $run: menu not reached"; exit 1; }
  grep -q "headless run: 300 frames, 5.00 simulated seconds" <<<"$output" || { echo "$output"; exit 1; }
done
grep -q "SessionCount=1" <<<"$output" || { echo "$output"; echo "the first start was not counted"; exit 1; }
"$game" --seconds 0 >/dev/null 2>&1 && { echo "--seconds 0 was accepted"; exit 1; }
[[ $("$game" --scene nowhere --headless >/dev/null 2>&1; echo $?) == 2 ]] || { echo "unknown scene not refused with 2"; exit 1; }
echo "headless start: 1 passed, 0 failed"
