#!/usr/bin/env bash
# The built Debian package against what Debian asks of one: its files and their modes, its
# control fields, the documents compressed and equal to the sources, the licence, and the program
# linked with the system's ncurses, the dependency declared.
#   check_package.sh SOURCE_DIR DEB
set -uo pipefail
src=$1
deb=$(ls "$2"/ufedit_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package in $2"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# Every file and folder, with its mode: nothing missing, nothing more.
dpkg-deb -c "$deb" | awk '{print $1, $6}' | sed 's| \./| /|; s|/$||' | sort >"$work/files"
sort >"$work/want" <<'LIST'
drwxr-xr-x /usr
drwxr-xr-x /usr/bin
-rwxr-xr-x /usr/bin/ufedit
drwxr-xr-x /usr/share
drwxr-xr-x /usr/share/bash-completion
drwxr-xr-x /usr/share/bash-completion/completions
-rw-r--r-- /usr/share/bash-completion/completions/ufedit
drwxr-xr-x /usr/share/doc
drwxr-xr-x /usr/share/doc/ufedit
-rw-r--r-- /usr/share/doc/ufedit/changelog.gz
-rw-r--r-- /usr/share/doc/ufedit/copyright
-rw-r--r-- /usr/share/doc/ufedit/README.md.gz
drwxr-xr-x /usr/share/man
drwxr-xr-x /usr/share/man/man1
-rw-r--r-- /usr/share/man/man1/ufedit.1.gz
LIST
diff -u "$work/want" "$work/files" >"$work/diff" || { fail "the package's files differ:"; cat "$work/diff"; }

# Control fields: the version and maintainer of the changelog's latest entry, a real-looking mail
# host, a summary and an extended description in lines that fit, ncurses among the dependencies.
field() { dpkg-deb -f "$deb" "$1"; }
top=$(head -n 1 "$src/packaging/changelog")
trailer=$(grep -m 1 '^ -- ' "$src/packaging/changelog" | sed 's/^ -- //; s/  .*//')
[ "$(field Package)" = ufedit ] || fail "Package is '$(field Package)'"
[ "ufedit ($(field Version)) unstable; urgency=medium" = "$top" ] \
  || fail "Version $(field Version) is not the changelog's latest, '$top'"
[ "$(field Maintainer)" = "$trailer" ] || fail "Maintainer '$(field Maintainer)' is not the changelog's '$trailer'"
field Maintainer | grep -Eq '<[^@<>]+@[a-z0-9-]+(\.[a-z0-9-]+)+>$' || fail "Maintainer has no real-looking address"
field Maintainer | grep -q localhost && fail "Maintainer's address is on localhost"
field Description >"$work/description"
[ "$(wc -l <"$work/description")" -ge 3 ] || fail "the description has no extended part"
awk 'length > 80' "$work/description" | grep -q . && fail "description lines longer than 80 columns"
tail -n +2 "$work/description" | grep -v '^ ' | grep -q . && fail "extended description lines not indented"
grep -Eq '&[a-z]+;' "$work/description" && fail "the description holds markup escapes"
for lib in libc6 libncursesw6 libtinfo6; do
  field Depends | tr ',' '\n' | grep -Eq "^ *$lib( |$)" || fail "Depends does not name $lib: $(field Depends)"
done
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"

# The files: the manual page, the changelog and the README compressed without a name or time stamp and equal
# to the sources; the copyright file machine-readable with the whole licence; the completion.
dpkg-deb -x "$deb" "$work/root"
root=$work/root
for pair in "usr/share/man/man1/ufedit.1.gz man/ufedit.1" "usr/share/doc/ufedit/changelog.gz packaging/changelog" \
            "usr/share/doc/ufedit/README.md.gz README.md"; do
  set -- $pair
  gzip -dc "$root/$1" | cmp -s - "$src/$2" || fail "$1 is not $2 compressed"
  [ "$(od -An -tx1 -j3 -N5 "$root/$1" | tr -d ' ')" = 0000000000 ] || fail "$1 holds a file name or a time stamp"
done
copyright=$root/usr/share/doc/ufedit/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "the copyright file is not machine-readable"
grep -qx "Copyright: 2026 the ufedit developers" "$copyright" || fail "the copyright file names no holder"
grep -qx "License: Expat" "$copyright" || fail "the copyright file names no licence"
# The licence text of the copyright file, indentation and paragraph dots taken off, is LICENSE's.
awk 'seen == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { ++seen }' "$copyright" \
  >"$work/licence"
sed '1,/^Permission /{/^Permission /!d}' "$src/LICENSE" >"$work/licence.want"
cmp -s "$work/licence" "$work/licence.want" || { fail "the copyright file's licence is not LICENSE's:"; diff "$work/licence.want" "$work/licence"; }
cmp -s "$root/usr/share/bash-completion/completions/ufedit" "$src/tools/completion/ufedit" \
  || fail "the completion is not tools/completion/ufedit"

# The program: the system's ncurses as a shared library, and it runs.
needed=$(readelf -d "$root/usr/bin/ufedit" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in libncursesw.so.6 libtinfo.so.6; do
  case " $needed" in *" $lib "*) ;; *) fail "the program does not load $lib (it loads: $needed)" ;; esac
done
[ "$("$root/usr/bin/ufedit" --version)" = "ufedit $(field Version)" ] || fail "the packaged program does not run"
exit $status
