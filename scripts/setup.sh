#!/usr/bin/env bash
# Installs what building and testing snagwell needs and the machine lacks; does nothing when all
# of it is there. Quiet unless something has to be installed or goes wrong.
set -euo pipefail

[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

# The C++ toolchain and test libraries, ccache (the build script's cache test), and the crates
# cargo builds from offline (see .cargo/config.toml): trybuild, and cc, which the derive's build
# script needs on Windows hosts only and Cargo.lock lists on every host.
packages=(
  cmake ninja-build g++ clang
  libgtest-dev libgmock-dev libbenchmark-dev valgrind ccache
  librust-trybuild-dev librust-cc-dev
)
# Without a Rust toolchain on the machine, Debian's compiler and cargo serve.
if ! command -v cargo >/dev/null 2>&1; then
  packages+=(rustc cargo)
fi

# The crate packages the build may bring onto the machine: what it names above and what those
# depend on. Any other crate package in the simulated install refuses the whole install.
allowed_crates="$(dirname "$0")/allowed-crates.txt"

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  export DEBIAN_FRONTEND=noninteractive
  if ! "${SUDO[@]}" apt-get update -qq >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get update failed" >&2
    exit 1
  fi
  # Simulate first, and refuse the whole install if it would pull in a forbidden package.
  if ! "${SUDO[@]}" apt-get install -s --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get cannot install ${missing[*]}" >&2
    exit 1
  fi
  refused=$(bash "$(dirname "$0")/crate-check.sh" "$allowed_crates" <"$log")
  if [ -n "$refused" ]; then
    echo "setup: refusing to install, it would bring in: $refused" >&2
    exit 1
  fi
  if ! "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get install failed" >&2
    exit 1
  fi
fi

if ! command -v cargo >/dev/null 2>&1; then
  echo "setup: no cargo after installing Debian's rustc and cargo" >&2
  exit 1
fi
