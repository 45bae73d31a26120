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

# The arguments of every `#[error(...)]` attribute: with a field layout byte in front for the
# shorthand target, and the arguments after the format string for the expression scanner.
python3 - "$src" "$root/fuzz/corpus/fuzz_shorthand" "$root/fuzz/corpus/fuzz_scan_expr" <<'PY'
import hashlib, os, sys
src, shorthand, scan = sys.argv[1:4]

def attribute_arguments(text):
    at = 0
    while (at := text.find('#[error(', at)) != -1:
        i = at + len('#[error(')
        depth, start, quote = 1, i, False
        while i < len(text) and depth:
            c = text[i]
            if quote:
                if c == '\\': i += 1
                elif c == '"': quote = False
            elif c == '"': quote = True
            elif c in '([{': depth += 1
            elif c in ')]}': depth -= 1
            i += 1
        yield text[start:i - 1]
        at = i

def write(directory, data):
    name = 'attr_' + hashlib.sha1(data).hexdigest()[:12]
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(data)

for name in sorted(os.listdir(src)):
    with open(os.path.join(src, name), encoding='utf-8', errors='replace') as f:
        text = f.read()
    for args in attribute_arguments(text):
        if not args.startswith('"'):
            continue
        write(shorthand, b'\x03' + args.encode())
        end = args.find('",')
        if end != -1 and args[end + 2:].strip():
            write(scan, args[end + 2:].strip().encode())
PY

tool="$(mktemp -d)/wire_seeds"
"${CXX:-c++}" -std=c++20 -O1 -I"$root" "$root/fuzz/tools/wire_seeds.cpp" \
  "$build/libsnagwell_core.a" -o "$tool"
rm -f "$wire"/*.bin
"$tool" "$wire" "$src"/*.rs
# The copied test files served as inputs for the other corpora; the source target reads them
# from runtime/tests itself (scripts/hardening.sh), so they are not kept twice in the tree.
rm -f "$src"/rt_*.rs
echo "source seeds: $(ls "$src" | wc -l), wire seeds: $(ls "$wire" | wc -l)"
