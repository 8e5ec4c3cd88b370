#!/usr/bin/env bash
# The Atlantic best-track record (HURDAT2 1851-2015, 1812 storms) as a catalog over the US Gulf
# and Atlantic coasts at 0.1 degrees, hourly: stormwind batch on this machine's CPUs, then the
# merge with the 10, 25, 50 and 100-year maps; the wall time of each, the peak memory of the
# merge, and the return-period table at the coastal cities (tools/return_period_table.py, which
# needs python3-netcdf4). About 3 minutes on 2 CPUs.
# Usage: bench/atlantic_record.sh [OUT_DIR]   (default: a temporary folder, removed at the end)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$top/build/bin/stormwind
record=$top/../shared/data/hurdat2_atlantic_1851_2015.txt
[ -f "$record" ] || { echo "atlantic_record.sh: $record: not found" >&2; exit 1; }
if [ $# -gt 0 ]; then
  out=$1
  mkdir -p "$out"
else
  out=$(mktemp -d /tmp/slab-atlantic.XXXXXX)
  trap 'rm -rf "$out"' EXIT
fi
box=-100,17,-60,47  # west, south, east, north
now() { date +%s.%N; }
echo "catalog: $record ($("$exe" list "$record" | wc -l) storms), --grid=$box --res 0.1 --step 1h" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
t0=$(now)
"$exe" batch "$record" -o "$out" --grid=$box --res 0.1 >"$out/batch.log" 2>"$out/batch.err"
t1=$(now)
/usr/bin/time -f "%M" -o "$out/merge.rss" \
  "$exe" merge "$record" -o "$out" --return-periods 10,25,50,100 >/dev/null 2>"$out/merge.err"
t2=$(now)
echo "batch: $(echo "$t1 - $t0" | bc) s wall ($(grep -c '^done' "$out/batch.log") storms done," \
  "$(grep -c '^failed' "$out/batch.log") failed: no usable fix)"
echo "merge: $(echo "$t2 - $t1" | bc) s wall, peak memory $(($(cat "$out/merge.rss") / 1024)) MB"
echo "files: storms $(du -sh "$out/storms" | cut -f1), event set $(du -h "$out/event_set.nc" | cut -f1)," \
  "return periods $(du -h "$out/return_periods.nc" | cut -f1)"
echo
/usr/bin/python3 "$top/tools/return_period_table.py" "$out"
