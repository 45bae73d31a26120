#!/usr/bin/env bash
# Hardening checks of the C++ core:
#   1. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   2. the concurrency test under ThreadSanitizer,
#   3. each fuzz target for a short bounded run, starting from the committed seed corpus.
# Stops at the first failure with a nonzero status.
#
# Environment:
#   FUZZ_SECONDS     seconds per fuzz target (default 20)
#   HARDENING_BUILD  build directory root (default build-hardening in the repository)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_seconds="${FUZZ_SECONDS:-20}"
out="${HARDENING_BUILD:-$root/build-hardening}"
mkdir -p "$out"

missing=()
for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "hardening: missing tools: ${missing[*]} (install clang, cmake, ninja-build)" >&2
  exit 1
fi

step() { printf '\n== %s\n' "$*"; }

# configure DIR CMAKE_ARGS...: a clang build of the core without benchmarks.
configure() {
  local dir="$1"
  shift
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSNAGWELL_BENCH=OFF "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; exit 1; }
}

fuzz_targets=()
for src in "$root"/fuzz/*.cpp; do
  fuzz_targets+=("$(basename "$src" .cpp)")
done

# One build serves the unit tests and the fuzz targets: AddressSanitizer and UBSan everywhere,
# and coverage instrumentation of the core so that libFuzzer sees into it (the unit tests only
# pay a little speed for it).
asan="$out/asan"
step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
configure "$asan" -DSNAGWELL_SANITIZE=ON -DSNAGWELL_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
ninja -C "$asan"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$asan/unit_tests" --gtest_brief=1

tsan="$out/tsan"
step "build with ThreadSanitizer"
configure "$tsan" -DSNAGWELL_TSAN=ON
ninja -C "$tsan" unit_tests

step "concurrency test under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  "$tsan/unit_tests" --gtest_filter='Concurrency.*'

# fuzz TARGET LOG WHAT ARGS...: runs a fuzz target under both sanitizers; on failure prints the
# end of its log, says what failed, and stops.
fuzz() {
  local target="$1" log="$2" what="$3"
  shift 3
  if ! ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$asan/$target" "$@" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "hardening: $target failed${what:+ $what}; the input is saved under $out/artifacts/," \
      "log in $log" >&2
    exit 1
  fi
}

step "fuzz targets, ${fuzz_seconds} s each"
summary=()
for target in "${fuzz_targets[@]}"; do
  seeds="$root/fuzz/corpus/$target"
  work="$out/corpus/$target"
  artifacts="$out/artifacts"
  mkdir -p "$work" "$artifacts" "$seeds"
  log="$out/$target.log"
  # What every run of the target takes; the search adds its own options.
  common=(-timeout=10 -rss_limit_mb=2560 -artifact_prefix="$artifacts/$target-")
  search=(-max_total_time="$fuzz_seconds" -print_final_stats=1)
  # The wire target reads binary buffers; the text targets read Rust source.
  case "$target" in
    *wire*) ;;
    *) search+=(-dict="$root/fuzz/rust.dict") ;;
  esac
  # The source target also starts from each declaration of the behaviour and compile-fail cases
  # as they stand, cut out one item a seed: whole test files would be its slowest inputs. Its
  # inputs are at most 2 KiB, room for several items or deep nesting.
  extra_seeds=()
  replay_twice=false
  case "$target" in
    *derive_source*)
      replay_twice=true
      extra_seeds=("$out/seeds/$target")
      rm -rf "${extra_seeds[0]}"
      "$root/fuzz/make_corpus.sh" --items "${extra_seeds[0]}" >/dev/null
      common+=(-max_len=2048)
      ;;
  esac
  echo "-- $target"
  fuzz "$target" "$log" "" "${common[@]}" "${search[@]}" "$work" "$seeds" "${extra_seeds[@]}"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  summary+=("$target: ${runs:-?} executions")
  # The source target's search runs each input once. Every input it kept, one for each path it
  # found, and every seed now runs twice, and the two runs must give the same tokens and errors.
  # -runs=0 runs the corpus directories and stops; the work corpus grows with every run of this
  # script, past what a command line could list file by file.
  if $replay_twice; then
    replay_log="$out/$target.replay.log"
    SNAGWELL_FUZZ_TWICE=1 fuzz "$target" "$replay_log" "when run twice" \
      "${common[@]}" -runs=0 "$work" "$seeds" "${extra_seeds[@]}"
    replayed="$(sed -n 's/^#\([0-9]*\)[[:space:]]*INITED.*/\1/p' "$replay_log" | tail -n 1)"
    summary+=("$target: ${replayed:-?} executions of the kept inputs and seeds, each run twice")
  fi
done

step "done"
printf '%s\n' "${summary[@]}"
