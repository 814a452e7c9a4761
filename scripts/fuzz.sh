#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each, on its
# corpus: the build's own (build/fuzz-corpus/<name>, grown by the runs) and
# the seeds under fuzz/corpus/<name> (names with their _fuzz). A finding is
# written to build/fuzz-artifacts/<name>/ and fails the run.
#   scripts/fuzz.sh [build-folder] [seconds]
#   FUZZ_JOBS=n      targets run at once (default 1), each under nice
#   FUZZ_TARGETS="a_fuzz b_fuzz"  only these
set -euo pipefail
build=${1:-build-fuzz}
secs=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FUZZ_JOBS:-1}

run_one() {
  local bin=$1 secs=$2 build=$3 root=$4
  local name
  name=$(basename "$bin")
  local work="$build/fuzz-corpus/$name" art="$build/fuzz-artifacts/$name/"
  mkdir -p "$work" "$art"
  local corpora=("$work")
  [ -d "$root/fuzz/corpus/$name" ] && corpora+=("$root/fuzz/corpus/$name")
  if nice "$bin" -max_total_time="$secs" -max_len=65536 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$art" "${corpora[@]}" > "$build/fuzz-$name.log" 2>&1; then
    echo "$name: $secs s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "$name: FINDING, see $build/fuzz-$name.log and $art"
    return 1
  fi
}
export -f run_one

targets=()
for bin in "$build"/fuzz/*_fuzz; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$bin")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$secs" "$build" "$root"
