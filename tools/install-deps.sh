#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing, and any packages
# named as arguments (make deb asks for dpkg-dev and lintian). With --build first, only those the
# release build needs (make, make run, make install, make deb). As root it installs them with
# apt-get; otherwise it names them and the command that installs them as root (with sudo where
# there is one, else su -c), and fails. It never waits on the terminal.
set -euo pipefail
build=(cmake make g++ pkg-config libncurses-dev)
# The tests: their libraries, the fuzz targets' compiler, the format check (clang-format, git to
# list the files), the manual page's check (groff), and the Debian package they build (dpkg-dev
# for dpkg-shlibdeps, file for CPack).
tests=(libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14 git groff-base
       dpkg-dev file)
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
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null </dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" </dev/null
else
  install="apt-get update && apt-get install -y ${missing[*]}"
  if command -v sudo >/dev/null; then
    how="sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  else
    how="su -c '$install'"
  fi
  echo "missing packages: ${missing[*]}; run as root: $how" >&2
  exit 1
fi
