//! The wire format shared with the core, and the checks every record from the core passes before
//! a token is built from it. Plain Rust with no compiler calls, so it is tested by `cargo test`.
//!
//! The format is declared in platform/wire_records.def. src/wire_schema.rs, generated from it
//! and committed, holds the header, the record tags, field offsets and lengths (`record`), the
//! delimiter bytes (`Delim`), the punctuation characters and the names without a raw form of
//! platform/tokens.def, the `Writer` that appends records, and the reader: a `read_*!` macro per
//! record that checks its layout (bounds, span handles, flags, delimiters) and binds its fields
//! to the names `decode` gives them. It is included here; `decode` adds what the fields mean. A
//! test fails when the file differs from what the declarations give now.

include!("wire_schema.rs");

// The reads the generated `read_*!` readers are made of; they are the same for any declaration of
// the records, so they are written here rather than generated.
fn truncated(what: &str, at: usize) -> String {
    format!("truncated {} at byte {}", what, at)
}

fn bad_field(what: &str, field: &str, value: u8, at: usize) -> String {
    format!("{} field `{}` holds {} at byte {}", what, field, value, at)
}

fn bad_span(handle: u32, at: usize) -> String {
    format!("span handle {} at byte {} out of range", handle, at)
}

/// A little-endian `u32` at `$at`; the caller has checked that the bytes are there.
macro_rules! le32 {
    ($b:expr, $at:expr) => {
        ($b[$at] as u32)
            | ($b[$at + 1] as u32) << 8
            | ($b[$at + 2] as u32) << 16
            | ($b[$at + 3] as u32) << 24
    };
}

/// The span handle at `$from`, which must name the call site or an entry of the span table;
/// otherwise the function it is used in returns the error for the record at `$at`. Macros, not
/// functions returning `Result`: in an unoptimised build that costs a call per field.
macro_rules! span_handle {
    ($b:expr, $from:expr, $span_count:expr, $at:expr) => {{
        let handle = le32!($b, $from);
        if handle as usize > $span_count {
            return Err(bad_span(handle, $at));
        }
        handle
    }};
}

/// A flag byte at `$from`, which must be 0 or 1.
macro_rules! flag {
    ($b:expr, $from:expr, $what:expr, $flag:expr, $at:expr) => {
        match $b[$from] {
            0 => false,
            1 => true,
            value => return Err(bad_field($what, $flag, value, $at)),
        }
    };
}

/// A delimiter byte at `$from`, which must be one of `Delim`'s.
macro_rules! delimiter {
    ($b:expr, $from:expr, $what:expr, $field:expr, $at:expr) => {
        match Delim::from_byte($b[$from]) {
            Some(delimiter) => delimiter,
            None => return Err(bad_field($what, $field, $b[$from], $at)),
        }
    };
}

/// The `len` bytes at `from`, which must be there.
#[inline(always)]
fn bytes<'a>(
    buf: &'a [u8],
    from: usize,
    len: usize,
    what: &str,
    at: usize,
) -> Result<&'a [u8], String> {
    if buf.len() - from < len {
        return Err(truncated(what, at));
    }
    Ok(&buf[from..from + len])
}

/// Receives the records of a buffer as `decode` checks them, in order. Names and texts point
/// into the buffer. An error from the sink ends the decoding with that error.
pub trait Sink<'a> {
    /// An identifier record. `input` is `None` for a name the compiler accepts as a new
    /// identifier of this rawness; otherwise where the input's identifier of that name is
    /// (`Input::ident`).
    fn ident(
        &mut self,
        span: u32,
        raw: bool,
        name: &'a str,
        input: Option<usize>,
    ) -> Result<(), String>;
    /// The identifier of the `index`-th `ident` call (from 0) again, with this span.
    fn ident_again(&mut self, span: u32, index: usize) -> Result<(), String>;
    fn punct(&mut self, span: u32, ch: char, joint: bool);
    /// A literal record; `lit` says how to build it.
    fn literal(&mut self, span: u32, text: &'a str, lit: Lit<'a>) -> Result<(), String>;
    fn open(&mut self, delimiter: Delim, span: u32, open: u32, close: u32);
    /// Ends the innermost open group; `decode` checked that there is one.
    fn close(&mut self) -> Result<(), String>;
}

const IDENT_START: u8 = 1;
const IDENT_CONTINUE: u8 = 2;
const PUNCT: u8 = 4;

/// What each byte can be in a token: looked up once per byte, no per-byte calls.
static CLASSES: [u8; 256] = classes();

const fn classes() -> [u8; 256] {
    let mut table = [0u8; 256];
    let mut c = 0;
    while c < 128 {
        let b = c as u8;
        if b.is_ascii_alphabetic() || b == b'_' {
            table[c] = IDENT_START | IDENT_CONTINUE;
        } else if b.is_ascii_digit() {
            table[c] = IDENT_CONTINUE;
        }
        c += 1;
    }
    let mut i = 0;
    while i < PUNCT_CHARS.len() {
        table[PUNCT_CHARS[i] as usize] |= PUNCT;
        i += 1;
    }
    table
}

/// The punctuation characters the compiler accepts in a punctuation token.
#[inline(always)]
pub fn is_punct_char(ch: u8) -> bool {
    CLASSES[ch as usize] & PUNCT != 0
}

/// `[A-Za-z_][A-Za-z0-9_]*`: every name the compiler accepts for a new identifier.
#[inline(always)]
pub fn is_plain_ident(name: &[u8]) -> bool {
    if name.is_empty() || CLASSES[name[0] as usize] & IDENT_START == 0 {
        return false;
    }
    word_end(name, 1) == name.len()
}

/// Where the identifier characters from `i` end.
fn word_end(b: &[u8], mut i: usize) -> usize {
    while i < b.len() && CLASSES[b[i] as usize] & IDENT_CONTINUE != 0 {
        i += 1;
    }
    i
}

/// How a literal of the core's answer becomes a token.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Lit<'a> {
    /// `"value"`, where `value` is printable ASCII without `"` or `\`, which `Literal::string`
    /// writes back unescaped.
    PlainStr(&'a str),
    /// An unsuffixed decimal integer without leading zeros, as `Literal::u128_unsuffixed`
    /// writes it.
    Int(u128),
    /// Any other literal that passed the checks: the compiler lexes its text.
    Lexed,
}

/// The literals the core writes: string literals as its `string_literal` builds them (text
/// other than control characters, `"` and `\`, and the escapes `\"` `\\` `\n` `\r` `\t`
/// `\0` `\u{...}`), and unsuffixed decimal integers without leading zeros. Anything else in an
/// answer must be a literal the input held, since the compiler's literal parser is not safe on
/// arbitrary text: an unterminated string makes it abort the macro, and a malformed number
/// (`0o1e`) or escape makes it report an error of its own.
///
/// The plain forms, which the core writes most (format strings and field indices), are built
/// locally; lexing a literal's text costs the compiler far more than building the token.
pub fn core_literal(text: &str) -> Option<Lit<'_>> {
    let b = text.as_bytes();
    if let [b'"', body @ .., b'"'] = b {
        // A plain loop: this runs for every string literal, unoptimised.
        let mut plain = true;
        let mut i = 0;
        while i < body.len() {
            let c = body[i];
            if c >= b' ' && c <= b'~' && c != b'"' && c != b'\\' {
                i += 1;
            } else if c == b'\\' {
                plain = false;
                i = escape_end(body, i + 1)?;
            } else if c >= 0x80 && !(c == 0xC2 && matches!(body.get(i + 1), Some(0x80..=0x9F))) {
                // Part of a character outside ASCII (the text is UTF-8); the C1 controls,
                // U+0080 to U+009F, are escaped.
                plain = false;
                i += 1;
            } else {
                return None;
            }
        }
        if plain {
            // The bytes are ASCII, so slicing at 1 and len - 1 keeps to char boundaries.
            return Some(Lit::PlainStr(&text[1..text.len() - 1]));
        }
        return Some(Lit::Lexed);
    }
    let canonical =
        !b.is_empty() && b.iter().all(u8::is_ascii_digit) && (b[0] != b'0' || b.len() == 1);
    if canonical {
        return text.parse().ok().map(Lit::Int);
    }
    None
}

/// Where the escape whose backslash is just before `at` ends, for the escapes a string
/// literal of the core holds.
fn escape_end(b: &[u8], at: usize) -> Option<usize> {
    match *b.get(at)? {
        b'"' | b'\\' | b'n' | b'r' | b't' | b'0' => Some(at + 1),
        b'u' if b.get(at + 1) == Some(&b'{') => {
            let mut i = at + 2;
            let mut value: u32 = 0;
            while let Some(digit) = b.get(i).and_then(|&c| (c as char).to_digit(16)) {
                if i - (at + 2) == 6 {
                    return None;
                }
                value = value * 16 + digit;
                i += 1;
            }
            if i == at + 2 || b.get(i) != Some(&b'}') || char::from_u32(value).is_none() {
                return None;
            }
            Some(i + 1)
        }
        _ => None,
    }
}

/// Names that are identifiers only in their plain form (`self`, not `r#self`).
pub fn cannot_be_raw(name: &[u8]) -> bool {
    NAMES_WITHOUT_RAW_FORM.iter().any(|&n| n == name)
}

/// What the derive's input held, as far as checking the output needs: tokens that pass for
/// valid because the compiler itself produced them.
pub trait Input {
    /// Where the input's identifier with this rawness and name is, if it held one.
    fn ident(&self, raw: bool, name: &str) -> Option<usize>;
    fn has_literal(&self, text: &str) -> bool;
}

/// A sink's error, with the record it came from.
fn at_byte(error: String, at: usize) -> String {
    format!("{} (record at byte {})", error, at)
}

fn utf8(bytes: &[u8], at: usize) -> Result<&str, String> {
    std::str::from_utf8(bytes).map_err(|_| format!("text at byte {} is not UTF-8", at))
}

/// Reads and checks a buffer from the core, handing each record to `sink` once it passed.
/// `span_count` is the size of the span table; identifiers outside the plain ASCII form and
/// literals other than those `core_literal` knows pass only when `input` held exactly that
/// token.
///
/// Each record's fixed part is bounds-checked once and then read in place (`read_*!`); names
/// and texts are borrowed from `buf`.
pub fn decode<'a, S: Sink<'a>>(
    buf: &'a [u8],
    span_count: usize,
    input: &dyn Input,
    sink: &mut S,
) -> Result<(), String> {
    if buf.len() < 4 || buf[..3] != HEADER[..3] {
        return Err("output buffer has no header".to_owned());
    }
    if buf[3] != HEADER[3] {
        return Err(format!(
            "output buffer has version {}, expected {}",
            buf[3], HEADER[3]
        ));
    }
    let n = buf.len();
    let mut pos = 4;
    let mut depth = 0usize;
    let mut names = 0usize;
    while pos < n {
        let at = pos;
        match buf[pos] {
            record::ident::TAG => {
                read_ident!(buf, n, pos, span_count => span, raw, name);
                let plain = is_plain_ident(name) && !(raw && cannot_be_raw(name));
                let name = if plain {
                    // SAFETY: a plain name is ASCII, so valid UTF-8.
                    unsafe { std::str::from_utf8_unchecked(name) }
                } else {
                    utf8(name, at)?
                };
                let found = if plain { None } else { input.ident(raw, name) };
                if !plain && found.is_none() {
                    let prefix = if raw { "r#" } else { "" };
                    return Err(format!(
                        "invalid identifier `{}{}` at byte {}",
                        prefix, name, at
                    ));
                }
                names += 1;
                if let Err(e) = sink.ident(span, raw, name, found) {
                    return Err(at_byte(e, at));
                }
            }
            record::ident_again::TAG => {
                read_ident_again!(buf, n, pos, span_count => span, index);
                let index = index as usize;
                if index >= names {
                    return Err(format!(
                        "identifier record at byte {} repeats name {} of {}",
                        at, index, names
                    ));
                }
                if let Err(e) = sink.ident_again(span, index) {
                    return Err(at_byte(e, at));
                }
            }
            record::punct::TAG => {
                read_punct!(buf, n, pos, span_count => span, ch, joint);
                if !is_punct_char(ch) {
                    return Err(format!(
                        "invalid punctuation byte {:#04x} at byte {}",
                        ch, at
                    ));
                }
                sink.punct(span, ch as char, joint);
            }
            record::literal::TAG => {
                read_literal!(buf, n, pos, span_count => span, text);
                let text = utf8(text, at)?;
                let lit = match core_literal(text) {
                    Some(lit) => lit,
                    None if input.has_literal(text) => Lit::Lexed,
                    None => return Err(format!("invalid literal {:?} at byte {}", text, at)),
                };
                if let Err(e) = sink.literal(span, text, lit) {
                    return Err(at_byte(e, at));
                }
            }
            record::open::TAG => {
                read_open!(buf, n, pos, span_count => delimiter, span, open, close);
                depth += 1;
                sink.open(delimiter, span, open, close);
            }
            record::close::TAG => {
                if depth == 0 {
                    return Err(format!("group close without open at byte {}", at));
                }
                read_close!(buf, n, pos, span_count);
                depth -= 1;
                if let Err(e) = sink.close() {
                    return Err(at_byte(e, at));
                }
            }
            tag => return Err(format!("unknown record tag {} at byte {}", tag, at)),
        }
    }
    if depth != 0 {
        return Err(format!("{} unclosed group(s) at end of output", depth));
    }
    Ok(())
}
