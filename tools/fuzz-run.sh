#!/usr/bin/env bash
# Runs one fuzz target on its kept failures (every input that ever crashed, leaked or ran too
# slowly: each must now pass), each once, then fuzzes a copy of its seeds for a bounded time,
# so that the source tree is never written. Every sanitizer finding is fatal. A failure fails the
# run and its input is kept in the temporary folder named in the output.
#   fuzz-run.sh BINARY SEEDS SECONDS [REGRESSIONS]
set -euo pipefail
bin=$(realpath "$1"); seeds=$(realpath -m "$2"); seconds=$3
regressions=""
[ -n "${4:-}" ] && regressions=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$bin" ] || { echo "fuzz-run: $bin was not built"; exit 1; }
work=$(mktemp -d)
mkdir -p "$work/corpus"
[ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
cd "$work"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp
export QT_QPA_PLATFORM=offscreen
set +e
status=0
if [ -n "$regressions" ] && [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  # Each kept input once, with the time limit that made the slow ones fail.
  "$bin" -timeout=10 -rss_limit_mb=2048 "$regressions"/*
  status=$?
fi
# The inputs fuzzed are as long as the longest seed at most (4096 bytes at least, libFuzzer's
# own floor): the seeds are real files of the format and say what length it needs. The kept
# failures, replayed above, never set it: a long one fuzzed with the seeds (a file of 256 KB
# that once ran slowly) would raise it to its own and slow every run to a few dozen a second.
max_len=4096
if [ -d "$seeds" ]; then
  longest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  if [ -n "$longest" ] && [ "$longest" -gt "$max_len" ]; then max_len=$longest; fi
fi
# Seeds past a reader's limits may take a good part of a second each (a few megabytes of text
# inflated, thousands of chunks): inputs are picked for mutation with their time weighed in, so
# that those seeds are still fuzzed but the short run's few seconds are not spent mostly on them.
if [ $status -eq 0 ]; then
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -entropic_scale_per_exec_time=1 -max_len="$max_len" -artifact_prefix="$work/" "$work/corpus"
  status=$?
fi
[ $status -eq 0 ] && rm -rf "$work"
exit $status
