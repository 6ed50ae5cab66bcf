#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a copy of its seed corpus, so that the source
# tree is never written. A crash fails the run and its input is kept in the temporary folder.
set -euo pipefail
bin=$(realpath "$1"); seeds=$(realpath -m "$2"); seconds=$3
[ -x "$bin" ] || { echo "fuzz-run: $bin was not built"; exit 1; }
work=$(mktemp -d)
mkdir -p "$work/corpus"
[ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
cd "$work"
set +e
"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
status=$?
[ $status -eq 0 ] && rm -rf "$work"
exit $status
