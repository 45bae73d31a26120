#!/usr/bin/env bash
# Checks that the working tree's derive generates the same tokens as the derive at BASE_REV.
#
#   bash scripts/token_identity.sh BASE_REV
#
# Builds snagwell-expand at BASE_REV (in a temporary git worktree) and from the working tree,
# expands one corpus with both (the behaviour, ui, 2015-edition and nightly test crates, the
# source fuzz target's seeds and two generated workloads of bench/gen.py), with and without
# `provide`, and compares standard output, standard error and the exit status. When both builds
# take `--spans`, each generated token is compared with the line and column of its span as well;
# otherwise the run says it compares tokens alone. Any difference fails the run, with the diff.
#
# For a change that must not alter the output (a move, a refactoring). A change meant to alter it
# shows here exactly what it altered.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash scripts/token_identity.sh BASE_REV" >&2
  exit 2
fi
root=$(git rev-parse --show-toplevel)
base=$(git -C "$root" rev-parse --verify "$1^{commit}")
work=$(mktemp -d)
cleanup() {
  git -C "$root" worktree remove --force "$work/base" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git -C "$root" worktree add --detach --quiet "$work/base" "$base"

build() {  # build SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -G Ninja -DSNAGWELL_TESTS=OFF -DSNAGWELL_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$2" --target snagwell-expand >/dev/null
}
build "$work/base" "$work/build-base"
build "$root" "$work/build-head"

# The corpus, read from the working tree by both builds, named relative to its root so that the
# file headings of the output agree.
cd "$root"
python3 bench/gen.py --types 300 --flavour ours >"$work/workload.rs"
python3 bench/gen.py --types 300 --flavour ours --backtrace >"$work/workload_backtrace.rs"
corpus=()
while IFS= read -r -d '' f; do corpus+=("$f"); done < <(
  find runtime/tests tests-2015 tests-nightly fuzz/corpus/fuzz_derive_source \
    -path '*/target' -prune -o -type f -name '*.rs' -print0 | sort -z)
corpus+=("$work/workload.rs" "$work/workload_backtrace.rs")

spans=()
if "$work/build-base/snagwell-expand" --help | grep -q -- '--spans' &&
   "$work/build-head/snagwell-expand" --help | grep -q -- '--spans'; then
  spans=(--spans)
  what="tokens and their spans"
else
  what="tokens (a build without --spans: spans not compared)"
fi

status=0
for mode in provide no-provide; do
  options=(--raw "${spans[@]}")
  [ "$mode" = no-provide ] && options+=(--no-provide)
  for side in base head; do
    set +e
    "$work/build-$side/snagwell-expand" "${options[@]}" -- "${corpus[@]}" \
      >"$work/$side.$mode.out" 2>"$work/$side.$mode.err"
    echo "exit status $?" >>"$work/$side.$mode.err"
    set -e
  done
  for stream in out err; do
    if ! diff -u --label "base $mode ($stream)" --label "working tree $mode ($stream)" \
        "$work/base.$mode.$stream" "$work/head.$mode.$stream"; then
      status=1
    fi
  done
done

lines=$(wc -l <"$work/head.provide.out")
if [ $status -eq 0 ]; then
  echo "token identity: ${#corpus[@]} files, $lines lines of output, the same $what as $base"
else
  echo "token identity: the output differs from $base (diff above)" >&2
fi
exit $status
