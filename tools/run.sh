#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
cmake --build "$root/build/release"
exe="$root/build/release/bin/kinovar"
if [ ! -x "$exe" ]; then
  echo "run: the build did not produce $exe" >&2
  exit 1
fi
exec "$exe" "$@"
