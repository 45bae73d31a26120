#!/usr/bin/env python3
"""Workload generator: a crate of N error types in the mix real code has.

Each declaration is described once, as fields, shapes and messages, and rendered in the syntax
of each derive being measured:
  ours         `#[derive(Debug, Error)]` from `snagwell`, helper attributes in place;
  syn          the same text, but `Error` comes from the syn-based baseline derive;
  floor        `#[derive(Debug)]` only, helper attributes removed; the caller appends the derive's
               output (from `snagwell-expand --raw`) so rustc checks the same impls and runs no
               macro;
  derive_more  `#[derive(Debug, Display, Error, From)]` from derive_more 0.99, messages as
               `#[display(fmt = "...", args)]`;
  snafu        `#[derive(Debug, Snafu)]` from snafu 0.7, messages as `#[snafu(display(...))]`;
  hand         impls written out against std alone, for the one-type crate of the cold builds.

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

Where a peer cannot take the same shape, its rendering is the nearest it can take, with the same
messages: snafu has no tuple structs or tuple variants besides its opaque newtype, so their fields
are named (`f0`, `f1`, a lone source `source`); a generic snafu type declares the bounds its impls
need, which the other derives infer; derive_more forwards no `source()` through a transparent
field and takes no boxed trait object as a source.

Generated types use each other only as `#[from]` sources; no code in the library calls the impls,
so the syn baseline, which implements no `From`, compiles the same text. `render_messages` writes
a program that prints every type's `Display` for fixed values, so that the crates of the different
derives can be compared line by line.
"""

import argparse
import os
import re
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

FLAVOURS = ["ours", "syn", "floor", "derive_more", "snafu", "hand"]

# Expressions that build a value of each source type, for the printed messages.
SOURCE_VALUES = {
    "std::io::Error": 'std::io::Error::new(std::io::ErrorKind::Other, "disk full")',
    "std::num::ParseIntError": '"x".parse::<i32>().unwrap_err()',
    "std::num::ParseFloatError": '"x".parse::<f64>().unwrap_err()',
    "std::str::Utf8Error": "String::from_utf8(vec![0xff]).unwrap_err().utf8_error()",
    "std::string::FromUtf8Error": "String::from_utf8(vec![0xff]).unwrap_err()",
    "std::str::ParseBoolError": '"x".parse::<bool>().unwrap_err()',
    "std::num::TryFromIntError": "u8::try_from(300i32).unwrap_err()",
    "std::fmt::Error": "std::fmt::Error",
    "std::char::ParseCharError": '"xy".parse::<char>().unwrap_err()',
    "std::net::AddrParseError": '"x".parse::<std::net::IpAddr>().unwrap_err()',
    "Box<dyn std::error::Error + Send + Sync>":
        'Box::<dyn std::error::Error + Send + Sync>::from("boxed cause")',
    "std::backtrace::Backtrace": "std::backtrace::Backtrace::disabled()",
}

TRANSPARENT = "transparent"


class Field:
    """A field; `name` is None in a tuple. `role` is "source" (#[source]), "from" (#[from]) or
    None; a backtrace field carries no attribute, its type marks it."""

    def __init__(self, ty, name=None, role=None):
        self.ty = ty
        self.name = name
        self.role = role


class Body:
    """The fields of a struct or a variant: shape "named", "tuple" or "unit"."""

    def __init__(self, shape, fields=()):
        self.shape = shape
        self.fields = list(fields)


class Message:
    """`#[error(fmt, args...)]` with the arguments in the derive's syntax (`.field`)."""

    def __init__(self, fmt, args=()):
        self.fmt = fmt
        self.args = list(args)


class Variant:
    def __init__(self, name, body, message):
        self.name = name
        self.body = body
        self.message = message      # a Message or TRANSPARENT


class Decl:
    """One declaration. `generics` holds (parameter, bound a snafu type must declare, concrete
    type the printed messages instantiate it with)."""

    def __init__(self, name, kind, body=None, message=None, variants=(), generics=(),
                 needs_nightly=False):
        self.name = name
        self.kind = kind            # "struct" or "enum"
        self.body = body
        self.message = message
        self.variants = list(variants)
        self.generics = list(generics)
        self.needs_nightly = needs_nightly

    @property
    def generic(self):
        return bool(self.generics)

    def bodies(self):
        if self.kind == "struct":
            return [self.body]
        return [v.body for v in self.variants]

    def has_from(self):
        return any(f.role == "from" for b in self.bodies() for f in b.fields)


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
            d = Decl(f"{title(noun)}Failed{i}", "struct",
                     Body("named", [Field("String", "path"), Field("i32", "code")]),
                     Message("failed {path} with {code}"))
            plain.append(d)
        elif kind == 1:
            d = Decl(f"Bad{title(noun)}{i}", "struct",
                     Body("tuple", [Field("u64"), Field("String")]),
                     Message(f"bad {noun} value {{0}} (expected {{1:?}})"))
            plain.append(d)
        elif kind == 2:
            d = Decl(f"Read{title(noun)}{i}", "struct",
                     Body("named", [Field("std::path::PathBuf", "path"),
                                    Field("std::io::Error", "io", "source")]),
                     Message(f"cannot read {noun} at {{path:?}}"))
            plain.append(d)
        elif kind in (3, 4):
            d = gen_enum(i, noun, plain)
        elif kind == 5:
            inner = plain[-1].name if plain else "std::io::Error"
            d = Decl(f"{title(noun)}Wrap{i}", "struct", Body("tuple", [Field(inner, None, "from")]),
                     TRANSPARENT)
        elif kind == 6:
            d = Decl(f"{title(noun)}Context{i}", "struct",
                     Body("named", [Field("String", "context"), Field("T", "inner")]),
                     Message("{context}: {inner}"),
                     generics=[("T", "std::fmt::Display", "u32")])
        elif kind == 7:
            d = Decl(f"While{title(noun)}{i}", "struct",
                     Body("named", [Field("&'static str", "action"), Field("T", "found"),
                                    Field("E", "source")]),
                     Message(f"while {{action}} the {noun}, found {{found:?}}"),
                     generics=[("E", "std::error::Error + 'static", "std::fmt::Error"),
                               ("T", "std::fmt::Debug", "u8")])
        elif kind == 8:
            d = Decl(f"{title(noun)}Either{i}", "enum", variants=[
                Variant("Left", Body("tuple", [Field("L")]), Message("left {0}")),
                Variant("Right", Body("tuple", [Field("R")]), TRANSPARENT),
                Variant("Unavailable", Body("unit"), Message(f"{noun} unavailable")),
            ], generics=[("L", "std::fmt::Display", "u32"),
                         ("R", "std::error::Error + 'static", "std::fmt::Error")])
        else:
            d = Decl(f"{title(noun)}Limit{i}", "struct",
                     Body("named", [Field("&'static str", "kind"), Field("u64", "used"),
                                    Field("u64", "limit")]),
                     Message("{} limit {limit} exceeded by {over}",
                             [".kind", "over = .used - .limit"]))
            plain.append(d)
        decls.append(d)
    return decls


def gen_enum(i, noun, plain):
    count = 5 + (i * 7) % 16  # 5 to 20 variants
    froms = [STD_SOURCES[(i + k) % len(STD_SOURCES)] for k in range(3)]
    if plain:
        froms.append(plain[(i * 31) % len(plain)].name)
    used = set()
    variants = []
    for v in range(count):
        shape = v % 6
        if shape == 0 and froms:
            ty = froms.pop(0)
            if ty in used:
                continue
            used.add(ty)
            last = ty.rsplit("::", 1)[-1]
            variants.append(Variant(f"From{v}", Body("tuple", [Field(ty, None, "from")]),
                                    Message(f"{noun}: {last}")))
        elif shape == 1:
            variants.append(Variant(f"NotFound{v}", Body("unit"), Message(f"{noun} not found")))
        elif shape == 2:
            variants.append(Variant(f"Bad{v}", Body("named", [Field("u32", "line"),
                                                              Field("u32", "column")]),
                                    Message(f"bad {noun} at {{line}}:{{column}}")))
        elif shape == 3:
            variants.append(Variant(f"TooLarge{v}",
                                    Body("tuple", [Field("String"), Field("u64"), Field("u64")]),
                                    Message(f"{noun} {{0}} is {{1}} bytes, more than {{2}}")))
        elif shape == 4:
            variants.append(Variant(f"Read{v}",
                                    Body("named", [Field("String", "name"),
                                                   Field("std::io::Error", "cause", "source")]),
                                    Message(f"reading {noun} {{name}}")))
        else:
            boxed = Field("Box<dyn std::error::Error + Send + Sync>")
            variants.append(Variant(f"Other{v}", Body("tuple", [boxed]), TRANSPARENT))
    return Decl(f"{title(noun)}Error{i}", "enum", variants=variants)


def gen_backtrace(i, noun, kind):
    bt = Field("std::backtrace::Backtrace", "backtrace")
    if kind == 2:
        return Decl(f"{title(noun)}Timeout{i}", "struct", Body("named", [Field("u64", "secs"), bt]),
                    Message(f"{noun} timed out after {{secs}}s"), needs_nightly=True)
    return Decl(f"{title(noun)}Io{i}", "struct",
                Body("named", [Field("std::io::Error", "source", "from"), bt]),
                Message(f"{noun} i/o"), needs_nightly=True)


# ---------------------------------------------------------------------------------------------
# Format strings


PLACEHOLDER = re.compile(r"\{\{|\}\}|\{([^{}:]*)(:[^{}]*)?\}")
FIELD_REF = re.compile(r"(?<![\w)\]])\.(\w+)")


def explicit_format(message, field_expr):
    """The message with every placeholder turned into a positional `{}` and its argument
    listed: the form the peers' derives take. `field_expr(member)` renders a field (a name or
    a tuple index) in the target syntax. Returns (format string, [argument expressions])."""
    named, positional = {}, []
    for a in message.args:
        m = re.match(r"^\s*(\w+)\s*=(?!=)\s*(.*)$", a)
        expr = FIELD_REF.sub(lambda f: field_expr(f.group(1)), m.group(2) if m else a)
        if m:
            named[m.group(1)] = expr
        else:
            positional.append(expr)
    args, next_positional = [], 0

    def replace(m):
        nonlocal next_positional
        if m.group(0) in ("{{", "}}"):
            return m.group(0)
        key, fmt_spec = m.group(1).strip(), m.group(2) or ""
        if key == "":
            args.append(positional[next_positional])
            next_positional += 1
        elif key.isdigit():
            args.append(positional[int(key)] if positional else field_expr(key))
        elif key in named:
            args.append(named[key])
        else:
            args.append(field_expr(key))
        return "{" + fmt_spec + "}"

    return PLACEHOLDER.sub(replace, message.fmt), args


def rust_str(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---------------------------------------------------------------------------------------------
# Rendering: ours, syn and floor share one text, the floor without helper attributes


def generics_text(d, bounds=False):
    if not d.generics:
        return ""
    return "<" + ", ".join(f"{p}: {b}" if bounds else p for p, b, _ in d.generics) + ">"


def render_ours(d, helpers):
    def attr(f):
        return {"source": "#[source]", "from": "#[from]"}.get(f.role) if helpers else None

    def message(m):
        if not helpers:
            return ""
        if m is TRANSPARENT:
            return "#[error(transparent)]"
        return "#[error(" + rust_str(m.fmt) + "".join(", " + a for a in m.args) + ")]"

    def tuple_fields(body, vis):
        return "(" + ", ".join((attr(f) + " " if attr(f) else "") + vis + f.ty
                               for f in body.fields) + ")"

    out = []
    if d.kind == "struct":
        if message(d.message):
            out.append(message(d.message) + "\n")
        out.append(f"pub struct {d.name}{generics_text(d)}")
        if d.body.shape == "named":
            out.append(" {\n")
            for f in d.body.fields:
                if attr(f):
                    out.append(f"    {attr(f)}\n")
                out.append(f"    pub {f.name}: {f.ty},\n")
            out.append("}\n")
        elif d.body.shape == "tuple":
            out.append(tuple_fields(d.body, "pub ") + ";\n")
        else:
            out.append(";\n")
        return "".join(out)
    out.append(f"pub enum {d.name}{generics_text(d)} {{\n")
    for v in d.variants:
        if message(v.message):
            out.append(f"    {message(v.message)}\n")
        out.append(f"    {v.name}")
        b = v.body
        if b.shape == "tuple":
            out.append(tuple_fields(b, ""))
        elif b.shape == "named" and any(f.role for f in b.fields):
            out.append(" {\n")
            for f in b.fields:
                if attr(f):
                    out.append(f"        {attr(f)}\n")
                out.append(f"        {f.name}: {f.ty},\n")
            out.append("    }")
        elif b.shape == "named":
            out.append(" { " + ", ".join(f"{f.name}: {f.ty}" for f in b.fields) + " }")
        out.append(",\n")
    out.append("}\n")
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# Rendering: derive_more 0.99


def is_boxed_dyn(ty):
    return ty.startswith("Box<dyn ")


def dm_source_attr(body, f, transparent):
    """derive_more takes a field named `source`, and the only field of a tuple, as the source;
    other sources need `#[error(source)]` and a lone tuple field that is none `not(source)`."""
    lone_tuple = body.shape == "tuple" and len(body.fields) == 1
    wanted = (f.role in ("source", "from") or transparent) and not is_boxed_dyn(f.ty)
    if lone_tuple and not wanted:
        return "#[error(not(source))]"
    if wanted and not lone_tuple and f.name != "source":
        return "#[error(source)]"
    return None


def dm_display(body, message):
    if message is TRANSPARENT:
        return '#[display(fmt = "{}", _0)]'
    names = {str(i): f"_{i}" for i in range(len(body.fields))} if body.shape == "tuple" else {}
    fmt, args = explicit_format(message, lambda m: names.get(m, m))
    rendered = [a if re.fullmatch(r"\w+", a) else rust_str(a) for a in args]
    return "#[display(fmt = " + rust_str(fmt) + "".join(", " + a for a in rendered) + ")]"


def render_derive_more(d):
    derives = "Debug, Display, Error" + (", From" if d.has_from() else "")

    def body_text(body, transparent, indent, vis):
        parts = []
        for f in body.fields:
            a = dm_source_attr(body, f, transparent)
            if body.shape == "named":
                parts.append((f"{indent}    {a}\n" if a else "") +
                             f"{indent}    {vis}{f.name}: {f.ty},\n")
            else:
                parts.append((a + " " if a else "") + vis + f.ty)
        if body.shape == "named":
            return " {\n" + "".join(parts) + indent + "}"
        if body.shape == "tuple":
            return "(" + ", ".join(parts) + ")"
        return ""

    out = [f"#[derive({derives})]\n"]
    if d.kind == "struct":
        out.append(dm_display(d.body, d.message) + "\n")
        text = body_text(d.body, d.message is TRANSPARENT, "", "pub ")
        out.append(f"pub struct {d.name}{generics_text(d)}{text}")
        out.append("\n" if d.body.shape == "named" else ";\n")
        return "".join(out)
    out.append(f"pub enum {d.name}{generics_text(d)} {{\n")
    for v in d.variants:
        out.append(f"    {dm_display(v.body, v.message)}\n")
        if any(f.role == "from" for f in v.body.fields):
            out.append("    #[from]\n")
        out.append(f"    {v.name}{body_text(v.body, v.message is TRANSPARENT, '    ', '')},\n")
    out.append("}\n")
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# Rendering: snafu 0.7


def snafu_opaque(d):
    # A transparent newtype is snafu's opaque struct: Display, source and From forward to it.
    return d.kind == "struct" and d.message is TRANSPARENT


def snafu_fields(body, message):
    """(name, field) pairs: snafu names every field but an opaque newtype's."""
    if body.shape != "tuple":
        return [(f.name, f) for f in body.fields]
    lone = len(body.fields) == 1
    return [("source" if lone and (f.role == "from" or message is TRANSPARENT) else f"f{i}", f)
            for i, f in enumerate(body.fields)]


def snafu_attrs(body, message):
    parts = []
    if any(f.role == "from" for f in body.fields):
        # context(false): no context selector, a `From` impl from the source instead.
        parts.append("context(false)")
    names = dict((str(i), n) for i, (n, _) in enumerate(snafu_fields(body, message)))
    if message is TRANSPARENT:
        parts.append('display("{}", source)')
    else:
        fmt, args = explicit_format(message, lambda m: names.get(m, m))
        parts.append("display(" + rust_str(fmt) + "".join(", " + a for a in args) + ")")
    return "#[snafu(" + ", ".join(parts) + ")]"


def render_snafu(d):
    out = ["#[derive(Debug, Snafu)]\n"]
    gens = generics_text(d, bounds=True)
    if snafu_opaque(d):
        out.append(f"pub struct {d.name}{gens}(pub {d.body.fields[0].ty});\n")
        return "".join(out)

    def named(body, message, indent, vis):
        lines = []
        for name, f in snafu_fields(body, message):
            if f.role == "source" and name != "source":
                lines.append(f"{indent}    #[snafu(source)]\n")
            lines.append(f"{indent}    {vis}{name}: {f.ty},\n")
        return " {\n" + "".join(lines) + indent + "}"

    if d.kind == "struct":
        out.append(snafu_attrs(d.body, d.message) + "\n")
        out.append(f"pub struct {d.name}{gens}{named(d.body, d.message, '', 'pub ')}\n")
        return "".join(out)
    # The context selectors go into a module named after the enum, so that variants of the same
    # name in different enums do not collide.
    out.append("#[snafu(module)]\n")
    out.append(f"pub enum {d.name}{gens} {{\n")
    for v in d.variants:
        out.append(f"    {snafu_attrs(v.body, v.message)}\n")
        text = "" if v.body.shape == "unit" else named(v.body, v.message, "    ", "")
        out.append(f"    {v.name}{text},\n")
    out.append("}\n")
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# Rendering: written by hand against std


def render_hand(d):
    """A struct's impls written out by hand: what a crate without any derive compiles. Only
    the non-generic structs with a message are needed (the one-type crate of the cold builds)."""
    if d.kind != "struct" or d.generic or d.message is TRANSPARENT:
        raise ValueError(f"no hand-written rendering for {d.name}")
    fields = d.body.fields
    fmt, args = explicit_format(d.message, lambda m: f"self.{m}")
    source = [f for f in fields if f.role in ("source", "from") or f.name == "source"]
    out = ["#[derive(Debug)]\n", render_ours(d, helpers=False), "\n",
           f"impl std::fmt::Display for {d.name} {{\n",
           "    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {\n",
           f"        write!(f, {rust_str(fmt)}{''.join(', ' + a for a in args)})\n",
           "    }\n}\n\n"]
    if source:
        member = source[0].name if source[0].name else "0"
        out += [f"impl std::error::Error for {d.name} {{\n",
                "    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {\n",
                f"        Some(&self.{member})\n", "    }\n}\n"]
    else:
        out.append(f"impl std::error::Error for {d.name} {{}}\n")
    return "".join(out)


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
    elif flavour == "derive_more":
        names = ["Display", "Error"] + (["From"] if any(d.has_from() for d in decls) else [])
        out.append(f"use derive_more::{{{', '.join(names)}}};\n")
    elif flavour == "snafu":
        out.append("use snafu::Snafu;\n")
    for d in decls:
        out.append("\n")
        if flavour in ("ours", "syn"):
            out.append("#[derive(Debug, Error)]\n" + render_ours(d, helpers=True))
        elif flavour == "floor":
            out.append("#[derive(Debug)]\n" + render_ours(d, helpers=False))
        elif flavour == "derive_more":
            out.append(render_derive_more(d))
        elif flavour == "snafu":
            out.append(render_snafu(d))
        elif flavour == "hand":
            out.append(render_hand(d))
        else:
            raise ValueError(f"unknown flavour {flavour}")
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# The printed messages


def field_value(ty, pos, by_name, flavour, concrete):
    """An expression of type `ty`; the position varies the value, so that a message that swaps
    two fields prints differently. Integers fall with the position, so that `used - limit`
    stays positive."""
    ty = concrete.get(ty, ty)
    if ty in SOURCE_VALUES:
        return SOURCE_VALUES[ty]
    if ty == "String":
        return f'"s{pos}".to_string()'
    if ty == "&'static str":
        return f'"act{pos}"'
    if ty == "std::path::PathBuf":
        return f'std::path::PathBuf::from("/data/{pos}")'
    if ty in ("u64", "u32", "u8"):
        return f"{90 - pos}{ty}"
    if ty == "i32":
        return f"-{3 + pos}i32"
    if ty in by_name:
        return construct(by_name[ty], by_name[ty].body, by_name[ty].message, by_name[ty].name,
                         by_name, flavour)
    raise ValueError(f"no value for type {ty}")


def construct(d, body, message, path, by_name, flavour):
    concrete = {p: c for p, _, c in d.generics}
    if flavour == "snafu" and not snafu_opaque(d):
        pairs = snafu_fields(body, message)
    else:
        pairs = [(f.name, f) for f in body.fields]
    if body.shape == "unit":
        return path
    values = [(name, field_value(f.ty, i, by_name, flavour, concrete))
              for i, (name, f) in enumerate(pairs)]
    if body.shape == "tuple" and (flavour != "snafu" or snafu_opaque(d)):
        return f"{path}(" + ", ".join(v for _, v in values) + ")"
    return f"{path} {{ " + ", ".join(f"{n}: {v}" for n, v in values) + " }"


def message_values(decls, flavour):
    """(label, expression) for every struct and every enum variant."""
    by_name = {d.name: d for d in decls}
    out = []
    for d in decls:
        turbofish = ("::<" + ", ".join(c for _, _, c in d.generics) + ">") if d.generics else ""
        if d.kind == "struct":
            out.append((d.name, construct(d, d.body, d.message, d.name + turbofish, by_name,
                                          flavour)))
        else:
            for v in d.variants:
                out.append((f"{d.name}::{v.name}",
                            construct(d, v.body, v.message, f"{d.name}{turbofish}::{v.name}",
                                      by_name, flavour)))
    return out


def render_messages(decls, flavour, crate):
    """A program that prints `label<TAB>message` for every value of `message_values`."""
    out = ["// Generated by bench/gen.py; do not edit.\n", f"use {crate}::*;\n\n", "fn main() {\n"]
    for label, expr in message_values(decls, flavour):
        out.append(f'    println!("{label}\\t{{}}", {expr});\n')
    out.append("}\n")
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# Crates


# The items of a crate that already derives serde, before any error type: what most crates'
# graphs hold (serde_derive and with it syn, quote and proc-macro2), which a syn-based derive
# shares.
SERDE_DEPENDENCY = 'serde = { version = "1", features = ["derive"] }\n'
SERDE_ITEMS = """// Generated by bench/gen.py; do not edit.
#[derive(Debug, serde::Serialize, serde::Deserialize)]
pub struct Settings {
    pub name: String,
    pub jobs: u32,
    pub paths: Vec<String>,
    pub mode: Mode,
}

#[derive(Debug, serde::Serialize, serde::Deserialize)]
pub enum Mode {
    Fast,
    Careful { retries: u8 },
}
"""


def cargo_toml(name, flavour, root, messages=False, snagwell=None, serde=False):
    """The manifest of a workload crate. It depends on snagwell by path, or on the version
    `snagwell` names from the registry the crate's cargo configuration sets up; with `serde`,
    on serde with its derive too."""
    runtime = os.path.join(root, "runtime")
    baseline = os.path.join(root, "bench", "syn-baseline")
    dep = {
        "syn": f'syn-baseline = {{ path = "{baseline}" }}\n',
        "derive_more": 'derive_more = "0.99"\n',
        "snafu": 'snafu = "0.7"\n',
        "hand": "",
    }.get(flavour, f'snagwell = "={snagwell}"\n' if snagwell else
           f'snagwell = {{ path = "{runtime}" }}\n')
    test = ('[[test]]\nname = "messages"\npath = "tests/messages.rs"\nharness = false\n\n'
            if messages else "")
    return (f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n'
            f'[lib]\npath = "src/lib.rs"\n\n{test}[dependencies]\n{dep}'
            f'{SERDE_DEPENDENCY if serde else ""}\n'
            "# A crate of its own, outside the product's workspace.\n[workspace]\n")


def write_crate(directory, name, flavour, lib_text, root, messages_text=None, snagwell=None,
                serde=False):
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    write_if_changed(os.path.join(directory, "Cargo.toml"),
                     cargo_toml(name, flavour, root, messages_text is not None, snagwell, serde))
    write_if_changed(os.path.join(directory, "src", "lib.rs"), lib_text)
    if messages_text is not None:
        os.makedirs(os.path.join(directory, "tests"), exist_ok=True)
        write_if_changed(os.path.join(directory, "tests", "messages.rs"), messages_text)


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
    p.add_argument("--flavour", choices=FLAVOURS, required=True)
    p.add_argument("--backtrace", action="store_true", help="include backtrace fields (nightly)")
    p.add_argument("--messages", action="store_true",
                   help="the program that prints every message: printed instead of the library, or "
                   "written as the crate's tests/messages.rs with --out")
    p.add_argument("--out", help="crate directory; prints lib.rs to stdout when absent")
    p.add_argument("--name", default=None)
    args = p.parse_args()
    decls = gen_decls(args.types, args.backtrace)
    name = args.name or f"work-{args.flavour}-{args.types}"
    text = render_lib(decls, args.flavour, args.backtrace)
    messages = None
    if args.messages:
        messages = render_messages(decls, args.flavour, name.replace("-", "_"))
    if args.out is None:
        sys.stdout.write(messages if args.messages else text)
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write_crate(args.out, name, args.flavour, text, root, messages)

if __name__ == "__main__":
    main()
