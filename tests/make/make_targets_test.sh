#!/usr/bin/env bash
# The make targets on a machine without the build's packages, with stand-ins on PATH for the
# package database (dpkg-query), the user (id), apt-get and, where the configure step itself is
# not under test, cmake; everything lands in a scratch directory, nothing in the source tree.
#   make_targets_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fakes=$work/fakes
mkdir -p "$fakes" "$work/empty"
unset MAKEFLAGS MFLAGS MAKELEVEL

# Every package is installed except those in FAKE_MISSING.
cat >"$fakes/dpkg-query" <<'SH'
#!/bin/sh
for p; do :; done
case " $FAKE_MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
SH
cat >"$fakes/id" <<'SH'
#!/bin/sh
echo "$FAKE_UID"
SH
cat >"$fakes/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
SH
# Configuring prints a status line and, with FAKE_CONFIGURE_FAILS, an error; building fails always
# (it is as far as a test goes).
mkdir -p "$work/fake-cmake"
cat >"$work/fake-cmake/cmake" <<'SH'
#!/bin/sh
echo "cmake $*" >>"$FAKE_LOG"
case "$1" in --build) exit 2 ;; esac
echo "-- Checking for module 'ncursesw'"
if [ -n "${FAKE_CONFIGURE_FAILS:-}" ]; then
  echo "--   Package 'ncursesw' not found"
  echo "CMake Error at CMakeLists.txt:20 (pkg_check_modules):" >&2
  exit 1
fi
SH
chmod +x "$fakes"/* "$work/fake-cmake/cmake"

status=0
fail() { echo "FAIL: $*"; echo "--- make's output:"; cat "$work/out"; echo "--- commands run:"; cat "$log"; status=1; }

# run CASE TARGET UID MISSING CMAKE(fake|real) [CONFIGURE_FAILS]: make's status in $rc, its output
# in $work/out, the commands the stand-ins saw in $log.
run() {
  log=$work/$1.log
  : >"$log"
  local path=$fakes:$PATH
  [ "$5" = fake ] && path=$work/fake-cmake:$path
  env PATH="$path" FAKE_UID="$3" FAKE_MISSING="$4" FAKE_LOG="$log" FAKE_CONFIGURE_FAILS="${6:-}" \
      PKG_CONFIG_LIBDIR="$work/empty" PKG_CONFIG_PATH= \
      make --no-print-directory -C "$src" "$2" BUILD="$work/build" CLANG_FORMAT=true >"$work/out" 2>&1
  rc=$?
}

# Not root: the missing packages and the command that installs them, then a stop before CMake.
for target in build run; do
  run user-$target $target 1000 "libncurses-dev g++" fake
  [ $rc -ne 0 ] || fail "$target went on without libncurses-dev"
  grep -q "missing packages: g++ libncurses-dev;" "$work/out" || fail "$target did not name the missing packages"
  grep -q "sudo apt-get update && sudo apt-get install -y g++ libncurses-dev" "$work/out" \
    || fail "$target did not give the command that installs them"
  grep -q . "$log" && fail "$target ran a command past the missing packages"
done

# Root: apt-get installs what is missing, then the build configures.
run root-run run 0 "libncurses-dev" fake
grep -qx "apt-get install -y -qq libncurses-dev" "$log" || fail "run as root did not install libncurses-dev"
grep -qx "cmake -S . -B $work/build -DCMAKE_BUILD_TYPE=Release" "$log" || fail "run as root did not configure after installing"
[ "$(head -n 2 "$log" | cut -d' ' -f1 | tr '\n' ' ')" = "apt-get apt-get " ] || fail "run as root configured before installing"

# A configure step that succeeds says nothing; one that fails shows all CMake said, on every
# target that configures.
run quiet build 1000 "" fake
grep -q -- "--build $work/build" "$log" || fail "build did not go on to compile after configuring"
grep -q "Checking for module" "$work/out" && fail "a configure step that succeeded printed its status lines"
for target in run test bench fuzz-build deb; do
  run failing-$target $target 1000 "" fake yes
  [ $rc -ne 0 ] || fail "$target went on after configuring failed"
  grep -q "Package 'ncursesw' not found" "$work/out" || fail "$target hid CMake's status lines"
  grep -q "CMake Error at CMakeLists.txt:20" "$work/out" || fail "$target hid CMake's error"
  grep -q -- "cmake --build" "$log" && fail "$target built after configuring failed"
done

# The real CMake with ncursesw hidden from pkg-config: its own lines say what is missing.
run real run 1000 "" real
[ $rc -ne 0 ] || fail "run went on without ncursesw"
grep -q "Checking for module 'ncursesw'" "$work/out" || fail "run hid the module CMake looked for"
grep -Eq "ncursesw'.* not found|No package 'ncursesw' found" "$work/out" || fail "run hid the line that says ncursesw was not found"
grep -q "A required package was not found" "$work/out" || fail "run hid CMake's error"
[ -e "$work/build/ufedit" ] && fail "run built the program without ncursesw"
exit $status
