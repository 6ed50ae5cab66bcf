#!/usr/bin/env bash
# Installs what is missing, then runs four stages: checks that every tracked C++ source follows
# the root .clang-format; builds the test configuration (debug, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every unit test; builds the fuzz
# targets with clang and runs each one briefly on its seeds and kept failures; builds the plain
# release configuration that a newcomer's build and the benchmarks use (no sanitizer) and runs
# its unit tests too. A stage that fails does not stop the ones after it, so one run shows every
# failure; any failure fails the whole run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh" || { echo "test: installing the packages failed"; exit 1; }

# A sanitizer compile or link of a Qt-heavy unit, or a sanitized test binary, can take about
# 2 GiB, so the parallel jobs are bounded by the memory available as well as by the cores
# (KV_JOBS overrides).
jobs_for_machine() {
  local cores mem_kib by_mem
  cores=$(nproc)
  mem_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  by_mem=$(( mem_kib / (2 * 1024 * 1024) ))
  (( by_mem < 1 )) && by_mem=1
  echo $(( cores < by_mem ? cores : by_mem ))
}
jobs=${KV_JOBS:-$(jobs_for_machine)}
echo "test: $jobs parallel jobs"

failed=()
fail() { echo "test: $1"; failed+=("$1"); }
# Each stage's start is printed with the time taken by the one before it, so that a log shows
# where the run's time goes.
run_start=$SECONDS
stage_start=$SECONDS
stage_name=""
stage_done() {
  if [ -n "$stage_name" ]; then echo "=== test: $stage_name took $(( SECONDS - stage_start )) s"; fi
  stage_start=$SECONDS
}
built() { echo "=== test: $1 built after $(( SECONDS - stage_start )) s"; }
stage() { echo; stage_done; stage_name=$1; echo "=== test: $1 ($(date +%T))"; }

stage "format"
if ! (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror); then
  fail "some sources differ from .clang-format (run clang-format-14 -i on them)"
fi

# The test build registers each fuzz target as a short run of the fuzz build's binary; those
# runs come in the fuzz stage, after the fuzz build.
stage "sanitizer build and unit tests"
test_configured=0
if cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DKV_SANITIZE=ON -DKV_WERROR=ON -DKV_FUZZ_BIN_DIR="$root/build/fuzz/bin"; then
  test_configured=1
  if cmake --build "$root/build/test" -j "$jobs"; then
    built "the sanitizer build"
    # LeakSanitizer's end-of-run check stops every thread under ptrace, and on a loaded machine
    # its tracer has been seen to crash ("Tracer caught signal 11") after every test of a
    # binary had passed: such a binary, and only such a one, is run once more (its first
    # failure stays in the log). Any other failure fails the run at once.
    if ! (cd "$root/build/test" && ctest --output-on-failure -j "$jobs" -E '^fuzz_'); then
      if again=$(python3 "$root/tools/tracer-crashes.py" "$root/build/test") && [ -n "$again" ]; then
        echo "test: LeakSanitizer's tracer crashed after all tests passed in: $again; running them once more"
        (cd "$root/build/test" && ctest --output-on-failure -R "^($(echo "$again" | paste -sd'|'))\$") ||
          fail "unit tests of the sanitizer build failed"
      else
        fail "unit tests of the sanitizer build failed"
      fi
    fi
  else
    fail "the sanitizer build failed; its unit tests did not run"
  fi
else
  fail "the sanitizer build could not be configured"
fi

stage "fuzz build and runs"
if CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_FUZZ=ON &&
   cmake --build "$root/build/fuzz" -j "$jobs" --target kv_fuzzers; then
  built "the fuzz build"
  if (( test_configured )); then
    (cd "$root/build/test" && ctest --output-on-failure -j "$jobs" -R '^fuzz_') ||
      fail "fuzz runs failed"
  else
    fail "the fuzz runs are registered in the sanitizer build, which could not be configured"
  fi
else
  fail "the fuzz build failed; its targets did not run"
fi

# Without sanitizers some code takes other paths (what the sanitizer macros guard, inlining at
# -O2), so the configuration most people build is built and tested as well. It is the
# benchmarks' build folder: bench/run reuses what this stage compiled. Only what the tests run
# is built here.
stage "release build and unit tests"
if cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON \
     -DKV_BENCH=ON &&
   cmake --build "$root/build/bench" -j "$jobs" --target kv_test_binaries; then
  built "the release build"
  (cd "$root/build/bench" && ctest --output-on-failure -j "$jobs" -E '^fuzz_') ||
    fail "unit tests of the release build failed"
else
  fail "the release build failed; its unit tests did not run"
fi

echo
stage_done
echo "=== test: the whole run took $(( SECONDS - run_start )) s"
if (( ${#failed[@]} != 0 )); then
  echo "test: FAILED:"
  printf '  - %s\n' "${failed[@]}"
  exit 1
fi
echo "test: all passed"
