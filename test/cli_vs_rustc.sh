#!/usr/bin/env bash
# Checks that snagwell-expand reports the derive's diagnostics as rustc does: for each
# compile-fail case below, the `error: MESSAGE` and `--> FILE:LINE:COL` lines the CLI prints must
# equal, in order, those of the case's .stderr file (rustc's output, as trybuild keeps it); and,
# with all cases given to one run, those of all the files in turn.
#
# The cases hold only diagnostics of the derive itself; ones with errors that rustc finds in the
# generated code (bounds, format strings) are left out, since only the compiler reports those.
#
# usage: test/cli_vs_rustc.sh [PATH-TO-snagwell-expand]   (default: build/snagwell-expand)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/snagwell-expand}
case $cli in
  /*) ;;
  *) cli=$PWD/$cli ;;
esac
if [ ! -x "$cli" ]; then
  echo "cli_vs_rustc: no executable at $cli (build it: ninja -C build snagwell-expand)" >&2
  exit 2
fi

cases=(
  enum_display_rules
  error_attr_form
  field_roles
  field_shorthand_index
  first_error_only
  marker_attr_args
  misplaced_attrs
  repeated_attrs
  transparent_rules
  union
)

# The message and location lines of a diagnostic listing, without their indentation.
headlines() {
  grep -E '^(error(\[E[0-9]+\])?: | *--> )' | sed -E 's/^ +//'
}

# trybuild runs rustc from runtime/ and shows paths as tests/ui/NAME.rs; so does the CLI when run
# from there.
cd "$root/runtime" || exit 2
failed=0

# compare WHAT EXPECTED ACTUAL STATUS: the CLI's diagnostics against rustc's, with the CLI's exit
# status, which must say that diagnostics were printed.
compare() {
  local what=$1 expected=$2 actual=$3 status=$4
  if [ -z "$expected" ]; then
    echo "FAIL $what: rustc's listing holds no diagnostic" >&2
    failed=1
  elif [ "$status" -ne 1 ]; then
    echo "FAIL $what: snagwell-expand exited with $status, expected 1 (diagnostics printed)" >&2
    failed=1
  elif [ "$expected" != "$actual" ]; then
    echo "FAIL $what: diagnostics differ (< rustc, > snagwell-expand)" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
    failed=1
  else
    echo "ok   $what ($(grep -c '^error' <<<"$expected") diagnostics)"
  fi
}

for name in "${cases[@]}"; do
  expected=$(headlines <"tests/ui/$name.stderr")
  actual=$("$cli" "tests/ui/$name.rs" 2>&1 >/dev/null | headlines)
  compare "$name" "$expected" "$actual" "${PIPESTATUS[0]}"
done

# All cases in one run: each file's diagnostics, in the order of the files, at the same places.
expected=$(for name in "${cases[@]}"; do headlines <"tests/ui/$name.stderr"; done)
sources=()
for name in "${cases[@]}"; do sources+=("tests/ui/$name.rs"); done
actual=$("$cli" "${sources[@]}" 2>&1 >/dev/null | headlines)
compare "all ${#cases[@]} cases in one run" "$expected" "$actual" "${PIPESTATUS[0]}"
exit $failed
