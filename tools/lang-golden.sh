#!/bin/bash
# Runs every program of a folder through kvrun and compares what the learner would see (the
# output, the exit status, every error's code, kind, line, column and text, and the --trace
# lines) with the recorded results beside each program.
#
#   tools/lang-golden.sh KVRUN FOLDER           compare; exit 1 and a diff on any difference
#   tools/lang-golden.sh KVRUN FOLDER --record  write the results (from a known-good build)
#
# FOLDER holds NAME.kvr programs, optional NAME.in (the lines answered to Input) and the
# recorded NAME.out. Paths in the reports are written relative to FOLDER.
set -u
kvrun=$(realpath "$1")
dir=$(cd "$2" && pwd)
mode=${3:-compare}
failed=0
count=0
for prog in "$dir"/*.kvr; do
  name=${prog%.kvr}
  input=/dev/null
  [ -f "$name.in" ] && input=$name.in
  tmp=$(mktemp)
  { (cd "$dir" && timeout 60 "$kvrun" --trace "$prog" <"$input" 2>"$tmp.err" >"$tmp.std"; echo "exit $?")
    echo "--- stdout"; cat "$tmp.std"
    echo "--- stderr"; sed "s#$dir/##g" "$tmp.err"; } >"$tmp"
  rm -f "$tmp.std" "$tmp.err"
  count=$((count + 1))
  if [ "$mode" = --record ]; then
    mv "$tmp" "$name.out"
  else
    if ! diff -u --label "expected $(basename "$name").out" --label actual "$name.out" "$tmp"; then
      failed=$((failed + 1))
    fi
    rm -f "$tmp"
  fi
done
echo "$count programs, $failed differ"
[ "$failed" -eq 0 ]
