#!/usr/bin/env bash
# Builds and runs the demo: a small program whose error types carry the derive.
set -euo pipefail

cd "$(dirname "$0")/.."
[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"
bash scripts/setup.sh
cargo run -q -p snagwell --example demo
