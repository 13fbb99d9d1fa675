#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing, and any packages
# named as arguments (make deb asks for dpkg-dev and lintian). With --build first, only those the
# release build needs (make, make run, make install, make deb). As root it installs them with
# apt-get; otherwise it names them and the command that installs them, and fails.
set -euo pipefail
build=(cmake make g++ pkg-config libncurses-dev)
# The tests also build the Debian package (dpkg-dev: dpkg-shlibdeps).
tests=(libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14 groff-base
       dpkg-dev)
if [ "${1:-}" = --build ]; then
  shift
  packages=("${build[@]}" "$@")
else
  packages=("${build[@]}" "${tests[@]}" "$@")
fi
if ! command -v dpkg-query >/dev/null; then
  echo "no dpkg-query here: install these packages (or their like) yourself: ${packages[*]}" >&2
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "missing packages: ${missing[*]}; run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
