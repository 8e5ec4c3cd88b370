#!/usr/bin/env bash
# Whole-program timing of slabtrack: runs it N times (default 11) on the sample track in a scratch
# directory and prints the median wall time. Usage: bench/slabtrack_time.sh [N] [slabtrack binary]
# Prefix with `taskset -c 0` to measure it on one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-11}
exe=$(realpath "${2:-$top/build/bin/slabtrack}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$top/examples/model_input.txt" "$dir/"
cd "$dir"
for ((k = 0; k < n; k++)); do
  t0=$(date +%s%N)
  "$exe" > console.txt
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
done | sort -n | awk -v n="$n" '{ t[NR] = $1 }
  END { printf "slabtrack: %d runs, median %.1f ms wall (min %.1f, max %.1f)\n", n, t[int((n + 1) / 2)] / 1000, t[1] / 1000, t[n] / 1000 }'
