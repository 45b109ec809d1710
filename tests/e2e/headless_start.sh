#!/usr/bin/env bash
# End to end: two headless starts from the start scene on a fresh data folder. Each reaches the
# menu scene after 3 s of game time, and the second sees the first counted in "SessionCount".
# Then the direct start into a level: refused values, a broken settings file, and a short recorded
# run played back.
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

# refused ARGS... MESSAGE: exit status 2 and the message on standard error.
refused() {
  local message=${*: -1}
  local status=0
  errors=$("$game" --headless --seconds 1 --data-dir "$data/refused" "${@:1:$#-1}" 2>&1 >/dev/null) || status=$?
  [[ $status == 2 ]] || { echo "$* : status $status, not 2"; echo "$errors"; exit 1; }
  grep -qF -- "$message" <<<"$errors" || { echo "$* : message '$message' missing from: $errors"; exit 1; }
}
refused --ring 99 "--ring must be a ring level from 1 to"   # past the level scene's ring levels
refused --level 11 "a transport level from 1 to 10"
refused --bus 10 "a bus of the garage from 0 to 9"
refused --level 2 --island "exclude each other"
refused --controls joystick "not 'joystick'"
[[ ! -e "$data/refused" ]] || { echo "a refused start touched the data folder"; exit 1; }

level_data="$data/level"
mkdir -p "$level_data"
# A broken settings file is reported and moved aside; the run goes on with the defaults.
echo "{ not json" >"$level_data/settings.json"
output=$("$game" --headless --level 1 --seconds 1 --data-dir "$level_data" 2>&1) || { echo "$output"; exit 1; }
grep -q "desktop settings:.*settings.json" <<<"$output" || { echo "$output"; echo "broken settings not reported"; exit 1; }
ls "$level_data" | grep -q "settings.json.corrupt-" || { echo "broken settings not moved aside"; exit 1; }

# A short recorded run and its replay end the same; a cut recording is refused with 2.
"$game" --headless --ring 1 --autopilot --seconds 4 --data-dir "$data/rec" --record "$data/run.txt" >"$data/rec.out" 2>&1
output=$("$game" --headless --replay "$data/run.txt" 2>&1) || { echo "$output"; exit 1; }
grep -q "replay: the run came out as recorded" <<<"$output" || { echo "$output"; exit 1; }
[[ $(grep "^recorded: " "$data/rec.out" | cut -c11-) == $(grep "^replayed: " <<<"$output" | cut -c11-) ]] ||
  { echo "the transforms differ"; exit 1; }
# Other game data than the recording's is refused before the run.
cp -r "$(dirname "$0")/../../assets" "$data/assets"
echo " " >>"$data/assets/scenes/scenes.json"
status=0
errors=$("$game" --headless --replay "$data/run.txt" --assets "$data/assets" 2>&1 >/dev/null) || status=$?
[[ $status == 2 ]] && grep -q "recorded on other game data" <<<"$errors" || { echo "other assets: status $status: $errors"; exit 1; }

# Ctrl+C ends a recorded run cleanly: the recording gets its ending and replays.
"$game" --headless --level 1 --autopilot --data-dir "$data/int" --record "$data/int.txt" >/dev/null 2>&1 &
pid=$!
sleep 2
kill -INT "$pid"
wait "$pid" || { echo "an interrupted run did not end cleanly"; exit 1; }
output=$("$game" --headless --replay "$data/int.txt" 2>&1) || { echo "$output"; exit 1; }
grep -q "replay: the run came out as recorded" <<<"$output" || { echo "$output"; exit 1; }
head -c 2000 "$data/run.txt" >"$data/cut.txt"
status=0
errors=$("$game" --headless --replay "$data/cut.txt" 2>&1 >/dev/null) || status=$?
[[ $status == 2 ]] && grep -q "cut short" <<<"$errors" || { echo "cut recording: status $status: $errors"; exit 1; }
echo "headless start: 1 passed, 0 failed"
