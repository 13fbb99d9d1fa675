#!/usr/bin/env bash
# The bash completion as the shell calls it: the words of a command line and the word being
# completed in, what it offers out (sorted), in a scratch folder with a few folders and a file.
#   completion_test.sh COMPLETION_FILE
set -u
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir boards "board two" ./-odd
touch USERS.BBS bogus
# shellcheck source=/dev/null
. "$completion" || { echo "FAIL: $completion does not load"; exit 1; }

all_labels=""
for g in A B C D; do for n in 1 2 3 4 5 6 7 8; do all_labels+="$g$n "; done; done
all_labels=${all_labels% }
labels() { local l=""; for n in 1 2 3 4 5 6 7 8; do l+="$1$2$n "; done; printf '%s' "${l% }"; }

status=0
# check EXPECTED WORD...: the last word is the one being completed.
check() {
  local want=$1
  shift
  COMP_WORDS=(ufedit "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMPREPLY=()
  _ufedit
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
  want=$(printf '%s\n' $want | sort | paste -sd'|')
  if [ "$got" != "$want" ]; then
    echo "FAIL: ufedit $* <Tab>"; echo "  offered:  $got"; echo "  expected: $want"; status=1
  fi
}

check "-h --help --version -r --read-only --all --flag --no-flag --level --name --set --reset --security --preset --list --dry-run" -
check "--flag" --f
check "--read-only --reset" --re
check "--dry-run" --all --set A1 --list --d
check "$all_labels" --flag ""
check "$all_labels" --reset ""
check "$(labels "" C)" --flag c
check "$(labels "" D)" --no-flag = D
check "$all_labels" --flag =
check "B4" --set B4
check "$(labels A1, B)" --set A1,B
check "$(labels A1,a2, D)" --reset A1,a2,d
check "" --flag A1,B
check "" --flag Z
check "" --level ""
check "" --name ""
check "" --security ""
check "" --security = ""
# Folders for DIR, never a file; after -- a word with a dash is a folder too.
IFS=$'\n' read -r -d '' -a dirs < <(printf 'boards\nboard two\n-odd\n')
COMP_WORDS=(ufedit ""); COMP_CWORD=1; COMPREPLY=(); _ufedit
got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
[ "$got" = "$(printf '%s\n' "${dirs[@]}" | sort | paste -sd'|')" ] || { echo "FAIL: folders offered for DIR: $got"; status=1; }
COMP_WORDS=(ufedit --all "board"); COMP_CWORD=2; COMPREPLY=(); _ufedit
got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
[ "$got" = "board two|boards" ] || { echo "FAIL: folders after an option: $got"; status=1; }
check "-odd" -- -
check "" bog
# Preset names from the operator's presets file: comments, bad names and lines without changes
# are not offered.
mkdir -p config/ufedit
printf '# name  changes\nvalidated  --set A1\ntwit --reset A1\nbad*name --set A1\nalone\n' >config/ufedit/presets
export XDG_CONFIG_HOME=$work/config
check "validated twit" --all --preset ""
check "twit" --all --preset t
check "validated" --all --preset = v
exit $status
