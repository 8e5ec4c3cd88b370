#!/usr/bin/env bash
# stormwind submit with no cluster: its command-line errors, the scripts of --dry-run (read by
# bash, their paths quoted), the engines' missing programs and files, and the --local engine.
#   submit_test.sh STORMWIND SOURCE_DIR
set -euo pipefail
test_name=stormwind_submit_commands
exe=$(realpath "$1")
src=$(cd "$2" && pwd)
catalog=$src/examples/hurdat2_sample.txt
source "$src/tests/cluster/common.sh"
work=$(mktemp -d /tmp/slab-submit.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# expect STATUS PATTERN ARGS...: submit ends with STATUS and one line on stderr matching PATTERN.
expect() {
  local want=$1 pattern=$2 status=0
  shift 2
  env PATH="${submit_path:-$PATH}" "$exe" submit "$@" >out.txt 2>err.txt || status=$?
  [ "$status" -eq "$want" ] || fail "submit $*: status $status, not $want: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q -- "^stormwind: .*$pattern" err.txt ||
    fail "submit $*: stderr is not one line matching '$pattern': $(cat err.txt)"
}

grep -q -- '--sshloginfile' <<<"$("$exe" submit --help)" || fail "submit --help: no --sshloginfile"
expect 2 "needs --sshloginfile" --parallel "$catalog" -o o
expect 2 "more than one engine" --slurm --parallel "$catalog" -o o
expect 2 "--units or --chunk-size" --slurm "$catalog" -o o --units 2 --chunk-size 3
expect 2 "--throttle is an option of --slurm" --parallel "$catalog" -o o --throttle 2 --sshloginfile f
expect 2 "--sshloginfile is an option of --parallel" --local "$catalog" -o o --sshloginfile f
expect 2 "--threads is an option of --local" --slurm "$catalog" -o o --threads 2
expect 2 "--retries '-1'" --slurm "$catalog" -o o --retries -1
expect 2 "--cpus-per-unit '0'" --slurm "$catalog" -o o --cpus-per-unit 0
expect 2 "--return-periods '10,,50'" "$catalog" -o o --return-periods 10,,50
expect 2 "--partition 'a b' is not one word" --slurm "$catalog" -o o --partition 'a b'
expect 2 "no output directory" --slurm "$catalog"
expect 1 "$work/none.txt" --slurm "$work/none.txt" -o o --dry-run
expect 1 "$work/logins, line 0" --parallel "$catalog" -o o --sshloginfile logins --dry-run
expect 1 "sbatch cannot be given a path" --slurm "$catalog" -o 'a"b' --dry-run
submit_path=/nonexistent expect 1 "/o/slurm/units.sbatch: sbatch cannot be started" --slurm "$catalog" -o o

# The scripts of a dry run, in a folder whose name a shell and sbatch must both be careful with.
out="$work/it's 100% \$HOME"
"$exe" submit --slurm "$catalog" -o "$out" --chunk-size 4 --throttle 1 --cpus-per-unit 2 \
  --retries 3 --time-limit 10:00 --dry-run --res 0.5 --points "$src/examples/zip_points.csv" \
  >dry.txt || fail "dry.txt: the dry run failed"
for s in units merge; do
  bash -n "$out/slurm/$s.sbatch" || fail "$out/slurm/$s.sbatch: bash cannot read it"
done
grep -qx '#SBATCH --array=0-1%1' "$out/slurm/units.sbatch" || fail "units.sbatch: not 2 units, 1 at once"
grep -qx '#SBATCH --time=10:00' "$out/slurm/merge.sbatch" || fail "merge.sbatch: no time limit"
grep -qF -- "-lt 3 ]" "$out/slurm/units.sbatch" || fail "units.sbatch: not 3 retries"
grep -qxF "sbatch --parsable --dependency=afterok:UNITS_JOB --kill-on-invalid-dep=yes '$work/it'\\''s 100% \$HOME/slurm/merge.sbatch'" dry.txt ||
  fail "dry.txt: not the merge's sbatch command: $(cat dry.txt)"
[ ! -e "$out/storms/AL041992_ANDREW.nc" ] || fail "the dry run ran a storm"

# The batch line of the script, run by bash as unit 1 of 2 (a real run of its three storms).
line=$(grep -F " batch " "$out/slurm/units.sbatch")
SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=1 unit=1 bash -c "$line" >unit.txt ||
  fail "unit.txt: the script's batch line failed"
[ "$(grep -c "^done " unit.txt)" -eq 3 ] || fail "unit.txt: unit 1 of 2 did not run its 3 storms"

# The local engine: the whole catalog here, then the merge.
status=0
"$exe" submit --local "$catalog" -o local --threads 2 "${run_options[@]}" >local.txt 2>local.err ||
  status=$?
if merge_built; then
  [ "$status" -eq 0 ] && [ -s local/event_set.nc ] || fail "local.err: --local ended $status"
else
  [ "$status" -eq 1 ] && grep -q "local/event_set.nc: the merge failed" local.err ||
    fail "local.err: --local ended $status: $(cat local.err)"
fi
[ "$(ls local/storms/*.nc | wc -l)" -eq 6 ] || fail "local/storms: not the 6 storms"
echo "$test_name: passed"
