#!/usr/bin/env bash
# Prints the include edges between the folders of src/ and fails on any edge that points from a
# lower layer to a higher one. Layers, highest first: app, menu, editors and commands, screen,
# data, kit; within data, highest first: data/disk, data/history, data/table, and the two seams
# at data's own level (data/file_io, data/table_memory). Only the terminal driver may include
# the terminal library.
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
  case "$1" in
    app) echo 9 ;; menu) echo 8 ;; editors|commands) echo 7 ;; screen) echo 6 ;;
    data/disk) echo 5 ;; data/history) echo 4 ;; data/table) echo 3 ;; data) echo 2 ;; kit) echo 1 ;;
    *) echo 0 ;;
  esac
}

# The layer of a path below src/ (a file, or an include's target): its folder, data's sub-folders
# apart.
layer_of() {
  case "$1" in
    data/*/*) echo "${1%/*}" ;;
    *) echo "${1%%/*}" ;;
  esac
}

sources=$(ls */*.cpp */*.hpp data/*/*.cpp data/*/*.hpp 2>/dev/null || true)

bad=0
edges=$(for f in $sources; do
  from=$(layer_of "$f")
  { grep -oE '^#include "[a-z_]+/[^"]+"' "$f" || true; } | sed -E 's/#include "(.*)"/\1/' | while read -r target; do
    to=$(layer_of "$target")
    [ "$from" = "$to" ] || echo "$from $to $f"
  done
done | sort -u)

echo "include edges by folder (count):"
echo "$edges" | awk 'NF { print $1 " -> " $2 }' | sort | uniq -c

while read -r from to file; do
  [ -n "${from:-}" ] || continue
  if [ "$(rank "$from")" -le "$(rank "$to")" ]; then
    echo "upward include: $file ($from) includes $to" >&2
    bad=1
  fi
done <<< "$edges"

for f in $(grep -lE '^#include <n?curses' $sources || true); do
  case "$f" in kit/curses_*) ;; *) echo "terminal library outside the driver: $f" >&2; bad=1 ;; esac
done

# The writable view of the user table belongs to its setters alone.
for f in $(grep -lE '^#include "data/table/user_table_writes.hpp"' $sources || true); do
  case "$f" in data/table/users.cpp|data/table/mark_words.cpp) ;;
    *) echo "user table written outside its setters: $f" >&2; bad=1 ;; esac
done

[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
