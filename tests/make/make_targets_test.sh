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
# The layout tool as far as the format check goes: with no file to check it reads standard input,
# as clang-format does.
cat >"$fakes/fake-format" <<'SH'
#!/bin/sh
for a; do case $a in -*) ;; *) exit 0 ;; esac; done
exec cat >/dev/null
SH
chmod +x "$fakes/fake-format"
# A sudo for the cases of a machine that has one.
mkdir -p "$work/sudo"
printf '#!/bin/sh\nexec "$@"\n' >"$work/sudo/sudo"
chmod +x "$work/sudo/sudo"
# The machine's commands without git, file and sudo, as on a fresh minimal system.
bin=$work/bin
mkdir -p "$bin"
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  for f in "$d"/*; do
    name=${f##*/}
    case $name in git | file | sudo) continue ;; esac
    [ -x "$f" ] && [ ! -d "$f" ] && [ ! -e "$bin/$name" ] && ln -s "$f" "$bin/$name"
  done
done

status=0
fail() { echo "FAIL: $*"; echo "--- make's output:"; cat "$work/out"; echo "--- commands run:"; cat "$log"; status=1; }

# run CASE TARGET UID MISSING CMAKE(fake|real) [CONFIGURE_FAILS]: make's status in $rc, its output
# in $work/out, the commands the stand-ins saw in $log. No git, file or sudo on PATH, unless
# EXTRA_PATH adds one.
run() {
  log=$work/$1.log
  : >"$log"
  local path=$fakes:${EXTRA_PATH:+$EXTRA_PATH:}$bin
  [ "$5" = fake ] && path=$work/fake-cmake:$path
  env PATH="$path" FAKE_UID="$3" FAKE_MISSING="$4" FAKE_LOG="$log" FAKE_CONFIGURE_FAILS="${6:-}" \
      PKG_CONFIG_LIBDIR="$work/empty" PKG_CONFIG_PATH= \
      make --no-print-directory -C "$src" "$2" BUILD="$work/build" CLANG_FORMAT=true >"$work/out" 2>&1
  rc=$?
}

# Not root: the missing packages and the command that installs them as root, with su where there
# is no sudo; then a stop before CMake.
for target in build run; do
  run user-$target $target 1000 "libncurses-dev g++" fake
  [ $rc -ne 0 ] || fail "$target went on without libncurses-dev"
  grep -q "missing packages: g++ libncurses-dev;" "$work/out" || fail "$target did not name the missing packages"
  grep -qF "run as root: su -c 'apt-get update && apt-get install -y g++ libncurses-dev'" "$work/out" \
    || fail "$target did not give the su command that installs them"
  grep -q sudo "$work/out" && fail "$target named sudo where there is none"
  grep -q . "$log" && fail "$target ran a command past the missing packages"
done
EXTRA_PATH=$work/sudo run user-sudo run 1000 "libncurses-dev" fake
grep -qF "run as root: sudo apt-get update && sudo apt-get install -y libncurses-dev" "$work/out" \
  || fail "run did not give the sudo command where sudo is"

# Root: apt-get installs what is missing, then the build configures.
run root-run run 0 "libncurses-dev" fake
grep -qx "apt-get install -y -qq -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold libncurses-dev" "$log" \
  || fail "run as root did not install libncurses-dev"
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

# make test on a machine without git and file: as another user it names both (they are the
# tools of the format check and of the package's build) and stops; as root it installs them first.
# A terminal on standard input, so that a tool reading it would hang until the time-out.
# The terminal's input stays open without a byte (script ends its child's input when its own ends).
in_terminal() {
  local hold status sleeper
  exec {hold}< <(exec sleep 61 2>/dev/null)
  sleeper=$!
  timeout 60 script -qec "$1" /dev/null <&"$hold"
  status=$?
  kill "$sleeper" 2>/dev/null
  exec {hold}<&-
  return $status
}
log=$work/test-user.log
: >"$log"
in_terminal "env PATH='$work/fake-cmake:$fakes:$bin' FAKE_UID=1000 FAKE_MISSING='git file' FAKE_LOG='$log' \
  make --no-print-directory -C '$src' test CLANG_FORMAT=fake-format" >"$work/out" 2>&1
rc=$?
[ $rc -eq 124 ] && fail "make test without git waited on the terminal"
[ $rc -ne 0 ] || fail "make test went on without git and file"
grep -q "missing packages: git file;" "$work/out" || fail "make test did not name git and file"
log=$work/test-root.log
: >"$log"
in_terminal "env PATH='$work/fake-cmake:$fakes:$bin' FAKE_UID=0 FAKE_MISSING='git file' FAKE_LOG='$log' \
  make --no-print-directory -C '$src' test BUILD='$work/build' CLANG_FORMAT=fake-format" >"$work/out" 2>&1
rc=$?
[ $rc -eq 124 ] && fail "make test as root without git waited on the terminal"
grep -q "^apt-get install .* git file$" "$log" || fail "make test as root did not install git and file"

# The format check lists its files without git too (a tarball, no git at all); where it finds
# none it fails loudly, and never hands the layout tool an empty list, which would read the
# terminal (the stand-in reads it when given no file).
mkdir -p "$work/tree/src/kit"
cp "$src/Makefile" "$work/tree/"
printf 'int x;\n' >"$work/tree/src/kit/a.cpp"
in_terminal "env PATH='$fakes:$bin' make --no-print-directory -C '$work/tree' format-check CLANG_FORMAT=fake-format" >"$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the format check failed without git on a tree with one file (status $rc)"
grep -q "format check: 1 files" "$work/out" || fail "the format check without git did not check src/kit/a.cpp"
rm "$work/tree/src/kit/a.cpp"
in_terminal "env PATH='$fakes:$bin' make --no-print-directory -C '$work/tree' format-check CLANG_FORMAT=fake-format" >"$work/out" 2>&1
rc=$?
[ $rc -eq 124 ] && fail "the format check with no file waited on the terminal"
[ $rc -ne 0 ] || fail "the format check with no file passed, having checked nothing"
grep -q "no C++ file found" "$work/out" || fail "the format check with no file did not say so"

# The layering check on a tree without sources fails too, saying so.
mkdir -p "$work/tree/tools" "$work/tree/src"
cp "$src/tools/check_layers.sh" "$work/tree/tools/"
bash "$work/tree/tools/check_layers.sh" >"$work/out" 2>&1 && fail "the layering check passed with no source file"
grep -q "no source file found" "$work/out" || fail "the layering check with no source did not say so"

# The fuzz run tells a finding (an input written to findings/) from a target that could not run
# at all (none written): stand-in targets in a scratch tree, the build taken as done.
fuzz=$work/fuzztree
mkdir -p "$fuzz/build-fuzz/fuzz"
cp "$src/Makefile" "$fuzz/"
printf '#!/bin/sh\nexit 0\n' >"$fuzz/build-fuzz/fuzz/ufedit_fuzz_seeds"
for outcome in finding machine; do
  cat >"$fuzz/build-fuzz/fuzz/ufedit_fuzz_session" <<SH
#!/bin/sh
for a; do case \$a in -artifact_prefix=*) prefix=\${a#-artifact_prefix=} ;; esac; done
if [ $outcome = finding ]; then echo crash >"\${prefix}crash-1"; echo "ufedit fuzz finding (files in x): a planted fault"; fi
echo "==1==ERROR: something went wrong"
exit 1
SH
  chmod +x "$fuzz/build-fuzz/fuzz/"*
  rm -rf "$fuzz/build-fuzz/findings"
  make --no-print-directory -C "$fuzz" -o fuzz-build fuzz FUZZ_TIME=1 >"$work/out" 2>&1 && fail "the fuzz run passed with a failing target ($outcome)"
  if [ $outcome = finding ]; then
    grep -q "ufedit_fuzz_session found a fault; the input is in .*crash-1" "$work/out" || fail "a finding was not told as one: $(tail -n 3 "$work/out")"
    grep -q "a planted fault" "$work/out" || fail "the finding's own line was not shown"
  else
    grep -q "could not run here .*a problem of this machine, not a fault found" "$work/out" \
      || fail "a target that could not run was not told as a machine problem: $(tail -n 3 "$work/out")"
    grep -q "found a fault" "$work/out" && fail "a target that could not run was told as a finding"
  fi
done

# make uninstall removes every file make install puts (read from make install's own lines), and
# nothing else in the folders they share.
dest=$work/dest
installed=$(make --no-print-directory -n -C "$src" install DESTDIR="$dest" | awk '$1 == "install" && $2 == "-m" { print $NF }')
[ "$(echo "$installed" | wc -l)" -ge 4 ] || fail "make install puts fewer than 4 files: $installed"
for f in $installed; do
  mkdir -p "$(dirname "$f")" && echo x >"$f" && echo x >"$(dirname "$f")/other-$(basename "$f")"
done
make --no-print-directory -C "$src" uninstall DESTDIR="$dest" >"$work/out" 2>&1 || fail "make uninstall failed: $(cat "$work/out")"
for f in $installed; do
  [ -e "$f" ] && fail "make uninstall left $f"
  [ -e "$(dirname "$f")/other-$(basename "$f")" ] || fail "make uninstall removed a file beside $f"
done

# The real CMake with ncursesw hidden from pkg-config: its own lines say what is missing.
run real run 1000 "" real
[ $rc -ne 0 ] || fail "run went on without ncursesw"
grep -q "Checking for module 'ncursesw'" "$work/out" || fail "run hid the module CMake looked for"
grep -Eq "ncursesw'.* not found|No package 'ncursesw' found" "$work/out" || fail "run hid the line that says ncursesw was not found"
grep -q "A required package was not found" "$work/out" || fail "run hid CMake's error"
[ -e "$work/build/ufedit" ] && fail "run built the program without ncursesw"
exit $status
