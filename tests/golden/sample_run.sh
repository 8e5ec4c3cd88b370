#!/usr/bin/env bash
# Runs every program of the system on the bundled sample data and on fixed console answers, and
# prints one line per output (file, console or status) with its SHA-256. Compared with the
# committed manifest, it shows that a change left every byte of every output as it was.
#
#   sample_run.sh BIN_DIR EXAMPLES_DIR            print the manifest
#   sample_run.sh BIN_DIR EXAMPLES_DIR MANIFEST   compare with MANIFEST (exit 1 and a diff if not equal)
set -euo pipefail
bin=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
expected=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hash() { sha256sum | cut -c1-64; }

# One program run in directory $dir: console output and exit status go into the manifest.
run() {  # run NAME DIR INPUT PROGRAM [ARGS...]
  local name=$1 dir=$2 input=$3 prog=$4; shift 4
  local status=0
  (cd "$dir" && printf '%b' "$input" | "$bin/$prog" "$@" > "$work/$name.stdout" 2> "$work/$name.stderr") || status=$?
  echo "$name stdout $(hash < "$work/$name.stdout")"
  echo "$name stderr $(hash < "$work/$name.stderr")"
  echo "$name status $status"
}

# Every file of a directory, in name order.
files() {  # files NAME DIR
  (cd "$2" && find . -type f ! -name '*.std*' | LC_ALL=C sort | while read -r f; do
     echo "$1 ${f#./} $(hash < "$f")"
   done)
}

{
  answers='30000\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n'
  for b in 1 2 3 4 5; do
    mkdir -p "$work/slabrun$b"
    run "slabrun$b" "$work/slabrun$b" "$answers" "slabrun$b"
    files "slabrun$b" "$work/slabrun$b"
  done
  mkdir -p "$work/still" "$work/south"
  run slabrun2-still "$work/still" '30000\n50\n0\n25\n0.0011 0.00004\n1000\n0.5\nstill.in\n' slabrun2
  files slabrun2-still "$work/still"
  run slabrun4-south "$work/south" '40000\n60\n7\n-20\n0.0015 0.00002\n800\n0.6\nsouth.in\n' slabrun4
  files slabrun4-south "$work/south"

  track=$work/track
  mkdir -p "$track"
  cp "$examples/model_input.txt" "$examples/Cyclar.txt" "$examples/zip_code.txt" "$track/"
  run slabtrack "$track" '' slabtrack
  for prog in trackobs zipwind; do
    mkdir -p "$work/$prog"
    cp "$track"/*.in "$track/model_input.txt" "$track/Cyclar.txt" "$track/zip_code.txt" "$work/$prog/"
    run "$prog" "$work/$prog" '' "$prog"
  done
  run windmap "$work" "" windmap track -o maps
  files slabtrack "$track"
  files trackobs "$work/trackobs"
  files zipwind "$work/zipwind"
  files windmap "$work/maps"

  mkdir -p "$work/fixobs1" "$work/fixobs2"
  cp "$work/slabrun3/storm.in" "$work/fixobs1/"
  cp "$track/Cyclar_0830_12.in" "$work/fixobs2/"
  run fixobs1 "$work/fixobs1" 'storm.in\n25.0\n80.0\n230830\n1200\n275\n' fixobs1
  run fixobs2 "$work/fixobs2" 'Cyclar_0830_12.in\n30.1\n83.6\n230830\n1200\n20\n' fixobs2
  files fixobs1 "$work/fixobs1"
  files fixobs2 "$work/fixobs2"
} > "$work/manifest"

if [ -z "$expected" ]; then
  cat "$work/manifest"
elif ! diff "$expected" "$work/manifest"; then
  echo "outputs differ from $expected (lines marked > are this build's)" >&2
  exit 1
else
  echo "$(wc -l < "$expected") outputs byte-identical to $expected"
fi
