#!/usr/bin/env bash
# Refreshes the seed corpora: copies the behaviour and ui cases of runtime/tests into the source
# corpus, and writes the wire encoding of every source seed into the wire corpus.
#   fuzz/make_corpus.sh BUILD_DIR    (a build directory holding libsnagwell_core.a)
# Or writes the source target's seeds from runtime/tests: one file per declaration that derives
# `Error`, so that each seed is one small item rather than a whole test file.
#   fuzz/make_corpus.sh --items OUT_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = "--items" ]; then
  out="${2:?usage: fuzz/make_corpus.sh --items OUT_DIR}"
  python3 - "$root/runtime/tests" "$out" <<'PY'
import os, re, sys

def lex(text):
    """Rough tokens of Rust text, enough to find items: (kind, start, end) with the kinds open,
    close, word (identifiers and lifetimes), lit and punct. Comments are skipped."""
    tokens, i, n = [], 0, len(text)

    def word_end(j):
        while j < n and (text[j].isalnum() or text[j] == '_'):
            j += 1
        return j

    def quoted_end(j, quote):  # j is just past the opening quote
        while j < n and text[j] != quote:
            j += 2 if text[j] == '\\' else 1
        return j + 1

    while i < n:
        c = text[i]
        kind, end = None, i + 1
        if c.isspace():
            pass
        elif text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end == -1 else end
        elif text.startswith('/*', i):
            depth, end = 1, i + 2
            while end < n and depth:
                if text.startswith('/*', end):
                    depth, end = depth + 1, end + 2
                elif text.startswith('*/', end):
                    depth, end = depth - 1, end + 2
                else:
                    end += 1
        elif c.isalpha() or c == '_':
            kind, end = 'word', word_end(i)
            prefix = text[i:end]
            raw = re.match(r'(#*)"', text[end:end + 256]) if prefix in ('r', 'br', 'cr') else None
            if raw:  # a raw string ends at the quote followed by as many `#` as it opened with
                close = '"' + raw.group(1)
                k = text.find(close, end + len(raw.group(0)))
                kind, end = 'lit', n if k == -1 else k + len(close)
            elif prefix in ('b', 'c') and end < n and text[end] in '"\'':
                kind, end = 'lit', quoted_end(end + 1, text[end])
            elif prefix == 'r' and text.startswith('#', end) and end + 1 < n and \
                    (text[end + 1].isalpha() or text[end + 1] == '_'):
                end = word_end(end + 1)
        elif c.isdigit():
            kind, end = 'lit', word_end(i)
            if end + 1 < n and text[end] == '.' and text[end + 1].isdigit():
                end = word_end(end + 1)
        elif c == '"':
            kind, end = 'lit', quoted_end(i + 1, '"')
        elif c == "'":
            if i + 1 < n and text[i + 1] == '\\':
                kind, end = 'lit', quoted_end(i + 1, "'")
            elif i + 2 < n and text[i + 2] == "'":
                kind, end = 'lit', i + 3
            else:  # a lifetime or label
                kind, end = 'word', word_end(i + 1)
        elif c in '([{':
            kind = 'open'
        elif c in ')]}':
            kind = 'close'
        else:
            kind = 'punct'
        if kind:
            tokens.append((kind, i, end))
        i = end
    return tokens

def declarations(text):
    """(line, text) of every struct, enum or union whose attributes derive `Error`, from its
    first attribute to the end of its body, at any depth (modules, function bodies, macros)."""
    tokens = lex(text)
    closing, open_at = {}, []
    for k, (kind, _, _) in enumerate(tokens):
        if kind == 'open':
            open_at.append(k)
        elif kind == 'close' and open_at:
            closing[open_at.pop()] = k
    last = len(tokens) - 1

    def char(k):
        return text[tokens[k][1]] if k < len(tokens) else ''

    def word(k):
        return text[tokens[k][1]:tokens[k][2]] if k < len(tokens) and tokens[k][0] == 'word' else None

    def attribute(k):  # `#` and a bracket group
        return tokens[k][0] == 'punct' and char(k) == '#' and char(k + 1) == '[' and k + 1 in closing

    k = 0
    while k < len(tokens):
        if not attribute(k):
            k += 1
            continue
        first, derives = k, False
        while k < len(tokens) and attribute(k):
            attr = text[tokens[k + 1][1]:tokens[closing[k + 1]][2]]
            if re.match(r'\[\s*derive\s*\(', attr) and re.search(r'\bError\b', attr):
                derives = True
            k = closing[k + 1] + 1
        if not derives:
            continue
        j = k
        if word(j) == 'pub':
            j += 1
            if char(j) == '(' and j in closing:
                j = closing[j] + 1
        if word(j) not in ('struct', 'enum', 'union'):
            continue
        # The body is the first brace group outside angle brackets, or a `;` there ends it.
        angle, end, j = 0, None, j + 2
        while j < len(tokens) and end is None:
            kind, at, _ = tokens[j]
            if kind == 'open' and char(j) == '{' and angle == 0:
                end = closing.get(j, last)
            elif kind == 'open':
                j = closing.get(j, last)
            elif kind == 'punct' and char(j) == '<':
                angle += 1
            elif kind == 'punct' and char(j) == '>' and text[at - 1] != '-':
                angle = max(angle - 1, 0)
            elif kind == 'punct' and char(j) == ';' and angle == 0:
                end = j
            j += 1
        end = last if end is None else end
        yield text.count('\n', 0, tokens[first][1]) + 1, text[tokens[first][1]:tokens[end][2]]
        k = end + 1

tests, out = sys.argv[1:3]
os.makedirs(out, exist_ok=True)
count = 0
for directory, _, files in sorted(os.walk(tests)):
    for name in sorted(f for f in files if f.endswith('.rs')):
        path = os.path.join(directory, name)
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        stem = os.path.relpath(path, tests)[:-3].replace(os.sep, '_')
        for line, item in declarations(text):
            with open(os.path.join(out, f'{stem}_{line}.rs'), 'w', encoding='utf-8') as f:
                f.write(item + '\n')
            count += 1
if count == 0:
    sys.exit(f'make_corpus.sh: no declaration deriving Error found under {tests}')
print(f'item seeds: {count} in {out}')
PY
  exit 0
fi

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
