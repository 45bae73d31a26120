#!/usr/bin/env python3
"""Workload generator: a crate of N error types in the mix real code has.

The same declarations are rendered in three flavours:
  ours   `#[derive(Debug, Error)]` from `snagwell`, helper attributes in place;
  syn    the same text, but `Error` comes from the syn-based baseline derive;
  floor  `#[derive(Debug)]` only, helper attributes removed; the caller appends the derive's
         output (from `snagwell-expand --raw`) so rustc checks the same impls with no macro run.

The mix, cycling over the type index:
  placeholder structs        #[error("failed {path} with {code}")]
  positional structs         #[error("bad value {0} (expected {1:?})")]
  structs with a source      #[source] io: std::io::Error
  enums of 5 to 20 variants  #[from] sources, unit, tuple and named variants, transparent ones
  transparent wrappers       #[error(transparent)] struct W(#[from] Inner)
  generic types              bounds inferred from placeholders, sources and transparent fields
  explicit arguments         #[error("...", .field, name = expr)]
  backtrace fields           only with backtrace=True: they generate `provide`, which needs nightly
                             and #![feature(error_generic_member_access)]

Generated types use each other only as `#[from]` sources; no code calls the impls, so the syn
baseline, which implements no `From`, compiles the same text.
"""

import argparse
import os
import sys

# Distinct standard error types an enum can convert from: one `From` impl per type and enum.
STD_SOURCES = [
    "std::io::Error",
    "std::num::ParseIntError",
    "std::num::ParseFloatError",
    "std::str::Utf8Error",
    "std::string::FromUtf8Error",
    "std::str::ParseBoolError",
    "std::num::TryFromIntError",
    "std::fmt::Error",
    "std::char::ParseCharError",
    "std::net::AddrParseError",
]

NOUNS = ["config", "index", "cache", "socket", "record", "header", "chunk", "token", "ledger",
         "volume", "layer", "journal", "segment", "schema", "bucket", "lease", "shard", "quota"]


class Decl:
    """One declaration: `attrs` hold helper attributes by position so the floor can drop them."""

    def __init__(self, name, kind, generic=False, needs_nightly=False):
        self.name = name
        self.kind = kind            # "struct" or "enum"
        self.generic = generic
        self.needs_nightly = needs_nightly
        self.parts = []             # (text, is_helper) in order

    def add(self, text, helper=False):
        self.parts.append((text, helper))
        return self

    def render(self, helpers):
        return "".join(t for t, h in self.parts if helpers or not h)


def title(word):
    return word[0].upper() + word[1:]


def gen_decls(n, backtrace=False):
    decls = []
    # Plain (non-generic) structs already generated, usable as `#[from]` sources.
    plain = []
    for i in range(n):
        noun = NOUNS[i % len(NOUNS)]
        kind = i % 10
        if backtrace and kind in (2, 9) and (i // 10) % 2 == 0:
            d = gen_backtrace(i, noun, kind)
        elif kind == 0:
            d = Decl(f"{title(noun)}Failed{i}", "struct")
            d.add('#[error("failed {path} with {code}")]\n', True)
            d.add(f"pub struct {d.name} {{\n    pub path: String,\n    pub code: i32,\n}}\n")
            plain.append(d.name)
        elif kind == 1:
            d = Decl(f"Bad{title(noun)}{i}", "struct")
            d.add(f'#[error("bad {noun} value {{0}} (expected {{1:?}})")]\n', True)
            d.add(f"pub struct {d.name}(pub u64, pub String);\n")
            plain.append(d.name)
        elif kind == 2:
            d = Decl(f"Read{title(noun)}{i}", "struct")
            d.add(f'#[error("cannot read {noun} at {{path:?}}")]\n', True)
            d.add(f"pub struct {d.name} {{\n    pub path: std::path::PathBuf,\n")
            d.add("    #[source]\n", True)
            d.add("    pub io: std::io::Error,\n}\n")
            plain.append(d.name)
        elif kind in (3, 4):
            d = gen_enum(i, noun, plain)
        elif kind == 5:
            inner = plain[-1] if plain else "std::io::Error"
            d = Decl(f"{title(noun)}Wrap{i}", "struct")
            d.add("#[error(transparent)]\n", True)
            d.add(f"pub struct {d.name}(")
            d.add("#[from] ", True)
            d.add(f"pub {inner});\n")
        elif kind == 6:
            d = Decl(f"{title(noun)}Context{i}", "struct", generic=True)
            d.add('#[error("{context}: {inner}")]\n', True)
            d.add(f"pub struct {d.name}<T> {{\n    pub context: String,\n    pub inner: T,\n}}\n")
        elif kind == 7:
            d = Decl(f"While{title(noun)}{i}", "struct", generic=True)
            d.add(f'#[error("while {{action}} the {noun}, found {{found:?}}")]\n', True)
            d.add(f"pub struct {d.name}<E, T> {{\n    pub action: &'static str,\n"
                  "    pub found: T,\n    pub source: E,\n}\n")
        elif kind == 8:
            d = Decl(f"{title(noun)}Either{i}", "enum", generic=True)
            d.add(f"pub enum {d.name}<L, R> {{\n")
            d.add('    #[error("left {0}")]\n', True)
            d.add("    Left(L),\n")
            d.add("    #[error(transparent)]\n", True)
            d.add("    Right(R),\n")
            d.add(f'    #[error("{noun} unavailable")]\n', True)
            d.add("    Unavailable,\n}\n")
        else:
            d = Decl(f"{title(noun)}Limit{i}", "struct")
            d.add('#[error("{} limit {limit} exceeded by {over}", .kind, over = .used - .limit)]\n',
                  True)
            d.add(f"pub struct {d.name} {{\n    pub kind: &'static str,\n"
                  "    pub used: u64,\n    pub limit: u64,\n}\n")
            plain.append(d.name)
        decls.append(d)
    return decls


def gen_enum(i, noun, plain):
    d = Decl(f"{title(noun)}Error{i}", "enum")
    count = 5 + (i * 7) % 16  # 5 to 20 variants
    d.add(f"pub enum {d.name} {{\n")
    froms = [STD_SOURCES[(i + k) % len(STD_SOURCES)] for k in range(3)]
    if plain:
        froms.append(plain[(i * 31) % len(plain)])
    used = set()
    for v in range(count):
        shape = v % 6
        if shape == 0 and froms:
            ty = froms.pop(0)
            if ty in used:
                continue
            used.add(ty)
            last = ty.rsplit("::", 1)[-1]
            d.add(f'    #[error("{noun}: {last}")]\n', True)
            d.add(f"    From{v}(")
            d.add("#[from] ", True)
            d.add(f"{ty}),\n")
        elif shape == 1:
            d.add(f'    #[error("{noun} not found")]\n', True)
            d.add(f"    NotFound{v},\n")
        elif shape == 2:
            d.add('    #[error("bad {noun} at {line}:{column}")]\n'.replace("{noun}", noun), True)
            d.add(f"    Bad{v} {{ line: u32, column: u32 }},\n")
        elif shape == 3:
            d.add(f'    #[error("{noun} {{0}} is {{1}} bytes, more than {{2}}")]\n', True)
            d.add(f"    TooLarge{v}(String, u64, u64),\n")
        elif shape == 4:
            d.add(f'    #[error("reading {noun} {{name}}")]\n', True)
            d.add(f"    Read{v} {{\n        name: String,\n")
            d.add("        #[source]\n", True)
            d.add("        cause: std::io::Error,\n    },\n")
        else:
            d.add("    #[error(transparent)]\n", True)
            d.add(f"    Other{v}(Box<dyn std::error::Error + Send + Sync>),\n")
    d.add("}\n")
    return d


def gen_backtrace(i, noun, kind):
    if kind == 2:
        d = Decl(f"{title(noun)}Timeout{i}", "struct", needs_nightly=True)
        d.add(f'#[error("{noun} timed out after {{secs}}s")]\n', True)
        d.add(f"pub struct {d.name} {{\n    pub secs: u64,\n"
              "    pub backtrace: std::backtrace::Backtrace,\n}\n")
    else:
        d = Decl(f"{title(noun)}Io{i}", "struct", needs_nightly=True)
        d.add(f'#[error("{noun} i/o")]\n', True)
        d.add(f"pub struct {d.name} {{\n")
        d.add("    #[from]\n", True)
        d.add("    pub source: std::io::Error,\n"
              "    pub backtrace: std::backtrace::Backtrace,\n}\n")
    return d


def render_lib(decls, flavour, backtrace=False):
    out = ["// Generated by bench/gen.py; do not edit.\n"]
    if backtrace:
        out.append("#![feature(error_generic_member_access)]\n")
        # Crates whose derive generates no `provide` leave the feature unused.
        out.append("#![allow(unused_features)]\n")
    if flavour == "ours":
        out.append("use snagwell::Error;\n")
    elif flavour == "syn":
        out.append("use syn_baseline::Error;\n")
    helpers = flavour != "floor"
    derive = "#[derive(Debug)]\n" if flavour == "floor" else "#[derive(Debug, Error)]\n"
    for d in decls:
        out.append("\n")
        out.append(derive)
        out.append(d.render(helpers))
    return "".join(out)


def cargo_toml(name, flavour, root):
    runtime = os.path.join(root, "runtime")
    baseline = os.path.join(root, "bench", "syn-baseline")
    if flavour == "syn":
        dep = f'syn-baseline = {{ path = "{baseline}" }}\n'
    else:
        dep = f'snagwell = {{ path = "{runtime}" }}\n'
    return (f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n'
            f'[lib]\npath = "src/lib.rs"\n\n[dependencies]\n{dep}\n'
            "# A crate of its own, outside the product's workspace.\n[workspace]\n")


def write_crate(directory, name, flavour, lib_text, root):
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    write_if_changed(os.path.join(directory, "Cargo.toml"), cargo_toml(name, flavour, root))
    write_if_changed(os.path.join(directory, "src", "lib.rs"), lib_text)


def write_if_changed(path, text):
    # Leaves an unchanged file alone, so that cargo's fingerprints stay valid between runs.
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--types", type=int, required=True)
    p.add_argument("--flavour", choices=["ours", "syn", "floor"], required=True)
    p.add_argument("--backtrace", action="store_true", help="include backtrace fields (nightly)")
    p.add_argument("--out", help="crate directory; prints lib.rs to stdout when absent")
    p.add_argument("--name", default=None)
    args = p.parse_args()
    decls = gen_decls(args.types, args.backtrace)
    text = render_lib(decls, args.flavour, args.backtrace)
    if args.out is None:
        sys.stdout.write(text)
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write_crate(args.out, args.name or f"work-{args.flavour}-{args.types}", args.flavour, text, root)


if __name__ == "__main__":
    main()
