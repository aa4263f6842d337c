#!/usr/bin/env bash
# Runs every fuzzer of a build tree (fuzz_* in its bin folder) for a bounded time each, starting
# from the seed corpus kept in fuzz/corpus/<name> (new inputs go to a scratch copy).
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
for program in "$build"/bin/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  work="$here/corpus-work/$name"
  mkdir -p "$work" "$here/corpus/$name"
  echo "== $name for ${seconds}s"
  "$program" -max_total_time="$seconds" -timeout=1 "$work" "$here/corpus/$name"
done
