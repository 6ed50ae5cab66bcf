#!/usr/bin/env bash
# Runs a program that leaks on purpose and passes only when LeakSanitizer reports the leak at
# the function that made it (named by $2): the program ran to its end, the leak checker ran,
# and the suppressions did not hide the leak.
set -uo pipefail
bin=$1; leaker=$2
out=$("$bin" 2>&1); status=$?
printf '%s\n' "$out"
grep -q 'leakcheck: the queued call ran' <<<"$out" || { echo "expect-leak: the program did not run to its end"; exit 1; }
grep -q 'ERROR: LeakSanitizer: detected memory leaks' <<<"$out" || { echo "expect-leak: no leak was reported"; exit 1; }
grep -q "$leaker" <<<"$out" || { echo "expect-leak: the leak at $leaker was not reported"; exit 1; }
[ $status -ne 0 ] || { echo "expect-leak: the leak did not fail the program"; exit 1; }
echo "expect-leak: the leak at $leaker was reported"
