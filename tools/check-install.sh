#!/usr/bin/env bash
# Installs the build BUILD into a fresh prefix and checks the installed program: every support
# file in share/kinovar, the desktop entry naming the installed program, the MIME type package and
# the icons; then starts the installed program with an empty home and waits until its start has
# registered the file type (which it does once the splash found Key.bin and Code Templates),
# copying the icons from its support files.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=""
cleanup() {
  # The program is gone before its folders are removed, so that nothing it still writes can
  # make the removal fail.
  if [ -n "$pid" ]; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work" || true
}
trap cleanup EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check-install: $*" >&2; exit 1; }
for f in bin/kinovar share/kinovar/Key.bin "share/kinovar/Code Templates" share/kinovar/Forms \
         share/kinovar/Robot share/kinovar/Icons share/kinovar/Buttons \
         share/applications/kinovar.desktop share/mime/packages/kinovar-kvr.xml \
         share/icons/hicolor/48x48/apps/kinovar.png \
         share/icons/hicolor/48x48/mimetypes/text-x-kvr.png; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
grep -qF "Exec=\"$prefix/bin/kinovar\" %f" "$prefix/share/applications/kinovar.desktop" ||
  fail "the desktop entry does not start the installed program"
grep -qF '<glob pattern="*.kvr"/>' "$prefix/share/mime/packages/kinovar-kvr.xml" ||
  fail "the MIME type package has no *.kvr pattern"

# The installed program, in a home of its own; the splash takes three seconds.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$prefix/bin/kinovar" >"$work/out" 2>&1 &
pid=$!
icon="$XDG_DATA_HOME/icons/hicolor/48x48/apps/kinovar.png"
for _ in $(seq 1 600); do
  [ -e "$icon" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/out" >&2; fail "the installed program ended"; }
  sleep 0.1
done
[ -e "$icon" ] || { cat "$work/out" >&2; fail "the installed program did not register its file type"; }
cmp -s "$icon" "$prefix/share/kinovar/Icons/kinovar.png" || fail "the registered icon differs"
echo "check-install: the installed program started from $prefix"
