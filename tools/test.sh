#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (debug, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors), runs every test, then runs each fuzz target
# briefly on its seed corpus. Ends with CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
jobs=$(nproc)
# The fuzz targets are built by clang in a configuration of their own and registered as tests
# of the test build.
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_FUZZ=ON
cmake --build "$root/build/fuzz" -j "$jobs" --target kv_fuzzers
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKV_SANITIZE=ON -DKV_WERROR=ON -DKV_FUZZ_BIN_DIR="$root/build/fuzz/bin"
cmake --build "$root/build/test" -j "$jobs"
cd "$root/build/test"
ctest --output-on-failure -j "$jobs"
