#!/usr/bin/env bash
# Checks the build scripts under the settings a user can meet. Most groups build a small crate
# that uses the derive, in one scratch target directory:
#   flags     CXXFLAGS=-flto is left out with a warning and the derive loads and runs; the same
#             settings again do not rerun the script; a CXX_<target> added over CXX reruns it
#             with that compiler; a CXX that names no program gets one message naming CXX.
#   probes    when a unit fails, the message names the cause: a compiler without C++20 (through
#             HOST_CXX), one that cannot find its headers, a flag of CXXFLAGS_<target> (named,
#             with the compiler's first lines), or else the unit's own failure.
#   wrapper   RUSTC_WRAPPER (or cargo's build.rustc-wrapper) naming sccache wraps the C++
#             compile, unless CXX starts with a wrapper.
#   cache     with ccache, a second target directory at another job count of the same tier of
#             the unit grouping (-j2 and -j3, -j4 and -j8) hits for every unit.
#   jobserver with one token the units compile one at a time (cargo -j1, and a jobserver FIFO
#             made here), with two they overlap, and every token taken is given back.
#   msvc      for an MSVC target the script runs Visual Studio's tools from a vcvars environment
#             (fake cl.exe and lib.exe), and says what to install when it finds none.
#   runtime   the runtime crate's build script emits `cargo:rustc-check-cfg` only for the
#             compiler releases whose cargo takes it.
# Usage: build_script_test.sh [GROUP...]  (all groups when none is named)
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
    env "${clear[@]}" "$@" CARGO_TARGET_DIR="${target_dir:-$scratch/target}" \
      cargo run -j "${jobs:-4}" 2>&1)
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

# lacks WHAT TEXT...: the last run printed none of the TEXTs.
lacks() {
  local what=$1 text
  shift
  for text in "$@"; do
    if grep -qF -- "$text" <<<"$out"; then fail "$what: the output has [$text]:"$'\n'"$out"; fi
  done
}

# script FILE BODY: an executable shell script.
script() {
  printf '#!/bin/sh\n%s\n' "$2" >"$1"
  chmod +x "$1"
}


group_flags() {
  run CXXFLAGS=-flto CXX="$scratch/cxx-a"
  expect "CXXFLAGS=-flto" 0 "cannot read a.toml" \
    "-flto (from CXXFLAGS) is left out of the derive's C++ compile"
  [ "$(calls a)" -gt 0 ] || fail "CXXFLAGS=-flto: the build did not use CXX"
  if grep -q -- "-flto" "$scratch/cxx-a.log" 2>/dev/null; then
    fail "CXXFLAGS=-flto: the flag reached the compiler"
  fi

  local before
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
}

group_probes() {
  local underscored="CXXFLAGS_${target//-/_}"
  run HOST_CXX="$scratch/cxx17"
  expect "compiler without C++20" fail \
    "cannot compile a small C++20 test" "(from HOST_CXX)" "Set CXX (or HOST_CXX, CXX_$target)"
  if grep -qE "$root/(src|platform)/[a-z_]+\.[ch]pp:[0-9]" <<<"$out"; then
    fail "compiler without C++20: the compiler's errors on the core's sources are shown:"$'\n'"$out"
  fi

  # One that cannot find the C++ standard library's headers, though it has C++20.
  script "$scratch/cxx-noheaders" 'exec c++ -nostdinc++ "$@"'
  run CXX="$scratch/cxx-noheaders"
  expect "compiler without its headers" fail \
    "cannot compile a small C++ file that includes <string>" "(from CXX)" "installed"
  lacks "compiler without its headers" "C++20 test"

  run "$underscored=-fno-such-flag-anywhere"
  expect "bad $underscored" fail \
    "with the flags of $underscored (\`-fno-such-flag-anywhere\`), and can without them" \
    "error: unrecognized command-line option" "Correct or unset $underscored."
  lacks "bad $underscored" "Set CXX"

  # The tests pass, so the unit's own failure is the message.
  script "$scratch/cxx-unit1" 'case "$*" in *snagwell_unit1.cpp*) echo "injected: unit 1 fails" >&2; exit 1;; esac
exec c++ "$@"'
  run CXX="$scratch/cxx-unit1"
  expect "a failing unit" fail "injected: unit 1 fails" "failed on" "snagwell_unit1.cpp" \
    "its messages are above"
  lacks "a failing unit" "C++20 test" "small C++ file"
}

group_wrapper() {
  # Wrappers that log their calls and run the command they are given.
  local name
  for name in sccache ccache; do
    script "$scratch/$name" "echo \"\$*\" >>'$scratch/$name.log'
exec \"\$@\""
  done
  target_dir="$scratch/wrapped" run RUSTC_WRAPPER="$scratch/sccache"
  expect "RUSTC_WRAPPER=sccache" 0 "cannot read a.toml"
  grep -q -- "-c snagwell_unit0.cpp" "$scratch/sccache.log" 2>/dev/null ||
    fail "RUSTC_WRAPPER=sccache: the C++ compile did not go through it"

  # Cargo hands its configured wrapper to the build script as RUSTC_WRAPPER.
  : >"$scratch/sccache.log"
  target_dir="$scratch/wrapped-config" run CARGO_BUILD_RUSTC_WRAPPER="$scratch/sccache"
  expect "CARGO_BUILD_RUSTC_WRAPPER=sccache" 0 "cannot read a.toml"
  grep -q -- "-c snagwell_unit0.cpp" "$scratch/sccache.log" 2>/dev/null ||
    fail "CARGO_BUILD_RUSTC_WRAPPER=sccache: the C++ compile did not go through it"

  : >"$scratch/sccache.log"
  target_dir="$scratch/wrapped" run RUSTC_WRAPPER="$scratch/sccache" CXX="$scratch/ccache c++"
  expect "CXX with a wrapper" 0 "cannot read a.toml"
  grep -q -- "-c snagwell_unit0.cpp" "$scratch/ccache.log" 2>/dev/null ||
    fail "CXX with a wrapper: the C++ compile did not go through CXX's wrapper"
  if grep -q -- "snagwell_unit" "$scratch/sccache.log"; then
    fail "CXX with a wrapper: RUSTC_WRAPPER wrapped the C++ compile too"
  fi

  # A compiler named by a relative path behind a wrapper is meant from where cargo runs the
  # build script, not from OUT_DIR, where the units compile.
  local relative before
  relative=$(realpath --relative-to="$root" "$scratch/cxx-a")
  before=$(calls a)
  target_dir="$scratch/wrapped-relative" run CXX="$scratch/ccache $relative"
  expect "CXX with a wrapper and a relative compiler" 0 "cannot read a.toml"
  [ "$(calls a)" -gt "$before" ] ||
    fail "CXX with a wrapper and a relative compiler: the compile did not reach the compiler"
}

# ccache_count hits|misses: what ccache counted since it was last zeroed.
ccache_count() {
  ccache --print-stats | awk -v want="$1" '
    want == "hits" && ($1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit") { n += $2 }
    want == "misses" && $1 == "cache_miss" { n += $2 }
    END { print n + 0 }'
}

group_cache() {
  if ! command -v ccache >/dev/null; then
    fail "cache: ccache is not installed (scripts/setup.sh installs it)"
    return
  fi
  export CCACHE_DIR="$scratch/ccache-dir"
  # Each pair of job counts is of one tier of the unit grouping: few units, and many.
  local first second units
  for pair in "2 3" "4 8"; do
    read -r first second <<<"$pair"
    ccache -z >/dev/null
    target_dir="$scratch/cache-a$first" jobs=$first run CXX="ccache c++"
    expect "ccache, first target directory at -j$first" 0 "cannot read a.toml"
    units=$(ccache_count misses)
    [ "$units" -gt 0 ] || fail "ccache: the build at -j$first compiled nothing through it"
    ccache -z >/dev/null
    target_dir="$scratch/cache-b$second" jobs=$second run CXX="ccache c++"
    expect "ccache, second target directory at -j$second" 0 "cannot read a.toml"
    if [ "$(ccache_count hits)" != "$units" ] || [ "$(ccache_count misses)" != 0 ]; then
      fail "ccache: a second target directory at -j$second hit $(ccache_count hits) of the" \
        "$units units of -j$first"
    fi
  done
  unset CCACHE_DIR
}

# most_at_once LOG: the most compiles of a start/end log that ran at the same time.
most_at_once() {
  awk '$1 == "start" { n++; if (n > most) most = n } $1 == "end" { n-- } END { print most + 0 }' "$1"
}

# timed_compiler FILE LOG COMMAND: a compiler that logs when each unit's compile starts and
# ends, and runs COMMAND with its arguments.
timed_compiler() {
  script "$1" "case \"\$*\" in *snagwell_unit*) echo start >>'$2';; esac
$3 \"\$@\"
status=\$?
case \"\$*\" in *snagwell_unit*) echo end >>'$2';; esac
exit \$status"
}

compile_derive_build() {
  [ -x "$scratch/derive-build" ] && return 0
  rustc --edition 2021 -o "$scratch/derive-build" "$root/build.rs" 2>"$scratch/rustc.log" &&
    return 0
  fail "build.rs does not compile:"$'\n'"$(cat "$scratch/rustc.log")"
  return 1
}

# derive_build VAR=VALUE...: runs the derive's build script (compiled from build.rs here) on its
# own, as cargo would for the host with NUM_JOBS=8, with these variables; sets $out and $status.
derive_build() {
  local dir="$scratch/derive-out"
  rm -rf "$dir" && mkdir -p "$dir"
  out=$(env -u CXX -u CXXFLAGS -u AR -u CARGO_MAKEFLAGS -u MAKEFLAGS -u MFLAGS \
    -u VCINSTALLDIR -u VSINSTALLDIR -u VSCMD_ARG_TGT_ARCH -u RUSTC_WRAPPER \
    CARGO_MANIFEST_DIR="$root" OUT_DIR="$dir" TARGET="$target" HOST="$target" NUM_JOBS=8 \
    RUSTC=false "$@" "$scratch/derive-build" 2>&1)
  status=$?
}

group_jobserver() {
  local log="$scratch/units.log" jobs most
  timed_compiler "$scratch/cxx-timed" "$log" "c++"
  for jobs in 1 4; do
    : >"$log"
    target_dir="$scratch/jobs-$jobs" jobs=$jobs run CXX="$scratch/cxx-timed"
    expect "cargo -j$jobs" 0 "cannot read a.toml"
    most=$(most_at_once "$log")
    if [ "$jobs" = 1 ] && [ "$most" != 1 ]; then
      fail "cargo -j1: $most units compiled at once"
    fi
    if [ "$jobs" = 4 ] && [ "$most" -lt 2 ]; then
      fail "cargo -j4: the units compiled one at a time"
    fi
  done

  # A jobserver FIFO made here, held open on descriptor 3 so that it keeps its tokens between
  # runs; the compiler writes an empty object after a pause, so that compiles would overlap.
  compile_derive_build || return
  timed_compiler "$scratch/cxx-slow" "$log" 'sleep 0.3; for a do [ "$prev" = -o ] && : >"$a"; prev=$a; done; true'
  local fifo="$scratch/jobserver" tokens auth want left
  mkfifo "$fifo"
  exec 3<>"$fifo"
  while read -r tokens auth want; do
    : >"$log"
    if [ "$tokens" = 1 ]; then printf + >&3; fi
    derive_build CXX="$scratch/cxx-slow" CARGO_MAKEFLAGS="-j --jobserver-auth=$auth"
    [ "$status" = 0 ] || fail "jobserver $auth, $tokens token: the build script failed:"$'\n'"$out"
    most=$(most_at_once "$log")
    [ "$most" = "$want" ] ||
      fail "jobserver $auth, $tokens token: $most units at once, expected $want"
    left=$(timeout 1 dd bs=1 count=2 iflag=nonblock <&3 2>/dev/null | wc -c)
    [ "$left" = "$tokens" ] || fail "jobserver $auth, $tokens token: $left left in it afterwards"
  done <<EOF
0 fifo:$fifo 1
1 fifo:$fifo 2
0 3,3 1
1 3,3 2
EOF
  exec 3>&-
}

group_msvc() {
  compile_derive_build || return
  local bin="$scratch/vs-bin" log="$scratch/vs.log" msvc=x86_64-pc-windows-msvc
  mkdir -p "$bin"
  # A cl.exe and a lib.exe that log their arguments and write the file they are asked for.
  script "$bin/cl.exe" "echo cl \"\$*\" >>'$log'
for a do case \"\$a\" in /Fo*) : >\"\${a#/Fo}\";; esac; done"
  script "$bin/lib.exe" "echo lib \"\$*\" >>'$log'
for a do case \"\$a\" in -out:*) : >\"\${a#-out:}\";; esac; done"
  local vcvars=(VCINSTALLDIR='C:\VS\VC\' VSINSTALLDIR='C:\VS\' PATH="$bin:$PATH")
  : >"$log"
  derive_build TARGET=$msvc HOST=$msvc "${vcvars[@]}" VSCMD_ARG_TGT_ARCH=x64
  [ "$status" = 0 ] || fail "msvc, vcvars environment: the build script failed:"$'\n'"$out"
  grep -q "^cl -O2 -nologo -MD .*/std:c++20 /c snagwell_unit0.cpp /Fosnagwell_unit0.obj$" "$log" ||
    fail "msvc, vcvars environment: cl.exe did not compile the hot unit at /O2:"$'\n'"$(cat "$log")"
  grep -q "^cl -O1 .*/c snagwell_unit[0-9]*\.cpp" "$log" ||
    fail "msvc, vcvars environment: cl.exe did not compile a cold unit at /O1:"$'\n'"$(cat "$log")"
  grep -q "^lib -out:.*/snagwell_core.lib -nologo .*snagwell_unit1.obj" "$log" ||
    fail "msvc, vcvars environment: lib.exe did not archive the objects:"$'\n'"$(cat "$log")"
  grep -qx "cargo:rustc-link-lib=static=snagwell_core" <<<"$out" ||
    fail "msvc, vcvars environment: the library is not linked:"$'\n'"$out"
  lacks "msvc, vcvars environment" "rustc-link-lib=stdc++"

  local advice="install Visual Studio 2019 16.11 or later, or its Build Tools, with the \"Desktop development with C++\" workload"
  derive_build TARGET=$msvc HOST=$msvc PATH="$bin:$PATH"
  expect "msvc, no Visual Studio" fail "cannot find Visual Studio's C++ compiler \`cl.exe\`" \
    "$advice" "set CXX (or HOST_CXX, CXX_$msvc) to cl.exe or clang-cl"
  lacks "msvc, no Visual Studio" "GCC" "g++"

  derive_build TARGET=$msvc HOST=$msvc "${vcvars[@]}" VSCMD_ARG_TGT_ARCH=x86
  expect "msvc, vcvars for x86" fail "$advice" "set up for x86 (VSCMD_ARG_TGT_ARCH), not for $msvc"
}

# The runtime's build script, against compilers that only answer `-vV`.
group_runtime() {
  if ! rustc --edition 2021 -o "$scratch/runtime-build" "$root/runtime/build.rs" \
    2>"$scratch/rustc.log"; then
    fail "runtime/build.rs does not compile:"$'\n'"$(cat "$scratch/rustc.log")"
    return
  fi
  mkdir -p "$scratch/runtime-out"
  local release expected fake got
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
}

all_groups=(flags probes wrapper cache jobserver msvc runtime)
groups=("${all_groups[@]}")
[ $# -gt 0 ] && groups=("$@")
for group in "${groups[@]}"; do
  if ! declare -F "group_$group" >/dev/null; then
    echo "build_script_test.sh: no group $group; the groups are: ${all_groups[*]}" >&2
    exit 2
  fi
  "group_$group"
done

[ $failed = 0 ] && echo "build script: all cases pass (${groups[*]})"
exit $failed
