#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
cmake --build "$root/build/release"
exe="$root/build/release/bin/kinovar"
if [ ! -x "$exe" ]; then
  echo "run: the build is complete; the program's window is not part of this build yet."
  exit 0
fi
exec "$exe" "$@"
