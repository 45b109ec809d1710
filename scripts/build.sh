#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh DIR [extra cmake arguments...]
# With TARGETS set (space-separated), builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# JOBS caps the parallel compilers (a shared machine); the default is one per processor.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
if [[ -n "${TARGETS:-}" ]]; then
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" --target $TARGETS
else
  cmake --build "$dir" -j "$jobs"
fi
