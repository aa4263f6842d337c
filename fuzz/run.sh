#!/usr/bin/env bash
# Runs every fuzzer of a build tree (fuzz_* in its bin folder) for a bounded time each, starting
# from the seed corpus kept in fuzz/corpus/<name> (new inputs go to a scratch copy) and with the
# target's dictionary fuzz/<name>.dict when it has one. A crash or hang is kept as
# fuzz/corpus-work/<name>/crash-… (add it to the seed corpus once fixed); every target runs
# even after one failed, and the exit status says whether any did.
set -uo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
failed=()
for program in "$build"/bin/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  work="$here/corpus-work/$name"
  mkdir -p "$work" "$here/corpus/$name"
  options=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -artifact_prefix="$work/")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  echo "== $name for ${seconds}s"
  "$program" "${options[@]}" "$work" "$here/corpus/$name" || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
