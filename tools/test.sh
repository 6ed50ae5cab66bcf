#!/usr/bin/env bash
# Installs what is missing, checks that every tracked C++ source follows the root .clang-format,
# builds the test configuration (debug, AddressSanitizer and UndefinedBehaviorSanitizer, warnings
# as errors) and runs every unit test; then builds the fuzz targets with clang and runs each one
# briefly on its seed corpus; then builds the plain release configuration that a newcomer's build
# and the benchmarks use (no sanitizer, tests on) and runs its unit tests too. Each stage's results
# are shown even when an earlier one failed; any failure fails the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"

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

# The test build registers each fuzz target as a short run of the fuzz build's binary; those
# runs come last, after the fuzz build.
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKV_SANITIZE=ON -DKV_WERROR=ON -DKV_FUZZ_BIN_DIR="$root/build/fuzz/bin"
cmake --build "$root/build/test" -j "$jobs"
status=0

# Every tracked C++ source follows the root .clang-format.
if ! (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror); then
  echo "test: some sources differ from .clang-format (run clang-format-14 -i on them)"
  status=1
fi

(cd "$root/build/test" && ctest --output-on-failure -j "$jobs" -E '^fuzz_') || status=1

if CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_FUZZ=ON &&
   cmake --build "$root/build/fuzz" -j "$jobs" --target kv_fuzzers; then
  (cd "$root/build/test" && ctest --output-on-failure -j "$jobs" -R '^fuzz_') || status=1
else
  echo "test: the fuzz build failed; its targets did not run"
  status=1
fi

# Without sanitizers some code takes other paths (what the sanitizer macros guard, inlining at
# -O2), so the configuration most people build is built and tested as well. It is the
# benchmarks' build: bench/run reuses what it compiled.
if cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON \
     -DKV_BENCH=ON &&
   cmake --build "$root/build/bench" -j "$jobs" &&
   cmake --build "$root/build/bench" -j "$jobs" --target bench; then
  (cd "$root/build/bench" && ctest --output-on-failure -j "$jobs" -E '^fuzz_') || status=1
else
  echo "test: the plain release build failed"
  status=1
fi

if (( status != 0 )); then
  echo "test: FAILED (see the failures above)"
else
  echo "test: all passed"
fi
exit $status
