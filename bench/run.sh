#!/usr/bin/env bash
# Runs every benchmark program of a build tree (bench_* in its bin folder), one after another.
set -euo pipefail
build=${1:-build/bench}
status=0
for program in "$build"/bin/bench_*; do
  case "$(basename "$program")" in bench_floor_*|bench_fake_*|bench_minimal_*) continue ;; esac
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
