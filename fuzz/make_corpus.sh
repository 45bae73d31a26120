#!/usr/bin/env bash
# Refreshes the seed corpora: copies the behaviour and ui cases of runtime/tests into the source
# corpus, and writes the wire encoding of every source seed into the wire corpus.
#   fuzz/make_corpus.sh BUILD_DIR    (a build directory holding libsnagwell_core.a)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: fuzz/make_corpus.sh BUILD_DIR}"
src="$root/fuzz/corpus/fuzz_derive_source"
wire="$root/fuzz/corpus/fuzz_derive_wire"
mkdir -p "$src" "$wire"

# Behaviour and ui cases: small files only, so the committed corpus stays small.
if [ -d "$root/runtime/tests" ]; then
  while IFS= read -r -d '' f; do
    [ "$(stat -c %s "$f")" -le 8192 ] || continue
    grep -q 'derive' "$f" || continue
    rel="${f#"$root"/runtime/tests/}"
    cp "$f" "$src/rt_${rel//\//_}"
  done < <(find "$root/runtime/tests" -name '*.rs' -print0)
fi

tool="$(mktemp -d)/wire_seeds"
"${CXX:-c++}" -std=c++20 -O1 -I"$root" "$root/fuzz/tools/wire_seeds.cpp" \
  "$build/libsnagwell_core.a" -o "$tool"
rm -f "$wire"/*.bin
"$tool" "$wire" "$src"/*.rs
echo "source seeds: $(ls "$src" | wc -l), wire seeds: $(ls "$wire" | wc -l)"
