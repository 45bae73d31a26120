#!/usr/bin/env bash
# Builds and installs snagwell-expand the way a packager does, in a scratch directory, with
# GoogleTest and Google Benchmark hidden from CMake:
#   - configured with the defaults, CMake stops with a message that names SNAGWELL_TESTS;
#   - with -DBUILD_TESTING=OFF or -DSNAGWELL_TESTS=OFF, it configures without them, builds,
#     and `cmake --install` puts bin/snagwell-expand, and nothing else, under the prefix;
#   - the installed binary reports the version of Cargo.toml and expands a declaration.
#
# usage: test/cli_install_test.sh
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
failed=0
fail() {
  echo "FAIL $*" >&2
  failed=1
}

if cmake -S "$root" -B "$scratch/default" -G Ninja "${hidden[@]}" >"$scratch/default.log" 2>&1; then
  fail "configuring with the tests on and GoogleTest hidden succeeded"
elif ! grep -q -- "-DSNAGWELL_TESTS=OFF" "$scratch/default.log"; then
  fail "configuring without GoogleTest failed without naming SNAGWELL_TESTS:"
  cat "$scratch/default.log" >&2
else
  echo "ok   without GoogleTest, the default configuration names the option that turns tests off"
fi

if ! cmake -S "$root" -B "$scratch/ctest" -G Ninja "${hidden[@]}" -DBUILD_TESTING=OFF \
  >"$scratch/ctest.log" 2>&1; then
  fail "configuring with -DBUILD_TESTING=OFF failed:"
  cat "$scratch/ctest.log" >&2
elif ninja -C "$scratch/ctest" -t targets all | grep -q '^unit_tests'; then
  fail "the unit tests are still a target with -DBUILD_TESTING=OFF"
else
  echo "ok   -DBUILD_TESTING=OFF configures without GoogleTest"
fi

build=$scratch/build
prefix=$scratch/prefix
if ! cmake -S "$root" -B "$build" -G Ninja "${hidden[@]}" -DSNAGWELL_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$scratch/configure.log" 2>&1; then
  fail "configuring with -DSNAGWELL_TESTS=OFF failed:"
  cat "$scratch/configure.log" >&2
  exit 1
fi
if ninja -C "$build" -t targets all | grep -q '^unit_tests'; then
  fail "the unit tests are still a target with -DSNAGWELL_TESTS=OFF"
fi
if ! cmake --build "$build" -j "$(nproc)" >"$scratch/build.log" 2>&1; then
  fail "building without GoogleTest failed:"
  tail -30 "$scratch/build.log" >&2
  exit 1
fi
if ! cmake --install "$build" >"$scratch/install.log" 2>&1; then
  fail "cmake --install failed:"
  cat "$scratch/install.log" >&2
  exit 1
fi
installed=$(cd "$prefix" && find . -type f | sort)
if [ "$installed" != "./bin/snagwell-expand" ]; then
  fail "installed files differ from bin/snagwell-expand alone:"
  echo "$installed" >&2
else
  echo "ok   cmake --install puts bin/snagwell-expand under the prefix"
fi

cli=$prefix/bin/snagwell-expand
version=$(sed -n '/^\[package\]/,/^\[/s/^version *= *"\([^"]*\)".*/\1/p' "$root/Cargo.toml")
if [ "$("$cli" --version)" != "snagwell-expand $version" ]; then
  fail "installed --version prints '$("$cli" --version)', expected 'snagwell-expand $version'"
else
  echo "ok   installed --version: snagwell-expand $version"
fi
out=$(printf '#[derive(Debug, Error)]\n#[error("x")]\nstruct E;\n' | "$cli" --raw -)
status=$?
if [ "$status" -ne 0 ] || ! grep -qF 'impl :: core :: fmt :: Display for E' <<<"$out"; then
  fail "the installed binary did not expand a declaration (status $status):"
  echo "$out" >&2
else
  echo "ok   the installed binary expands a declaration"
fi
exit $failed
