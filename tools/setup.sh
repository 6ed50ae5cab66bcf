#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that are not installed yet.
# Runs as root, or through sudo for a normal user.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
# One read of dpkg's status file decides what is missing, so that a machine with every package
# runs no package tool at all (no apt-get, no sudo prompt) before each build.
status_file=/var/lib/dpkg/status
installed=""
if [ -r "$status_file" ]; then
  installed=$(awk '/^Package: / {p = $2} /^Status: install ok installed/ {print p}' "$status_file")
fi
declare -A have=()
for p in $installed; do have[$p]=1; done
missing=()
for p in "${wanted[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages are installed"
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
