#!/bin/sh
# Renders the manual page with the system's formatter and fails on any warning; then checks that
# the rendered page covers what an operator looks up: every section, option and error number.
set -u
page="$1"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"; echo "$warnings"; exit 1
fi
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null) || { echo "groff failed on $page"; exit 1; }
# The page as one line of single spaces, for texts that the formatter may break or pad.
flat=$(printf '%s\n' "$text" | tr -s ' \n' '  ')
status=0
for want in NAME SYNOPSIS DESCRIPTION OPTIONS "THE SCREEN" KEYS FILES "WITH THE BOARD RUNNING" \
            ENVIRONMENT "EXIT STATUS" DIAGNOSTICS --help --version TERM NO_COLOR LANG USERS.BBS FLAGS.BBS \
            Ctrl+L Ctrl+Z PRESETS --preset F5 "changed: F5" "Abnormal program termination" "FATAL ERROR - Invalid vidoe mode" \
            101 102 103 104 105 106 107 108; do
  printf '%s\n' "$flat" | grep -qF -- "$want" || { echo "the manual lacks: $want"; status=1; }
done
# Each error number opens an entry of its own with its causes and what to do.
for code in 101 102 103 104 105 106 107 108; do
  entry=$(printf '%s\n' "$text" | awk -v c="$code" 'on && ($1 ~ /^1[0-9][0-9]$/ || /^[A-Z]/) {exit} $1 == c {on=1} on {print}')
  printf '%s\n' "$entry" | tr -s ' \n' '  ' | grep -q "Causes: .* To do: " || { echo "error $code has no entry of causes"; status=1; }
  printf '%s\n' "$entry" | tr -s ' \n' '  ' | grep -q "To do:" || { echo "error $code has no entry saying what to do"; status=1; }
done
exit $status
