// The shim's side of the wire format, written from the one declaration of it.
//
// platform/wire_records.def declares the header, the records with their fields and the
// delimiter bytes; platform/tokens.def declares the punctuation characters and the names that
// have no raw form. `generate` reads both and returns the text of src/wire_schema.rs, which
// src/wire.rs includes: the header, each record's tag, field offsets and fixed length, the
// delimiter bytes, those two token tables; `Writer`, which appends records in that layout; and
// the reader, a `read_*!` macro per record that checks the record's bounds and every field a
// layout alone can refuse (span handles, flags, delimiter bytes, text lengths) and binds its
// fields to the caller's names, built from the reads src/wire.rs writes once for every record
// (`le32!`, `span_handle!`, `flag!`, `delimiter!`, `bytes`), so that src/wire.rs holds only those
// and what the fields mean. Macros rather than functions returning a record: the shim is built
// unoptimised in users' debug builds, where every call and every record copied costs
// instructions per token.
//
// The file is generated at development time and committed, so that no user's build pays for
// compiling and running this generator, which is not part of the published package. The test
// beside it (tools/wire_schema_test.rs, `cargo test -p snagwell-derive`) fails when the
// committed file differs from what it writes now (see `REGENERATE`); the C++ side includes the
// same .def files with macros, so the two sides cannot drift apart. A declaration this reader
// does not understand is refused with the line it is on.

use std::fmt::Write as _;
use std::fs;
use std::path::Path;

/// One field of a record, as the .def declares it.
struct Field {
    kind: Kind,
    name: String,
}

#[derive(Clone, Copy, PartialEq, Eq)]
enum Kind {
    U8,
    Flag,
    U32,
    Span,
    Delim,
    Text,
}

impl Kind {
    fn from_macro(name: &str) -> Option<Kind> {
        match name {
            "WIRE_U8" => Some(Kind::U8),
            "WIRE_FLAG" => Some(Kind::Flag),
            "WIRE_U32" => Some(Kind::U32),
            "WIRE_SPAN" => Some(Kind::Span),
            "WIRE_DELIM" => Some(Kind::Delim),
            "WIRE_TEXT" => Some(Kind::Text),
            _ => None,
        }
    }

    /// Bytes in the record's fixed part (a text: its length).
    fn width(self) -> usize {
        match self {
            Kind::U8 | Kind::Flag | Kind::Delim => 1,
            Kind::U32 | Kind::Span | Kind::Text => 4,
        }
    }
}

struct Record {
    name: String,
    tag: u8,
    what: String,
    fields: Vec<Field>,
    doc: Vec<String>,
}

pub struct Schema {
    magic: Vec<u8>,
    version: u8,
    records: Vec<Record>,
    delimiters: Vec<(String, u8)>,
}

/// The generated file, relative to the package root.
pub const OUTPUT: &str = "src/wire_schema.rs";

/// The command that rewrites `OUTPUT` from the declarations.
pub const REGENERATE: &str = "SNAGWELL_REGENERATE=1 cargo test -p snagwell-derive wire_schema";

/// The text of `OUTPUT` as the declarations under `root` give it, or what is wrong with them.
pub fn generate(root: &Path) -> Result<String, String> {
    let def_path = root.join("platform").join("wire_records.def");
    let tokens_path = root.join("platform").join("tokens.def");
    let schema =
        parse_def(&read(&def_path)?).map_err(|e| format!("{}: {}", def_path.display(), e))?;
    let tokens = parse_tokens(&read(&tokens_path)?)
        .map_err(|e| format!("{}: {}", tokens_path.display(), e))?;
    Ok(rust_source(&schema, &tokens))
}

fn read(path: &Path) -> Result<String, String> {
    fs::read_to_string(path).map_err(|e| format!("cannot read {}: {}", path.display(), e))
}

pub fn parse_def(text: &str) -> Result<Schema, String> {
    let mut magic = None;
    let mut version = None;
    let mut records: Vec<Record> = Vec::new();
    let mut delimiters: Vec<(String, u8)> = Vec::new();
    let mut doc: Vec<String> = Vec::new();
    for (number, raw_line) in text.lines().enumerate() {
        let line = raw_line.trim();
        let at = |e: String| format!("line {}: {}: `{}`", number + 1, e, line);
        if let Some(comment) = line.strip_prefix("//") {
            doc.push(comment.trim().to_owned());
            continue;
        }
        if line.is_empty() || line.starts_with('#') {
            doc.clear();
            continue;
        }
        let (name, args) = call(line).map_err(at)?;
        match name {
            "WIRE_MAGIC" => {
                let bytes = args
                    .iter()
                    .map(|a| char_literal(a))
                    .collect::<Result<Vec<u8>, String>>()
                    .map_err(at)?;
                magic = Some(bytes);
            }
            "WIRE_VERSION" => {
                version = Some(one_arg(&args).and_then(byte).map_err(at)?);
            }
            "WIRE_RECORD" => {
                if args.len() != 4 {
                    return Err(at("expected (Name, tag, \"what\", fields)".to_owned()));
                }
                let record = Record {
                    name: identifier(args[0]).map_err(at)?,
                    tag: byte(args[1]).map_err(at)?,
                    what: string_literal(args[2]).map_err(at)?,
                    fields: fields(args[3]).map_err(at)?,
                    doc: std::mem::take(&mut doc),
                };
                if let Some(other) = records.iter().find(|r| r.tag == record.tag) {
                    return Err(at(format!("tag {} is {}'s too", record.tag, other.name)));
                }
                records.push(record);
            }
            "WIRE_DELIMITER" => {
                if args.len() != 2 {
                    return Err(at("expected (Name, byte)".to_owned()));
                }
                let delimiter = (identifier(args[0]).map_err(at)?, byte(args[1]).map_err(at)?);
                if delimiters.iter().any(|d| d.1 == delimiter.1) {
                    return Err(at(format!("byte {} is used twice", delimiter.1)));
                }
                delimiters.push(delimiter);
            }
            other => return Err(at(format!("unknown declaration `{}`", other))),
        }
        doc.clear();
    }
    let magic = magic.ok_or("no WIRE_MAGIC")?;
    if magic.len() != 3 {
        return Err("WIRE_MAGIC takes three characters".to_owned());
    }
    Ok(Schema {
        magic,
        version: version.ok_or("no WIRE_VERSION")?,
        records,
        delimiters,
    })
}

/// What the shim takes from tokens.def.
pub struct Tokens {
    punct_chars: String,
    names_without_raw_form: Vec<String>,
}

pub fn parse_tokens(text: &str) -> Result<Tokens, String> {
    let mut punct_chars = None;
    let mut names_without_raw_form = Vec::new();
    for (number, raw_line) in text.lines().enumerate() {
        let line = raw_line.trim();
        let at = |e: String| format!("line {}: {}: `{}`", number + 1, e, line);
        if line.is_empty() || line.starts_with("//") || line.starts_with('#') {
            continue;
        }
        let (name, args) = call(line).map_err(at)?;
        match name {
            "TOKEN_PUNCT_CHARS" => {
                let chars = one_arg(&args).and_then(string_literal).map_err(at)?;
                if punct_chars.replace(chars).is_some() {
                    return Err(at("a second TOKEN_PUNCT_CHARS".to_owned()));
                }
            }
            "TOKEN_NAME_WITHOUT_RAW_FORM" => {
                names_without_raw_form.push(one_arg(&args).and_then(string_literal).map_err(at)?);
            }
            // The token kinds and the keywords are the C++ side's alone.
            "TOKEN_KIND" | "TOKEN_KEYWORD" => {}
            other => return Err(at(format!("unknown declaration `{}`", other))),
        }
    }
    Ok(Tokens {
        punct_chars: punct_chars.ok_or("no TOKEN_PUNCT_CHARS")?,
        names_without_raw_form,
    })
}

/// `NAME(args)` split into the name and its top-level, comma-separated arguments.
fn call(line: &str) -> Result<(&str, Vec<&str>), String> {
    let open = line.find('(').ok_or("expected `NAME(...)`")?;
    let inner = line[open + 1..]
        .strip_suffix(')')
        .ok_or("expected the line to end in `)`")?;
    let mut args = Vec::new();
    let (mut depth, mut quoted, mut start) = (0usize, None, 0);
    for (i, c) in inner.char_indices() {
        match (quoted, c) {
            (Some(q), _) if c == q => quoted = None,
            (Some(_), _) => {}
            (None, '"' | '\'') => quoted = Some(c),
            (None, '(') => depth += 1,
            (None, ')') => depth = depth.checked_sub(1).ok_or("unbalanced `)`")?,
            (None, ',') if depth == 0 => {
                args.push(inner[start..i].trim());
                start = i + 1;
            }
            _ => {}
        }
    }
    if quoted.is_some() || depth != 0 {
        return Err("unbalanced quotes or parentheses".to_owned());
    }
    args.push(inner[start..].trim());
    Ok((line[..open].trim(), args))
}

fn one_arg<'a>(args: &[&'a str]) -> Result<&'a str, String> {
    match args {
        [arg] => Ok(arg),
        _ => Err("expected one argument".to_owned()),
    }
}

fn identifier(text: &str) -> Result<String, String> {
    let mut chars = text.chars();
    let start = chars
        .next()
        .map_or(false, |c| c.is_ascii_alphabetic() || c == '_');
    if start && chars.all(|c| c.is_ascii_alphanumeric() || c == '_') {
        Ok(text.to_owned())
    } else {
        Err(format!("`{}` is not a name", text))
    }
}

fn byte(text: &str) -> Result<u8, String> {
    text.parse()
        .map_err(|_| format!("`{}` is not a number from 0 to 255", text))
}

fn char_literal(text: &str) -> Result<u8, String> {
    match text.as_bytes() {
        [b'\'', c, b'\''] if c.is_ascii_graphic() && *c != b'\\' => Ok(*c),
        _ => Err(format!("`{}` is not a plain character literal", text)),
    }
}

fn string_literal(text: &str) -> Result<String, String> {
    match text.strip_prefix('"').and_then(|t| t.strip_suffix('"')) {
        Some(inner) if !inner.contains(|c| c == '"' || c == '\\') => Ok(inner.to_owned()),
        _ => Err(format!("`{}` is not a plain string literal", text)),
    }
}

/// `WIRE_SPAN(span) WIRE_FLAG(raw) ...`, possibly empty.
fn fields(text: &str) -> Result<Vec<Field>, String> {
    let mut out: Vec<Field> = Vec::new();
    let mut rest = text.trim();
    while !rest.is_empty() {
        let close = rest.find(')').ok_or("a field without `)`")?;
        let (name, args) = call(&rest[..=close])?;
        let kind =
            Kind::from_macro(name).ok_or_else(|| format!("unknown field kind `{}`", name))?;
        let field = identifier(one_arg(&args)?)?;
        if RESERVED.contains(&field.as_str()) {
            return Err(format!("a field may not be named `{}`", field));
        }
        if out.iter().any(|f| f.kind == Kind::Text) {
            return Err("a text must be the record's last field".to_owned());
        }
        if out.iter().any(|f| f.name == field) {
            return Err(format!("two fields named `{}`", field));
        }
        out.push(Field { kind, name: field });
        rest = rest[close + 1..].trim_start();
    }
    Ok(out)
}

/// Names a field cannot have: the items generated beside the field offsets.
const RESERVED: &[&str] = &["tag", "len", "what"];

fn snake(name: &str) -> String {
    let mut out = String::new();
    for (i, c) in name.chars().enumerate() {
        if c.is_ascii_uppercase() && i > 0 {
            out.push('_');
        }
        out.push(c.to_ascii_lowercase());
    }
    out
}

fn byte_string(bytes: &[u8]) -> String {
    let mut out = String::from("b\"");
    for &b in bytes {
        match b {
            b'"' | b'\\' => {
                out.push('\\');
                out.push(b as char);
            }
            b' '..=b'~' => out.push(b as char),
            _ => write!(out, "\\x{:02x}", b).expect("write to a string"),
        }
    }
    out.push('"');
    out
}

fn rust_source(schema: &Schema, tokens: &Tokens) -> String {
    let mut s = String::new();
    let mut put = |line: &str| {
        s.push_str(line);
        s.push('\n');
    };
    put("// Generated: do not edit by hand. Written from platform/wire_records.def and");
    put("// platform/tokens.def by tools/wire_schema_gen.rs; after changing either, regenerate with");
    put(&format!("//   {}", REGENERATE));
    put("");
    put("/// The magic bytes and the version byte that start every buffer.");
    let m = &schema.magic;
    put(&format!(
        "pub const HEADER: [u8; 4] = [{}, {}, {}, {}];",
        m[0], m[1], m[2], schema.version
    ));
    put("");
    put("/// Each record's tag, the offset of each field from the tag, and `LEN`, the length of the");
    put("/// fixed part (a text's bytes follow it).");
    put("#[allow(dead_code)]");
    put("pub mod record {");
    for r in &schema.records {
        for line in &r.doc {
            put(&format!("    /// {}", line));
        }
        put(&format!("    pub mod {} {{", snake(&r.name)));
        put(&format!("        pub const TAG: u8 = {};", r.tag));
        put(&format!("        pub const WHAT: &str = \"{}\";", r.what));
        let mut offset = 1;
        for f in &r.fields {
            put(&format!(
                "        pub const {}: usize = {};",
                f.name.to_ascii_uppercase(),
                offset
            ));
            offset += f.kind.width();
        }
        put(&format!("        pub const LEN: usize = {};", offset));
        put("    }");
    }
    put("}");
    put("");
    put("/// The group delimiters, as bytes of an open record.");
    put("#[derive(Clone, Copy, Debug, PartialEq, Eq)]");
    put("pub enum Delim {");
    for (name, b) in &schema.delimiters {
        put(&format!("    {} = {},", name, b));
    }
    put("}");
    put("");
    put("impl Delim {");
    put("    pub fn from_byte(byte: u8) -> Option<Delim> {");
    put("        match byte {");
    for (name, b) in &schema.delimiters {
        put(&format!("            {} => Some(Delim::{}),", b, name));
    }
    put("            _ => None,");
    put("        }");
    put("    }");
    put("}");
    put("");
    put("/// The characters a punctuation token can be.");
    put(&format!(
        "pub const PUNCT_CHARS: &[u8] = {};",
        byte_string(tokens.punct_chars.as_bytes())
    ));
    put("");
    put("/// Names that are identifiers only in their plain form: `r#self` is no identifier.");
    let list: Vec<String> = tokens
        .names_without_raw_form
        .iter()
        .map(|n| byte_string(n.as_bytes()))
        .collect();
    put(&format!(
        "pub const NAMES_WITHOUT_RAW_FORM: &[&[u8]] = &[{}];",
        list.join(", ")
    ));
    put("");
    put("/// A text longer than its `u32` length can say.");
    put("#[derive(Debug)]");
    put("pub struct TextTooLong;");
    put("");
    put("/// Appends records to a buffer in the declared layout, each record's fixed part in one");
    put("/// piece.");
    put("pub struct Writer {");
    put("    pub buf: Vec<u8>,");
    put("}");
    put("");
    put("#[allow(dead_code)]");
    put("impl Writer {");
    put("    /// A buffer that holds the header, with room for `capacity` bytes.");
    put("    pub fn new(capacity: usize) -> Writer {");
    put("        let mut buf = Vec::with_capacity(capacity);");
    put("        buf.extend_from_slice(&HEADER);");
    put("        Writer { buf }");
    put("    }");
    for r in &schema.records {
        let module = snake(&r.name);
        let mut params = String::new();
        let mut bytes = vec![format!("record::{}::TAG", module)];
        let mut text = None;
        for f in &r.fields {
            let ty = match f.kind {
                Kind::U8 => "u8",
                Kind::Flag => "bool",
                Kind::U32 | Kind::Span => "u32",
                Kind::Delim => "Delim",
                Kind::Text => "&[u8]",
            };
            write!(params, ", {}: {}", f.name, ty).expect("write to a string");
            match f.kind {
                Kind::U8 => bytes.push(f.name.clone()),
                Kind::Flag | Kind::Delim => bytes.push(format!("{} as u8", f.name)),
                Kind::U32 | Kind::Span => push_u32(&mut bytes, &f.name),
                Kind::Text => {
                    push_u32(&mut bytes, &format!("{}_len", f.name));
                    text = Some(f.name.clone());
                }
            }
        }
        put("");
        for line in &r.doc {
            put(&format!("    /// {}", line));
        }
        put("    #[inline(always)]");
        match &text {
            Some(t) => {
                put(&format!(
                    "    pub fn {}(&mut self{}) -> Result<(), TextTooLong> {{",
                    module, params
                ));
                put(&format!("        if {}.len() > u32::MAX as usize {{", t));
                put("            return Err(TextTooLong);");
                put("        }");
                put(&format!("        let {0}_len = {0}.len() as u32;", t));
            }
            None => put(&format!("    pub fn {}(&mut self{}) {{", module, params)),
        }
        // Laid out as rustfmt would, so that the committed file reads like the rest.
        let list = bytes.join(", ");
        if list.len() <= 60 {
            put(&format!("        self.buf.extend_from_slice(&[{}]);", list));
        } else {
            put("        self.buf.extend_from_slice(&[");
            for b in &bytes {
                put(&format!("            {},", b));
            }
            put("        ]);");
        }
        if let Some(t) = &text {
            put(&format!("        self.buf.extend_from_slice({});", t));
            put("        Ok(())");
        }
        put("    }");
    }
    put("}");
    reader(&mut s, schema);
    s
}

/// The reader of each record: `read_NAME!(buf, len, pos, span_count => field, ...)` checks the
/// record at `pos` of `buf`, whose length is `len`, moves `pos` past it and binds each field, in
/// the declared order, to the name given for it; or it returns the error from the function it is
/// used in. (The length is the caller's, read once: an unoptimised `len()` is a call.) The names are the caller's,
/// so a field added to the declaration fails to match every reader that does not take it, and
/// one taken but never used is an unused variable.
fn reader(s: &mut String, schema: &Schema) {
    let mut put = |line: &str| {
        s.push_str(line);
        s.push('\n');
    };
    for r in &schema.records {
        let module = snake(&r.name);
        let layout = format!("record::{}", module);
        put("");
        let bound: Vec<String> = r
            .fields
            .iter()
            .map(|f| {
                let ty = match f.kind {
                    Kind::U8 => "u8",
                    Kind::Flag => "bool",
                    Kind::U32 | Kind::Span => "u32",
                    Kind::Delim => "Delim",
                    Kind::Text => "&[u8]",
                };
                format!("`{}: {}`", f.name, ty)
            })
            .collect();
        let doc = if bound.is_empty() {
            format!("Reads the {} record at `$pos`.", r.what)
        } else {
            format!(
                "Reads the {} record at `$pos`, binding {}.",
                r.what,
                bound.join(", ")
            )
        };
        // Wrapped at 100 columns, as the rest of the shim.
        let mut line = String::from("///");
        for word in doc.split(' ') {
            if line.len() + 1 + word.len() > 100 {
                put(&line);
                line = String::from("///");
            }
            line.push(' ');
            line.push_str(word);
        }
        put(&line);
        put(&format!("macro_rules! read_{} {{", module));
        let params: Vec<String> = r
            .fields
            .iter()
            .map(|f| format!("${}:ident", f.name))
            .collect();
        if params.is_empty() {
            put("    ($buf:expr, $len:expr, $pos:ident, $span_count:expr) => {");
        } else {
            let head = format!(
                "    ($buf:expr, $len:expr, $pos:ident, $span_count:expr => {}) => {{",
                params.join(", ")
            );
            if head.len() <= 100 {
                put(&head);
            } else {
                put("    (");
                put("        $buf:expr, $len:expr, $pos:ident, $span_count:expr =>");
                put(&format!("        {}", params.join(", ")));
                put("    ) => {");
            }
        }
        put(&format!("        if $len - $pos < {}::LEN {{", layout));
        put(&format!(
            "            return Err(truncated({}::WHAT, $pos));",
            layout
        ));
        put("        }");
        let mut end = format!("{}::LEN", layout);
        // The record's name for messages, a constant read only on the way to an error.
        let what = format!("{}::WHAT", layout);
        for f in &r.fields {
            let offset = format!("$pos + {}::{}", layout, f.name.to_ascii_uppercase());
            let read = match f.kind {
                Kind::U8 => format!("$buf[{}]", offset),
                Kind::Flag => format!("flag!($buf, {}, {}, \"{}\", $pos)", offset, what, f.name),
                Kind::U32 => format!("le32!($buf, {})", offset),
                Kind::Span => format!("span_handle!($buf, {}, $span_count, $pos)", offset),
                Kind::Delim => {
                    format!("delimiter!($buf, {}, {}, \"{}\", $pos)", offset, what, f.name)
                }
                Kind::Text => {
                    put(&format!(
                        "        let {}_len = le32!($buf, {}) as usize;",
                        f.name, offset
                    ));
                    end = format!("{}::LEN + {}_len", layout, f.name);
                    format!(
                        "bytes($buf, $pos + {}::LEN, {}_len, {}, $pos)?",
                        layout, f.name, what
                    )
                }
            };
            let line = format!("        let ${} = {};", f.name, read);
            if line.len() <= 100 {
                put(&line);
            } else {
                put(&format!("        let ${} =", f.name));
                put(&format!("            {};", read));
            }
        }
        put(&format!("        $pos += {};", end));
        put("    };");
        put("}");
    }
}

fn push_u32(bytes: &mut Vec<String>, value: &str) {
    bytes.push(format!("{} as u8", value));
    for shift in [8, 16, 24] {
        bytes.push(format!("({} >> {}) as u8", value, shift));
    }
}
