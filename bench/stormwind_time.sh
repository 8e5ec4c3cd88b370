#!/usr/bin/env bash
# Whole-program timing of stormwind on a bundled storm (default Ian 2022) to netCDF and the points
# CSV: the median wall time of N runs (default 5) at the default settings (hourly, 0.05 degrees
# over the area the storm's field reaches), then one run each at other time steps and resolutions
# with the time of each step (model, winds, files) to show how the time grows.
# Usage: bench/stormwind_time.sh [N] [STORM] [build/bin directory]
# Prefix with `taskset -c 0` to measure it on one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-5}
storm=${2:-IAN:2022}
bin=$(realpath "${3:-$top/build/bin}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
for ((k = 0; k < n; k++)); do
  rm -rf out
  t0=$(date +%s%N)
  "$bin/stormwind" "$top/examples/hurdat2_sample.txt" --storm "$storm" -o out > /dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
done | sort -n | awk -v n="$n" -v s="$storm" '{ t[NR] = $1 }
  END { printf "stormwind %s: %d runs, median %.2f s wall (min %.2f, max %.2f)\n", s, n, t[int((n + 1) / 2)] / 1e6, t[1] / 1e6, t[n] / 1e6 }'
printf 'output: %s\n' "$(du -sh out | cut -f1)"
for args in "--step 1h --res 0.1" "--step 1h --res 0.05" "--step 1h --res 0.025" \
            "--step 30m --res 0.05" "--step 15m --res 0.05"; do
  echo "== $args"
  "$bin/stormwind" "$top/examples/hurdat2_sample.txt" --storm "$storm" $args -v -o "out2" 2>&1 >/dev/null |
    sed 's/^stormwind: /   /'
done
