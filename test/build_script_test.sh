#!/usr/bin/env bash
# Builds a small crate that uses the derive, in one scratch target directory, under the compiler
# settings a user can meet, and checks what the derive's build script makes of each:
#   1. CXXFLAGS=-flto: the flag is left out with a warning, and the derive loads and runs;
#   2. the same settings again: the build script does not rerun;
#   3. a CXX_<target> added over CXX: the build script reruns with it;
#   4. a CXX that names no program: one message naming CXX;
#   5. a compiler without C++20 (through HOST_CXX): one message naming HOST_CXX, and none of the
#      compiler's errors on the core's sources.
# Then the runtime crate's build script, run against fake compilers of several releases, emits
# `cargo:rustc-check-cfg` only for those whose cargo takes it.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"
target=$(rustc -vV | sed -n 's/^host: //p')

failed=0
fail() {
  echo "FAIL $*" >&2
  failed=1
}

mkdir -p "$scratch/user/src" "$scratch/user/.cargo"
cp "$root/.cargo/config.toml" "$scratch/user/.cargo/"
cat >"$scratch/user/Cargo.toml" <<EOF
[package]
name = "build-script-user"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
snagwell = { path = "$root/runtime" }

[workspace]
EOF
cat >"$scratch/user/src/main.rs" <<'EOF'
use snagwell::Error;

#[derive(Debug, Error)]
#[error("cannot read {path}")]
struct ReadFailed {
    path: String,
}

fn main() {
    println!("{}", ReadFailed { path: "a.toml".to_string() });
}
EOF

# Compilers that record their arguments, one line a call, and compile with the system's c++.
for name in a b; do
  printf '#!/bin/sh\necho "$@" >>"%s"\nexec c++ "$@"\n' "$scratch/cxx-$name.log" >"$scratch/cxx-$name"
done
# One whose last word turns C++20 off again.
printf '#!/bin/sh\nexec c++ "$@" -std=c++17\n' >"$scratch/cxx17"
chmod +x "$scratch/cxx-a" "$scratch/cxx-b" "$scratch/cxx17"
calls() { [ -f "$scratch/cxx-$1.log" ] && wc -l <"$scratch/cxx-$1.log" || echo 0; }

# run VAR=VALUE...: `cargo run` of the crate with only these of the compiler variables set;
# sets $out (cargo's and the program's output) and $status.
run() {
  local clear=() base
  for base in CXX CXXFLAGS CXXSTDLIB AR; do
    clear+=(-u "$base" -u "HOST_$base" -u "TARGET_$base" -u "${base}_$target"
      -u "${base}_${target//-/_}")
  done
  out=$(cd "$scratch/user" &&
    env "${clear[@]}" "$@" CARGO_TARGET_DIR="$scratch/target" cargo run -j 4 2>&1)
  status=$?
}

# expect WHAT STATUS TEXT...: the last run ended with STATUS (0 or "fail") and printed each TEXT.
expect() {
  local what=$1 want=$2 text
  shift 2
  if [ "$want" = 0 ] && [ "$status" -ne 0 ]; then
    fail "$what: the build failed:"$'\n'"$out"
    return
  fi
  if [ "$want" = fail ] && [ "$status" -eq 0 ]; then
    fail "$what: the build succeeded"
    return
  fi
  for text in "$@"; do
    grep -qF -- "$text" <<<"$out" || fail "$what: the output lacks [$text]:"$'\n'"$out"
  done
  if grep -q "panicked" <<<"$out"; then fail "$what: the build script panicked:"$'\n'"$out"; fi
}

run CXXFLAGS=-flto CXX="$scratch/cxx-a"
expect "CXXFLAGS=-flto" 0 "cannot read a.toml" \
  "-flto (from CXXFLAGS) is left out of the derive's C++ compile"
[ "$(calls a)" -gt 0 ] || fail "CXXFLAGS=-flto: the build did not use CXX"
if grep -q -- "-flto" "$scratch/cxx-a.log" 2>/dev/null; then
  fail "CXXFLAGS=-flto: the flag reached the compiler"
fi

before=$(calls a)
run CXXFLAGS=-flto CXX="$scratch/cxx-a"
expect "unchanged settings" 0 "cannot read a.toml"
[ "$(calls a)" = "$before" ] || fail "unchanged settings: the build script ran again"

run CXXFLAGS=-flto CXX="$scratch/cxx-a" "CXX_$target=$scratch/cxx-b"
expect "CXX_$target added" 0 "cannot read a.toml"
[ "$(calls b)" -gt 0 ] || fail "CXX_$target added: the build script did not rerun with it"
[ "$(calls a)" = "$before" ] || fail "CXX_$target added: CXX was used instead"

run CXX=/nonexistent/c++
expect "nonexistent CXX" fail \
  "error: cannot find the C++ compiler \`/nonexistent/c++\` (from CXX): set CXX"

run HOST_CXX="$scratch/cxx17"
expect "compiler without C++20" fail \
  "cannot compile a small C++20 test" "(from HOST_CXX)" "Set CXX (or HOST_CXX, CXX_$target)"
if grep -qE "$root/(src|platform)/[a-z_]+\.[ch]pp:[0-9]" <<<"$out"; then
  fail "compiler without C++20: the compiler's errors on the core's sources are shown:"$'\n'"$out"
fi

# The runtime's build script, against compilers that only answer `-vV`.
if rustc --edition 2021 -o "$scratch/runtime-build" "$root/runtime/build.rs" 2>"$scratch/rustc.log"; then
  mkdir -p "$scratch/runtime-out"
  while read -r release expected; do
    fake=$scratch/rustc-$release
    printf '#!/bin/sh\n[ "$1" = -vV ] || exit 1\nprintf "rustc %s\\nbinary: rustc\\nrelease: %s\\n"\n' \
      "$release" "$release" >"$fake"
    chmod +x "$fake"
    got=no
    if RUSTC=$fake OUT_DIR=$scratch/runtime-out TARGET=$target HOST=$target \
      "$scratch/runtime-build" | grep -q '^cargo:rustc-check-cfg='; then
      got=yes
    fi
    [ "$got" = "$expected" ] ||
      fail "runtime build script, rustc $release: check-cfg emitted: $got, expected: $expected"
  done <<'EOF'
1.63.0 no
1.79.0 no
1.80.0 yes
1.97.0-nightly yes
unknown no
EOF
else
  fail "runtime/build.rs does not compile:"$'\n'"$(cat "$scratch/rustc.log")"
fi

[ $failed = 0 ] && echo "build script: all cases pass"
exit $failed
