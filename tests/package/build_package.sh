#!/usr/bin/env bash
# Builds the Debian package as `make deb` does, in OUT_DIR, with light optimisation to keep the
# build short; later runs rebuild only what changed. Prints the package's path last.
#   build_package.sh SOURCE_DIR OUT_DIR
set -euo pipefail
src=$1 out=$2
unset MAKEFLAGS MFLAGS MAKELEVEL
"$src/tools/configure.sh" -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DCMAKE_INSTALL_PREFIX=/usr -DUFEDIT_PACKAGE=ON
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" --target ufedit ufedit_package_docs >"$out/build.log" 2>&1 \
  || { cat "$out/build.log"; exit 1; }
rm -f "$out"/ufedit_*.deb
(cd "$out" && cpack -G DEB >cpack.log 2>&1) || { cat "$out/cpack.log"; exit 1; }
ls "$out"/ufedit_*.deb
