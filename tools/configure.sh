#!/usr/bin/env bash
# Configures a build directory: cmake with the arguments given (-S . -B DIR ...), quiet when it
# succeeds, and with all of CMake's output when it fails or warns (the status lines hold what
# pkg-config did not find, the error lines say where).
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if cmake "$@" >"$log" 2>&1; then
  if grep -q '^CMake [A-Za-z ]*Warning' "$log"; then cat "$log" >&2; fi
  exit 0
fi
cat "$log" >&2
echo "configuring with 'cmake $*' failed; CMake's output is above" >&2
exit 1
