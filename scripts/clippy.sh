#!/usr/bin/env bash
# Runs clippy, pedantic lints included and every warning an error, over the runtime crate and its
# tests: the tests derive the error trait for every kind of type, so a lint that fires on
# generated code fails this check.
#
# `--no-deps` keeps the check to that crate; the derive crate's own Rust source is not what
# users' crates compile and is not checked here.
#
# The lints allowed below fire on hand-written test code only (each line names where); none of
# them is allowed for generated code's sake.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"

allowed=(
  # companion.rs compares trait-object addresses through `as` casts of raw pointers.
  -A clippy::ptr_as_ptr
  # companion.rs writes the lifetimes of hand-written impls out in full.
  -A clippy::elidable_lifetime_names
  # companion.rs declares a struct inside a test after statements.
  -A clippy::items_after_statements
  # dyn_error.rs formats with positional `{}` arguments.
  -A clippy::uninlined_format_args
)

cargo clippy -p snagwell --tests --no-deps -- -D warnings -D clippy::pedantic "${allowed[@]}"
