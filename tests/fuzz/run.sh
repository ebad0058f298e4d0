#!/usr/bin/env bash
# Runs one fuzz target under afl-fuzz at the lowest CPU priority, resuming the target's last run
# when there is one. Usage: tests/fuzz/run.sh NAME [SECONDS]   (default 3600; build first with
# scripts/build fuzz). Findings: build/fuzz/findings/NAME/default/{crashes,hangs}/.
set -euo pipefail
cd "$(dirname "$0")/../.."
name=${1:?usage: tests/fuzz/run.sh NAME [SECONDS]}
seconds=${2:-3600}
program=build/fuzz/tests/fuzz/fuzz_$name
if [ ! -x "$program" ]; then
  echo "no $program: build it with scripts/build fuzz" >&2
  exit 2
fi
out=build/fuzz/findings/$name
mkdir -p "$out"
input=tests/fuzz/corpus/$name
[ -d "$out/default/queue" ] && input=-
# The machine is shared: no pinning to a core, no checks of the CPU governor or core dumps.
export AFL_NO_AFFINITY=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
# A sanitizer finding must end the process with a signal for afl-fuzz to count it.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:symbolize=0
exec nice -n 19 afl-fuzz -i "$input" -o "$out" -m none -V "$seconds" -- "$program"
