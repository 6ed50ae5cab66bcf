#!/bin/bash
# Runs every program of a folder through kvrun and compares what the learner would see (the
# output, the exit status, every error's code, kind, line, column and text, and the --trace
# lines) with the results recorded beside each program.
#
#   tools/lang-golden.sh KVRUN FOLDER           compare; exit 1 and a diff on any difference
#   tools/lang-golden.sh KVRUN FOLDER --record  write the results (from a known-good build)
#
# FOLDER holds NAME.kvr programs, optional NAME.in (the lines answered to Input) and the
# recorded NAME.out; its sub-folders hold the files those programs include. Paths in the
# reports are written relative to FOLDER. KV_JOBS programs run at a time (4 by default).
set -u
kvrun=$(realpath "$1")
dir=$(cd "$2" && pwd)
mode=${3:-compare}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {  # program -> $work/<name>.out
  local prog=$1 name base input=/dev/null
  name=${prog%.kvr}
  base=$(basename "$name")
  [ -f "$name.in" ] && input=$name.in
  { (cd "$dir" && timeout 60 "$kvrun" --trace "$prog" <"$input" 2>"$work/$base.err" \
       >"$work/$base.std"; echo "exit $?")
    echo "--- stdout"; cat "$work/$base.std"
    echo "--- stderr"; sed "s#$dir/##g" "$work/$base.err"; } >"$work/$base.out"
  rm -f "$work/$base.std" "$work/$base.err"
}
export -f run_one
export kvrun dir work
printf '%s\0' "$dir"/*.kvr | xargs -0 -n 1 -P "${KV_JOBS:-4}" bash -c 'run_one "$0"'

failed=0
count=0
for prog in "$dir"/*.kvr; do
  name=${prog%.kvr}
  base=$(basename "$name")
  count=$((count + 1))
  if [ "$mode" = --record ]; then
    cp "$work/$base.out" "$name.out"
  elif ! diff -u --label "expected $base.out" --label actual "$name.out" "$work/$base.out"; then
    failed=$((failed + 1))
  fi
done
echo "$count programs, $failed differ"
[ "$failed" -eq 0 ]
