#!/usr/bin/env bash
# A catalog through a real Slurm cluster of two nodes on this host (tools/cluster/slurm.sh):
# stormwind submit --slurm runs its units as a job array on both nodes; the batch process of a
# unit is killed while it runs and the unit requeues itself and completes; the merge job runs
# after the units; the storms and the event set are byte for byte those of a serial run on this
# machine. Without retries the killed unit fails, the merge is cancelled, and the same command
# again finishes the catalog.
#   slurm_test.sh STORMWIND SOURCE_DIR
set -euo pipefail
test_name=cluster_slurm
exe=$(realpath "$1")
src=$(cd "$2" && pwd)
catalog=$src/examples/hurdat2_sample.txt
source "$src/tests/cluster/common.sh"

status=0
bash "$src/tools/cluster/slurm.sh" install || status=$?
if [ "$status" -eq 3 ]; then
  echo "$test_name: skipped: Slurm and munge cannot be installed on this machine"
  exit 77
fi
[ "$status" -eq 0 ] || fail "tools/cluster/slurm.sh: install failed (status $status)"

work=$(mktemp -d /tmp/slab-slurm.XXXXXX)
cleanup() {
  local s=$?
  timeout 60 bash "$src/tools/cluster/slurm.sh" stop "$work/cluster" || true
  if [ "$s" -ne 0 ]; then
    for f in "$work"/cluster/log/slurmctld.log "$work/out dir"/slurm/logs/*; do
      [ -f "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }
    done >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
timeout 120 bash "$src/tools/cluster/slurm.sh" start "$work/cluster" ||
  fail "$work/cluster/log: the cluster did not start"
source "$work/cluster/env"

merge_built && have_merge=1
serial_run

# A space in the output folder: every path in the scripts is quoted.
out="$work/out dir"
timeout 60 "$exe" submit --slurm "$catalog" -o "$out" --units 3 --retries 2 "${run_options[@]}" \
  >"$work/submit.txt" || fail "$work/submit.txt: submit failed"
units_job=$(sed -n 's/^units job: \([0-9]*\) .*/\1/p' "$work/submit.txt")
merge_job=$(sed -n 's/^merge job: \([0-9]*\),.*/\1/p' "$work/submit.txt")
[ -n "$units_job" ] && [ -n "$merge_job" ] || fail "$work/submit.txt: no job ids"

# Unit 1 is killed while it runs: its script sees the failure and requeues it.
until_true 120 unit_pid "$out" 1 3 >/dev/null || fail "$out: unit 1 was never seen running"
victim=$(unit_pid "$out" 1 3)
kill -KILL "$victim" || fail "unit 1 (pid $victim) ended before it could be killed"
echo "$test_name: killed unit 1 (pid $victim)"

jobs_left() { [ -z "$(squeue -h -j "$units_job,$merge_job" 2>/dev/null)" ]; }
until_true 240 jobs_left || fail "$out: the jobs did not end: $(squeue 2>&1 | tr '\n' ' ')"

logs=("$out"/slurm/logs/unit-*."$units_job".log)
[ ${#logs[@]} -eq 3 ] || fail "$out/slurm/logs: ${#logs[@]} unit logs, not 3"
grep -q 'try 1 on node n1' "${logs[@]}" || fail "$out/slurm/logs: no unit ran on n1"
grep -q 'try 1 on node n2' "${logs[@]}" || fail "$out/slurm/logs: no unit ran on n2"
log1="$out/slurm/logs/unit-1.$units_job.log"
grep -q 'unit 1: try 1 failed (status 137) on node n[12]; requeued' "$log1" ||
  fail "$log1: the killed try was not requeued"
grep -q 'unit 1 of 3: try 2 on node' "$log1" || fail "$log1: no second try"
for u in 0 1 2; do
  grep -q "unit $u: done on node" <<<"$(tail -n 1 "$out/slurm/logs/unit-$u.$units_job.log")" ||
    fail "$out/slurm/logs/unit-$u.$units_job.log: unit $u did not end done"
done
grep -q 'Restarts=1 ' <(scontrol show job "${units_job}_1") ||
  fail "Slurm does not count one restart of unit 1"

merge_state=$(scontrol show job "$merge_job" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
if [ "$have_merge" = 1 ]; then
  [ "$merge_state" = COMPLETED ] || fail "$out/slurm/logs/merge.$merge_job.log: the merge job ended $merge_state"
else
  # Until merge is built, its job runs (after the units) and fails.
  [ "$merge_state" = FAILED ] || fail "merge job $merge_job ended $merge_state"
fi
same_results "$out"

# With no retries, a killed unit fails for good and Slurm cancels the merge; the same command
# again resumes the catalog: the storms done are kept, the rest run, and the merge follows.
out2="$work/no retries"
submit2() {
  timeout 60 "$exe" submit --slurm "$catalog" -o "$out2" --units 3 "$@" "${run_options[@]}"
}
submit2 --retries 0 >"$work/submit2.txt" || fail "$work/submit2.txt: submit failed"
units_job=$(sed -n 's/^units job: \([0-9]*\) .*/\1/p' "$work/submit2.txt")
merge_job=$(sed -n 's/^merge job: \([0-9]*\),.*/\1/p' "$work/submit2.txt")
until_true 120 unit_pid "$out2" 1 3 >/dev/null || fail "$out2: unit 1 was never seen running"
victim=$(unit_pid "$out2" 1 3) && kill -KILL "$victim" || fail "$out2: unit 1 ended before it could be killed"
until_true 120 jobs_left || fail "$out2: the jobs did not end"
log1="$out2/slurm/logs/unit-1.$units_job.log"
grep -q 'unit 1: failed (status 137) on node n[12] after 1 tries' "$log1" ||
  fail "$log1: the killed unit did not fail for good"
merge_state=$(scontrol show job "$merge_job" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
[ "$merge_state" = CANCELLED ] || fail "merge job $merge_job ended $merge_state, not CANCELLED"
[ ! -e "$out2/event_set.nc" ] || fail "$out2/event_set.nc: merged with a unit missing"
kept=$(ls "$out2"/storms/*.nc | wc -l)

submit2 >"$work/again.txt" || fail "$work/again.txt: submit failed"
units_job=$(sed -n 's/^units job: \([0-9]*\) .*/\1/p' "$work/again.txt")
merge_job=$(sed -n 's/^merge job: \([0-9]*\),.*/\1/p' "$work/again.txt")
until_true 120 jobs_left || fail "$out2: the second run's jobs did not end"
again_logs=$(cat "$out2"/slurm/logs/unit-*."$units_job".log)
[ "$(grep -c '^kept ' <<<"$again_logs")" -eq "$kept" ] &&
  [ "$(grep -c '^done ' <<<"$again_logs")" -eq $((6 - kept)) ] ||
  fail "$out2/slurm/logs: the second run did not keep the $kept storms done and run the rest"
same_results "$out2"
echo "$test_name: passed"
