#!/usr/bin/env bash
# Reads the output of `apt-get install -s` on standard input and prints, one a line, every crate
# package (`librust-*`) it would install whose crate is not in the allow-list file named by the
# first argument. Prints nothing when the whole set is allowed.
#
# A package names its crate as librust-NAME[-MAJOR.MINOR][+FEATURE]-dev; the allow-list holds
# crate names, one a line, `#` starting a comment.
set -euo pipefail

list=${1:?usage: crate-check.sh ALLOW_LIST <apt-simulation}
[ -r "$list" ] || { echo "crate-check: cannot read $list" >&2; exit 2; }

awk -v list="$list" '
  BEGIN {
    while ((getline line < list) > 0) {
      sub(/#.*/, "", line)
      gsub(/[ \t]/, "", line)
      if (line != "") allowed[line] = 1
    }
  }
  $1 == "Inst" && $2 ~ /^librust-/ {
    crate = $2
    sub(/^librust-/, "", crate)
    sub(/-dev$/, "", crate)
    sub(/\+.*$/, "", crate)
    sub(/-[0-9]+(\.[0-9]+)*$/, "", crate)
    if (!(crate in allowed)) print $2
  }
' /dev/stdin
