#!/usr/bin/env bash
# Prints the include edges between the folders of src/ and fails on any edge that points from a
# lower layer to a higher one. Layers, highest first: app, menu, editors and commands, screen,
# data, kit. Only the terminal driver may include the terminal library.
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
  case "$1" in
    app) echo 6 ;; menu) echo 5 ;; editors|commands) echo 4 ;; screen) echo 3 ;; data) echo 2 ;; kit) echo 1 ;;
    *) echo 0 ;;
  esac
}

# A check of nothing is no pass.
shopt -s nullglob
sources=(*/*.cpp */*.hpp)
shopt -u nullglob
[ ${#sources[@]} -gt 0 ] || { echo "no source file found in src/: nothing to check" >&2; exit 1; }

bad=0
edges=$(for f in "${sources[@]}"; do
  from=${f%%/*}
  { grep -oE '^#include "[a-z_]+/' "$f" || true; } | sed -E 's/#include "([a-z_]+)\//\1/' | sort -u | while read -r to; do
    [ "$from" = "$to" ] || echo "$from $to $f"
  done
done)

echo "include edges by folder (count):"
echo "$edges" | awk 'NF { print $1 " -> " $2 }' | sort | uniq -c

while read -r from to file; do
  [ -n "${from:-}" ] || continue
  if [ "$(rank "$from")" -le "$(rank "$to")" ]; then
    echo "upward include: $file ($from) includes $to" >&2
    bad=1
  fi
done <<< "$edges"

for f in $(grep -lE '^#include <n?curses' */*.cpp */*.hpp || true); do
  case "$f" in kit/curses_*) ;; *) echo "terminal library outside the driver: $f" >&2; bad=1 ;; esac
done

# The writable view of the user table belongs to its setters alone.
for f in $(grep -lE '^#include "data/user_table_writes.hpp"' */*.cpp */*.hpp || true); do
  case "$f" in data/users.cpp|data/mark_words.cpp) ;; *) echo "user table written outside its setters: $f" >&2; bad=1 ;; esac
done

[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
