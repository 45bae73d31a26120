#!/usr/bin/env bash
# Runs every test layer, in order, and stops at the first that fails:
#   C++ unit tests, the derive crate's own tests, behaviour tests on stable, doctests, nightly tests
#   (when a nightly toolchain is installed), and the compile-fail (ui) tests.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"

names=()
results=()
passed=0
skipped=0

summary() {
  echo
  echo "== summary"
  for i in "${!names[@]}"; do
    printf '  %-28s %s\n' "${names[$i]}" "${results[$i]}"
  done
}

# layer NAME COMMAND...: runs one layer, records how it went, and ends the run if it failed.
layer() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start=$SECONDS
  if "$@"; then
    names+=("$name")
    results+=("ok ($((SECONDS - start))s)")
    passed=$((passed + 1))
  else
    names+=("$name")
    results+=("FAILED ($((SECONDS - start))s)")
    summary
    echo "layers: $passed passed, 1 failed, $skipped skipped"
    exit 1
  fi
}

skip() {
  echo
  echo "== $1"
  echo "$2"
  names+=("$1")
  results+=("skipped: $2")
  skipped=$((skipped + 1))
}

cpp_unit() {
  cmake -S . -B build -G Ninja >/dev/null &&
    ninja -C build &&
    ctest --test-dir build --output-on-failure -j "$(nproc)"
}

# build.rs compiles the sources as unity units, several sources to a unit; any grouping compiles
# when all sources compile as one unit, without exceptions or type information as build.rs
# compiles them.
unity_check() {
  local unit status
  unit=$(mktemp --suffix=.cpp)
  for f in platform/*.cpp src/*.cpp; do echo "#include \"$root/$f\""; done >"$unit"
  c++ -std=c++20 -Wall -Wextra -fno-exceptions -fno-rtti -fsyntax-only -I "$root" "$unit"
  status=$?
  rm -f "$unit"
  return $status
}

nightly() {
  (cd tests-nightly &&
    RUSTFLAGS="-Zallow-features=error_generic_member_access" \
      cargo +nightly test --target-dir ../target/nightly)
}

# The examples of the crate documentation and of both READMEs. Those that need
# `std::error::Request` are ignored on stable and run on nightly, when it is installed.
doctests() {
  cargo test --doc -p snagwell || return 1
  if cargo +nightly --version >/dev/null 2>&1; then
    RUSTFLAGS="-Zallow-features=error_generic_member_access" \
      RUSTDOCFLAGS="-Zallow-features=error_generic_member_access" \
      cargo +nightly test --doc -p snagwell --target-dir target/nightly -- --include-ignored
  else
    echo "no nightly toolchain installed (cargo +nightly): the nightly-only examples were not run"
  fi
}

# The derive in a crate of the 2015 edition: trybuild takes the edition of the crate it runs in.
edition2015() {
  (cd tests-2015 && CARGO_TARGET_DIR=../target/edition2015 cargo test)
}

layer "setup" bash scripts/setup.sh
layer "setup install guard" bash test/crate_check_test.sh
layer "C++ unit tests" cpp_unit
layer "CLI without GoogleTest" bash test/cli_install_test.sh
layer "C++ as one unity unit" unity_check
layer "derive crate tests" cargo test -p snagwell-derive
layer "build script" bash test/build_script_test.sh
# The ui test driver is the test named `ui`; it runs as its own layer below.
layer "behaviour tests (stable)" cargo test -p snagwell --tests -- --exact --skip ui
layer "doctests" doctests
if cargo +nightly --version >/dev/null 2>&1; then
  layer "nightly tests" nightly
else
  skip "nightly tests" "no nightly toolchain installed (cargo +nightly): not run"
fi
layer "ui tests (stable)" cargo test -p snagwell --test ui
layer "edition 2015 (behaviour, ui)" edition2015
layer "CLI vs rustc diagnostics" bash test/cli_vs_rustc.sh build/snagwell-expand
if cargo clippy --version >/dev/null 2>&1; then
  layer "clippy (pedantic)" bash scripts/clippy.sh
else
  skip "clippy (pedantic)" "cargo clippy not installed: not run"
fi
layer "hardening (sanitizers, fuzzing)" bash scripts/hardening.sh

summary
echo "layers: $passed passed, 0 failed, $skipped skipped"
