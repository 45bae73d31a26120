#!/usr/bin/env bash
# The install guard of scripts/setup.sh on fake `apt-get install -s` outputs: each row is a
# simulated set and the crate packages the guard must refuse from it (empty: allowed).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
check="$root/scripts/crate-check.sh"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
printf '%s\n' '# a comment' 'cc' 'ahash  # versioned package' 'quote' >"$list"

failed=0
# case NAME EXPECTED INST_PACKAGES...
case_() {
  local name=$1 expected=$2
  shift 2
  local input="" p
  input+="Reading package lists..."$'\n'
  for p in "$@"; do input+="Inst $p (1.0-1 Debian:12 [amd64])"$'\n'; done
  input+="Conf cmake (3.25.1-1 Debian:12 [amd64])"$'\n'
  local got
  got=$(printf '%s' "$input" | bash "$check" "$list" | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$expected" ]; then
    echo "crate-check: $name: expected refused [$expected], got [$got]" >&2
    failed=1
  fi
}

case_ "allowed crates and non-crate packages" "" cmake librust-cc-dev g++
case_ "feature packages name their crate" "" "librust-quote+proc-macro-dev" "librust-cc+jobserver-dev"
case_ "versioned packages name their crate" "" librust-ahash-0.7-dev
case_ "an unlisted crate is refused" "librust-unlisted-dev" librust-cc-dev librust-unlisted-dev
case_ "an unlisted crate's feature package is refused" "librust-unlisted+std-dev" "librust-unlisted+std-dev"
case_ "a listed name is no prefix match" "librust-ccx-dev librust-quote-impl-dev" librust-ccx-dev librust-quote-impl-dev
case_ "nothing to install" ""

# A missing allow-list is an error, never an empty refusal.
if printf 'Inst librust-cc-dev (1)\n' | bash "$check" /nonexistent/list >/dev/null 2>&1; then
  echo "crate-check: a missing allow-list was accepted" >&2
  failed=1
fi
[ $failed = 0 ] && echo "crate-check: all cases pass"
exit $failed
