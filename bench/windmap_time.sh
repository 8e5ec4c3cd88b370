#!/usr/bin/env bash
# Whole-program timing of windmap on the real 42-fix run: runs slabtrack once on the sample track
# in a scratch directory, then windmap N times (default 11) on that run, and prints the median
# wall time. Usage: bench/windmap_time.sh [N] [build/bin directory]
# Prefix with `taskset -c 0` to measure it on one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-11}
bin=$(realpath "${2:-$top/build/bin}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$top/examples/model_input.txt" "$top/examples/zip_code.txt" "$dir/"
cd "$dir"
"$bin/slabtrack" > slabtrack.log
for ((k = 0; k < n; k++)); do
  rm -rf maps
  t0=$(date +%s%N)
  "$bin/windmap" > /dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
done | sort -n | awk -v n="$n" '{ t[NR] = $1 }
  END { printf "windmap: %d runs on 42 fixes, median %.1f ms wall (min %.1f, max %.1f)\n", n, t[int((n + 1) / 2)] / 1000, t[1] / 1000, t[n] / 1000 }'
printf 'output: %d files, %s\n' "$(ls maps | wc -l)" "$(du -sh maps | cut -f1)"
