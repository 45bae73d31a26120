#!/usr/bin/env bash
# The platform matrix: builds and checks snagwell with each toolchain Debian offers here.
#   - a user crate (depending on runtime/ by path, in a scratch directory with its own target
#     directory) built with CXX set to each of g++-11, g++-12, clang++-13 to 16, and clang++-14
#     with libc++; it runs a check of Display and source, and the core's objects must name the
#     compiler of the row;
#   - the C++ unit tests cross-built with MinGW-w64 and run under wine;
#   - the unit tests cross-built for s390x (big-endian) and aarch64 and run under qemu-user, the
#     expander's tests starting the expander through the same emulator;
#   - the user crate built with Debian's rustc 1.63 for x86_64-pc-windows-gnu and run under wine;
#   - the build script's MSVC branch, as far as Linux can exercise it.
# Installs what it needs with apt-get (nothing when all is there). Each row prints pass or fail,
# or says plainly that it could not run; any fail or row that could not run fails the script.
#
# usage: scripts/portability.sh [ROW...]   (rows: gcc clang mingw s390x aarch64 rustc-windows msvc;
#                                           the default is all of them)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"

# PORTABILITY_KEEP=1 keeps the scratch directory (builds and logs) for a look afterwards.
scratch=$(mktemp -d)
if [ "${PORTABILITY_KEEP:-0}" = 1 ]; then
  echo "portability: builds and logs in $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi
start=$SECONDS
jobs=$(nproc)

rows=()
results=()
failed=0

record() {  # record NAME RESULT [DETAIL]
  rows+=("$1")
  results+=("$2")
  case $2 in
  pass) printf 'pass      %s\n' "$1" ;;
  *)
    failed=1
    printf '%-9s %s%s\n' "$2" "$1" "${3:+: $3}"
    ;;
  esac
}

# The packages each row needs, installed together up front.
packages=(
  g++-11 g++-12 clang-13 clang-14 clang-15 clang-16 libc++-dev libc++abi-dev
  g++-mingw-w64-x86-64-posix wine wine64
  qemu-user g++-s390x-linux-gnu g++-aarch64-linux-gnu
  rustc cargo libstd-rust-dev-windows
)
installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

# What `rustc` the test command finds, before anything is installed: installing Debian's rustc
# must leave it so.
default_rustc=$(rustc --version 2>/dev/null)

install_packages() {
  local missing=() p log
  for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  log=$scratch/apt.log
  echo "portability: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >"$log" 2>&1 || true
  # As scripts/setup.sh does: nothing is installed when the set would bring in a crate package
  # outside scripts/allowed-crates.txt.
  local refused
  "${sudo[@]}" apt-get install -s --no-install-recommends "${missing[@]}" \
    >"$scratch/apt-sim.log" 2>&1
  refused=$(bash scripts/crate-check.sh scripts/allowed-crates.txt <"$scratch/apt-sim.log")
  if [ -n "$refused" ]; then
    echo "portability: refusing to install, it would bring in: $refused" >&2
    return 0
  fi
  # One by one, so that a package the archive lacks costs only its own row.
  for p in "${missing[@]}"; do
    if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
      "$p" >>"$log" 2>&1; then
      echo "portability: could not install $p" >&2
    fi
  done
}

# A user's crate: derives an error type and checks what it displays and its source.
write_user_crate() {  # write_user_crate DIR
  mkdir -p "$1/src" "$1/.cargo"
  cp "$root/.cargo/config.toml" "$1/.cargo/config.toml"
  cat >"$1/Cargo.toml" <<EOF
[package]
name = "user-crate"
version = "0.1.0"
edition = "2021"

[dependencies]
snagwell = { path = "$root/runtime" }

[workspace]
EOF
  cat >"$1/src/main.rs" <<'EOF'
use snagwell::Error;
use std::error::Error as _;

#[derive(Debug, Error)]
pub enum LoadError {
    #[error("cannot read {path}: {cause}")]
    Read { path: String, #[source] cause: std::io::Error },
    #[error(transparent)]
    Format(#[from] std::fmt::Error),
}

#[derive(Debug, Error)]
#[error("config {0:?} at line {line}", line = self.1)]
pub struct Parse<T: std::fmt::Debug>(T, u32);

fn main() {
    let e = LoadError::Read {
        path: "a.toml".into(),
        cause: std::io::Error::new(std::io::ErrorKind::NotFound, "not found"),
    };
    assert_eq!(e.to_string(), "cannot read a.toml: not found");
    assert_eq!(e.source().unwrap().to_string(), "not found");
    let e = LoadError::from(std::fmt::Error);
    assert_eq!(e.to_string(), std::fmt::Error.to_string());
    assert!(e.source().is_none());
    let e = Parse("x", 3);
    assert_eq!(e.to_string(), "config \"x\" at line 3");
    println!("user crate: ok");
}
EOF
}

# The compiler named in the core's objects: each compiler records itself in `.comment`.
core_compiler() {  # core_compiler TARGET_DIR
  local lib
  lib=$(find "$1" -name libsnagwell_core.a -path '*snagwell-derive-*' | head -1)
  [ -n "$lib" ] && readelf -p .comment "$lib" 2>/dev/null |
    grep -Eo '(GCC: \([^)]*\) [0-9.]+|clang version [0-9.]+)' | sort -u | tr '\n' ' '
}

# The C++ standard library the proc macro links: what its shared object needs.
proc_macro_stdlib() {  # proc_macro_stdlib TARGET_DIR
  local so
  so=$(find "$1/debug/deps" -name 'libsnagwell_derive-*.so' | head -1)
  [ -n "$so" ] && readelf -d "$so" | grep -Eo 'lib(std)?c\+\+\.so[.0-9]*' | sort -u | tr '\n' ' '
}

# A row of the user crate built with one C++ compiler:
#   NAME COMPILER EXPECTED_COMMENT EXPECTED_STDLIB [ENV...]
compiler_row() {
  local name=$1 cxx=$2 expected=$3 stdlib=$4
  shift 4
  if ! command -v "$cxx" >/dev/null 2>&1; then
    record "$name" "not run" "$cxx is not installed and apt-get could not install it"
    return
  fi
  local dir log out
  dir=$scratch/crate-$cxx${1:+-${1//[^a-zA-Z0-9+]/_}}
  log=$dir.log
  write_user_crate "$dir"
  if ! out=$(cd "$dir" && env CXX="$cxx" "$@" cargo run -q --target-dir "$dir/target" 2>"$log"); then
    record "$name" fail "cargo run failed; last lines of its output:"
    tail -15 "$log" | sed 's/^/    /'
    return
  fi
  local comment linked
  comment=$(core_compiler "$dir/target")
  linked=$(proc_macro_stdlib "$dir/target")
  if [ "$out" != "user crate: ok" ]; then
    record "$name" fail "the user crate printed '$out'"
  elif [[ $comment != *"$expected"* ]]; then
    record "$name" fail "the core was compiled by '$comment', not $expected"
  elif [ "$linked" != "$stdlib " ]; then
    record "$name" fail "the proc macro links '$linked', not $stdlib"
  else
    record "$name" pass
  fi
}

# The unit tests of a cross build, run by ctest under its emulator: NAME TOOLCHAIN_FILE. The
# build type is the default one, that of the native unit tests.
cross_row() {
  local name=$1 toolchain=$2 build=$scratch/build-${2%.cmake}
  local log=$build.log
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DSNAGWELL_GTEST_SOURCE=/usr/src/googletest -DSNAGWELL_BENCH=OFF >"$log" 2>&1; then
    record "$name" fail "configuring failed:"
    tail -15 "$log" | sed 's/^/    /'
    return
  fi
  if ! ninja -C "$build" >>"$log" 2>&1; then
    record "$name" fail "building failed:"
    grep -E 'error|FAILED' "$log" | head -15 | sed 's/^/    /'
    return
  fi
  if grep -q 'warning:' "$log"; then
    record "$name" fail "the build has warnings:"
    grep 'warning:' "$log" | head -10 | sed 's/^/    /'
    return
  fi
  local total
  total=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
  if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure >>"$log" 2>&1; then
    record "$name" fail "tests failed:"
    grep -E '\*\*\*Failed|Not Run|Timeout' "$log" | head -15 | sed 's/^/    /'
    return
  fi
  if [ "${total:-0}" -lt 300 ]; then
    record "$name" fail "only ${total:-0} tests were found"
    return
  fi
  local skipped
  skipped=$(grep -c '\*\*\*Skipped' "$log")
  echo "          $name: $total tests, $skipped of them skipped, the others passed"
  record "$name" pass
}

gcc_rows() {
  compiler_row "user crate, g++-11" g++-11 "GCC: (Debian 11" libstdc++.so.6
  compiler_row "user crate, g++-12" g++-12 "GCC: (Debian 12" libstdc++.so.6
}

clang_rows() {
  local v
  for v in 13 14 15 16; do
    compiler_row "user crate, clang++-$v" "clang++-$v" "clang version $v." libstdc++.so.6
  done
  compiler_row "user crate, clang++-14, libc++" clang++-14 "clang version 14." libc++.so.1 \
    CXXFLAGS=-stdlib=libc++ CXXSTDLIB=c++
}

wine_env() {
  export WINEDEBUG=-all WINEPREFIX="$HOME/.cache/snagwell-wine" WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
}

mingw_row() {
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
    record "unit tests, MinGW-w64 under wine" "not run" "MinGW-w64 or wine is not installed"
    return
  fi
  wine_env
  cross_row "unit tests, MinGW-w64 under wine" mingw-w64.cmake
}

qemu_row() {  # qemu_row ARCH
  if ! command -v "$1-linux-gnu-g++" >/dev/null || ! command -v "qemu-$1" >/dev/null; then
    record "unit tests, $1 under qemu" "not run" "$1-linux-gnu-g++ or qemu-$1 is not installed"
    return
  fi
  cross_row "unit tests, $1 under qemu" "$1-linux-gnu.cmake"
}

# Debian's rustc 1.63 and its Windows standard library, called by their full paths so that the
# default toolchain stays rustup's; the proc macro is built for the host, with the host's g++.
rustc_windows_row() {
  local name="user crate, rustc 1.63, x86_64-pc-windows-gnu under wine"
  if [ ! -x /usr/bin/rustc ] || [ ! -x /usr/bin/cargo ] ||
    [ ! -d /usr/lib/rustlib/x86_64-pc-windows-gnu ] || ! command -v wine >/dev/null; then
    record "$name" "not run" "Debian's rustc, cargo, libstd-rust-dev-windows or wine is missing"
    return
  fi
  wine_env
  local dir=$scratch/rustc-windows log=$scratch/rustc-windows.log exe out
  write_user_crate "$dir"
  if ! (cd "$dir" && RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc \
    /usr/bin/cargo build -q --target x86_64-pc-windows-gnu --target-dir "$dir/target") >"$log" 2>&1; then
    record "$name" fail "the build failed:"
    tail -15 "$log" | sed 's/^/    /'
    return
  fi
  exe=$dir/target/x86_64-pc-windows-gnu/debug/user-crate.exe
  if ! out=$(wine "$exe" 2>>"$log" | tr -d '\r'); then
    record "$name" fail "the program failed under wine:"
    tail -15 "$log" | sed 's/^/    /'
  elif [ "$out" != "user crate: ok" ]; then
    record "$name" fail "the program printed '$out'"
  else
    record "$name" pass
  fi
}

msvc_row() {
  local name="build script, MSVC branch" log=$scratch/msvc.log
  if bash test/build_script_test.sh msvc >"$log" 2>&1; then
    record "$name" pass
  else
    record "$name" fail "test/build_script_test.sh msvc:"
    tail -15 "$log" | sed 's/^/    /'
  fi
}

selected=("$@")
[ "${#selected[@]}" -eq 0 ] && selected=(gcc clang mingw s390x aarch64 rustc-windows msvc)
for row in "${selected[@]}"; do
  case $row in
  gcc | clang | mingw | s390x | aarch64 | rustc-windows | msvc) ;;
  *)
    echo "portability: unknown row '$row'" \
      "(rows: gcc clang mingw s390x aarch64 rustc-windows msvc)" >&2
    exit 2
    ;;
  esac
done

install_packages
for row in "${selected[@]}"; do
  case $row in
  gcc) gcc_rows ;;
  clang) clang_rows ;;
  mingw) mingw_row ;;
  s390x | aarch64) qemu_row "$row" ;;
  rustc-windows) rustc_windows_row ;;
  msvc) msvc_row ;;
  esac
done

if [ "$(rustc --version 2>/dev/null)" = "$default_rustc" ]; then
  record "default rustc unchanged ($default_rustc)" pass
else
  record "default rustc unchanged" fail "was '$default_rustc', now '$(rustc --version 2>&1)'"
fi

echo
passed=0
for r in "${results[@]}"; do [ "$r" = pass ] && passed=$((passed + 1)); done
echo "portability: ${#rows[@]} rows, $passed passed, $((${#rows[@]} - passed)) not passed," \
  "$((SECONDS - start))s"
exit $failed
