//! The wire format shared with the core, and the checks every record from the core passes before
//! a token is built from it. Plain Rust with no compiler calls, so it is tested by `cargo test`.

pub const HEADER: [u8; 4] = [b'S', b'N', b'W', 3];
pub const TAG_IDENT: u8 = 0;
pub const TAG_PUNCT: u8 = 1;
pub const TAG_LITERAL: u8 = 2;
pub const TAG_OPEN: u8 = 3;
pub const TAG_CLOSE: u8 = 4;
pub const TAG_IDENT_AGAIN: u8 = 6;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Delim {
    Parenthesis = 0,
    Brace = 1,
    Bracket = 2,
    None = 3,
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
    fn literal(&mut self, span: u32, text: &'a str) -> Result<(), String>;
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
    let punct = b"=<>!~+-*/%^&|@.,;:#$?'";
    let mut i = 0;
    while i < punct.len() {
        table[punct[i] as usize] |= PUNCT;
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

/// What a quoted literal may hold: `"..."` and `'.'` (Unicode), `b"..."` and `b'.'`
/// (ASCII text, any byte by escape), `c"..."` (Unicode, any byte by escape, no NUL).
#[derive(Clone, Copy, PartialEq, Eq)]
enum Quoted {
    Text,
    Bytes,
    CStr,
}

/// A literal the compiler's token constructors spell exactly as `text`.
#[derive(Debug, PartialEq, Eq)]
pub enum Plain<'a> {
    /// `"value"`, where `value` is printable ASCII without `"` or `\`, which
    /// `Literal::string` writes back unescaped.
    Str(&'a str),
    /// An unsuffixed decimal integer without leading zeros, as `Literal::u128_unsuffixed`
    /// writes it.
    Int(u128),
}

/// Recognises the literals the core writes most (format strings and field indices), which
/// are then built locally. Parsing a literal's text makes the compiler lex it as a new
/// source text, which costs far more than building the token.
pub fn plain_literal(text: &str) -> Option<Plain<'_>> {
    let b = text.as_bytes();
    if let [b'"', inner @ .., b'"'] = b {
        // A plain loop: this runs for every string literal, unoptimised.
        let mut i = 0;
        while i < inner.len() {
            let c = inner[i];
            if c < b' ' || c > b'~' || c == b'"' || c == b'\\' {
                return None;
            }
            i += 1;
        }
        // The bytes are ASCII, so slicing at 1 and len - 1 keeps to char boundaries.
        return Some(Plain::Str(&text[1..text.len() - 1]));
    }
    let canonical =
        !b.is_empty() && b.iter().all(u8::is_ascii_digit) && (b[0] != b'0' || b.len() == 1);
    if canonical {
        return text.parse().ok().map(Plain::Int);
    }
    None
}

/// Whether `text` is exactly one literal token that the compiler lexes without complaint.
///
/// The compiler's own literal parser is not safe to hand arbitrary text: an unterminated
/// string or a comment makes it report a lexer error and abort the macro, and a malformed
/// escape or number makes it emit an error of its own. So every literal from the core that
/// the input did not hold must pass this check first. It follows the lexical grammar of
/// literals, with restrictions the core never needs to go beyond: no leading `-`, suffixes
/// only on numbers and only plain ASCII identifiers.
pub fn is_valid_literal(text: &str) -> bool {
    let b = text.as_bytes();
    let end = match b.first() {
        Some(b'"') => quoted_end(text, 1, Quoted::Text),
        Some(b'\'') => char_end(text, 1, Quoted::Text),
        Some(b'b') => match b.get(1) {
            Some(b'"') => quoted_end(text, 2, Quoted::Bytes),
            Some(b'\'') => char_end(text, 2, Quoted::Bytes),
            Some(b'r') => raw_end(text, 2, Quoted::Bytes),
            _ => None,
        },
        Some(b'c') => match b.get(1) {
            Some(b'"') => quoted_end(text, 2, Quoted::CStr),
            Some(b'r') => raw_end(text, 2, Quoted::CStr),
            _ => None,
        },
        Some(b'r') => raw_end(text, 1, Quoted::Text),
        Some(b'0'..=b'9') => return valid_number(b),
        _ => None,
    };
    // A suffix on a string or character is lexed, then refused by the parser.
    end == Some(text.len())
}

/// Nothing, or an identifier other than `_`.
fn valid_suffix(suffix: &str) -> bool {
    suffix.is_empty() || (suffix != "_" && is_plain_ident(suffix.as_bytes()))
}

/// Reads one escape; `at` is just past the backslash. Gives the position after it and the
/// value it stands for, or `None` for an escape the lexer rejects in this kind of literal.
fn escape(b: &[u8], at: usize, kind: Quoted) -> Option<(usize, u32)> {
    let simple = |v: u8| Some((at + 1, u32::from(v)));
    match *b.get(at)? {
        b'n' => simple(b'\n'),
        b'r' => simple(b'\r'),
        b't' => simple(b'\t'),
        b'\\' => simple(b'\\'),
        b'0' => simple(0),
        b'\'' => simple(b'\''),
        b'"' => simple(b'"'),
        b'x' => {
            let hi = (*b.get(at + 1)? as char).to_digit(16)?;
            let lo = (*b.get(at + 2)? as char).to_digit(16)?;
            let value = hi * 16 + lo;
            // In text literals `\x` names an ASCII character; bytes take any value.
            if kind == Quoted::Text && value > 0x7F {
                return None;
            }
            Some((at + 3, value))
        }
        b'u' if kind != Quoted::Bytes => {
            if *b.get(at + 1)? != b'{' {
                return None;
            }
            let mut i = at + 2;
            let mut digits = 0;
            let mut value: u32 = 0;
            loop {
                match *b.get(i)? {
                    b'}' => break,
                    b'_' if digits > 0 => {}
                    c => {
                        let d = (c as char).to_digit(16)?;
                        digits += 1;
                        if digits > 6 {
                            return None;
                        }
                        value = value * 16 + d;
                    }
                }
                i += 1;
            }
            if digits == 0 || char::from_u32(value).is_none() {
                return None;
            }
            Some((i + 1, value))
        }
        _ => None,
    }
}

/// `"..."` from `start` (just past the opening quote) to just past the closing quote.
fn quoted_end(text: &str, start: usize, kind: Quoted) -> Option<usize> {
    let b = text.as_bytes();
    let mut i = start;
    loop {
        match *b.get(i)? {
            b'"' => return Some(i + 1),
            b'\r' => return None,
            b'\\' if b.get(i + 1) == Some(&b'\n') => {
                // A line continuation: the newline and the whitespace after it.
                i += 2;
                while matches!(b.get(i), Some(b' ' | b'\t' | b'\n')) {
                    i += 1;
                }
            }
            b'\\' => {
                let (next, value) = escape(b, i + 1, kind)?;
                if kind == Quoted::CStr && value == 0 {
                    return None;
                }
                i = next;
            }
            0 if kind == Quoted::CStr => return None,
            c if kind == Quoted::Bytes && !c.is_ascii() => return None,
            _ => i += 1,
        }
    }
}

/// `'.'` from `start` (just past the opening quote) to just past the closing quote.
fn char_end(text: &str, start: usize, kind: Quoted) -> Option<usize> {
    let b = text.as_bytes();
    let next = match *b.get(start)? {
        b'\\' => escape(b, start + 1, kind)?.0,
        b'\'' | b'\n' | b'\r' | b'\t' => return None,
        c if kind == Quoted::Bytes && !c.is_ascii() => return None,
        _ => start + text[start..].chars().next()?.len_utf8(),
    };
    if *b.get(next)? != b'\'' {
        return None;
    }
    Some(next + 1)
}

/// `r#"..."#` from `start` (just past the `r`) to just past the closing hashes.
fn raw_end(text: &str, start: usize, kind: Quoted) -> Option<usize> {
    let b = text.as_bytes();
    let mut i = start;
    while b.get(i) == Some(&b'#') {
        i += 1;
    }
    let hashes = i - start;
    if hashes > 255 || *b.get(i)? != b'"' {
        return None;
    }
    i += 1;
    loop {
        match *b.get(i)? {
            b'"' if b.len() - (i + 1) >= hashes
                && b[i + 1..i + 1 + hashes].iter().all(|&c| c == b'#') =>
            {
                return Some(i + 1 + hashes);
            }
            b'\r' => return None,
            0 if kind == Quoted::CStr => return None,
            c if kind == Quoted::Bytes && !c.is_ascii() => return None,
            _ => i += 1,
        }
    }
}

/// Integer and float literals: `0x`, `0o`, `0b` and decimal digits with `_`, a fraction,
/// an exponent, and a suffix.
fn valid_number(b: &[u8]) -> bool {
    let digits = |from: usize, radix: u32| -> (usize, usize) {
        // (end, count of real digits); `_` separates but does not count.
        let mut i = from;
        let mut count = 0;
        while let Some(&c) = b.get(i) {
            if c == b'_' {
            } else if (c as char).is_digit(radix) {
                count += 1;
            } else {
                break;
            }
            i += 1;
        }
        (i, count)
    };
    let rest = |at: usize| std::str::from_utf8(&b[at..]).map_or(false, valid_suffix);
    let radix = match (b[0], b.get(1)) {
        (b'0', Some(b'x')) => 16,
        (b'0', Some(b'o')) => 8,
        (b'0', Some(b'b')) => 2,
        _ => 10,
    };
    if radix != 10 {
        let (end, count) = digits(2, radix);
        // A decimal digit beyond the radix would be lexed as part of the number.
        return count > 0 && !b.get(end).map_or(false, u8::is_ascii_digit) && rest(end);
    }
    let (mut i, _) = digits(0, 10);
    if b.get(i) == Some(&b'.') {
        match b.get(i + 1) {
            None => return true,
            Some(c) if c.is_ascii_digit() => i = digits(i + 1, 10).0,
            Some(_) => return false,
        }
    }
    if matches!(b.get(i), Some(b'e' | b'E')) {
        i += 1;
        if matches!(b.get(i), Some(b'+' | b'-')) {
            i += 1;
        }
        let (end, count) = digits(i, 10);
        if count == 0 {
            return false;
        }
        i = end;
    }
    rest(i)
}

/// Names that have no raw form.
fn cannot_be_raw(name: &[u8]) -> bool {
    matches!(name, b"_" | b"self" | b"super" | b"crate" | b"Self")
}

/// What the derive's input held, as far as checking the output needs: tokens that pass for
/// valid because the compiler itself produced them.
pub trait Input {
    /// Where the input's identifier with this rawness and name is, if it held one.
    fn ident(&self, raw: bool, name: &str) -> Option<usize>;
    fn has_literal(&self, text: &str) -> bool;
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

fn truncated(at: usize) -> String {
    format!("truncated record at byte {}", at)
}

fn bad_span(handle: u32, at: usize) -> String {
    format!("span handle {} at byte {} out of range", handle, at)
}

/// The span handle at `$from`, which must name the call site or an entry of the span table;
/// otherwise `decode` returns the error for the record at `$at`. A macro, not a function
/// returning `Result`: in an unoptimised build that costs a call per handle.
macro_rules! span_handle {
    ($b:expr, $from:expr, $span_count:expr, $at:expr) => {{
        let handle = le32!($b, $from);
        if handle as usize > $span_count {
            return Err(bad_span(handle, $at));
        }
        handle
    }};
}

/// The `len` bytes at `from`, which must be there.
#[inline(always)]
fn bytes(buf: &[u8], from: usize, len: usize, at: usize) -> Result<&[u8], String> {
    if buf.len() - from < len {
        return Err(truncated(at));
    }
    Ok(&buf[from..from + len])
}

fn utf8(bytes: &[u8], at: usize) -> Result<&str, String> {
    std::str::from_utf8(bytes).map_err(|_| format!("text at byte {} is not UTF-8", at))
}

/// Reads and checks a buffer from the core, handing each record to `sink` once it passed.
/// `span_count` is the size of the span table; identifiers outside the plain ASCII form and
/// literals `is_valid_literal` refuses pass only when `input` held exactly that token.
///
/// Each record's fixed part is bounds-checked once and then read in place; names and texts
/// are borrowed from `buf`.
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
            TAG_IDENT => {
                // span u32, flags u8, length u32, name
                if n - pos < 10 {
                    return Err(truncated(at));
                }
                let handle = span_handle!(buf, pos + 1, span_count, at);
                let raw = match buf[pos + 5] {
                    0 => false,
                    1 => true,
                    flags => return Err(format!("identifier flags {} at byte {}", flags, at)),
                };
                let len = le32!(buf, pos + 6) as usize;
                let name = bytes(buf, pos + 10, len, at)?;
                pos += 10 + len;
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
                    return Err(format!("invalid identifier `{}{}`", prefix, name));
                }
                names += 1;
                sink.ident(handle, raw, name, found)?;
            }
            TAG_IDENT_AGAIN => {
                // span u32, index u32
                if n - pos < 9 {
                    return Err(truncated(at));
                }
                let handle = span_handle!(buf, pos + 1, span_count, at);
                let index = le32!(buf, pos + 5) as usize;
                if index >= names {
                    return Err(format!(
                        "identifier record at byte {} repeats name {} of {}",
                        at, index, names
                    ));
                }
                pos += 9;
                sink.ident_again(handle, index)?;
            }
            TAG_PUNCT => {
                // span u32, character u8, spacing u8
                if n - pos < 7 {
                    return Err(truncated(at));
                }
                let handle = span_handle!(buf, pos + 1, span_count, at);
                let ch = buf[pos + 5];
                if !is_punct_char(ch) {
                    return Err(format!(
                        "invalid punctuation byte {:#04x} at byte {}",
                        ch, at
                    ));
                }
                let joint = match buf[pos + 6] {
                    0 => false,
                    1 => true,
                    s => return Err(format!("spacing {} at byte {}", s, at)),
                };
                pos += 7;
                sink.punct(handle, ch as char, joint);
            }
            TAG_LITERAL => {
                // span u32, length u32, text
                if n - pos < 9 {
                    return Err(truncated(at));
                }
                let handle = span_handle!(buf, pos + 1, span_count, at);
                let len = le32!(buf, pos + 5) as usize;
                let text = utf8(bytes(buf, pos + 9, len, at)?, at)?;
                pos += 9 + len;
                if !is_valid_literal(text) && !input.has_literal(text) {
                    return Err(format!("invalid literal {:?} at byte {}", text, at));
                }
                sink.literal(handle, text)?;
            }
            TAG_OPEN => {
                // delimiter u8, span u32, open u32, close u32
                if n - pos < 14 {
                    return Err(truncated(at));
                }
                let delimiter = match buf[pos + 1] {
                    0 => Delim::Parenthesis,
                    1 => Delim::Brace,
                    2 => Delim::Bracket,
                    3 => Delim::None,
                    d => return Err(format!("delimiter {} at byte {}", d, at)),
                };
                let whole = span_handle!(buf, pos + 2, span_count, at);
                let open = span_handle!(buf, pos + 6, span_count, at);
                let close = span_handle!(buf, pos + 10, span_count, at);
                pos += 14;
                depth += 1;
                sink.open(delimiter, whole, open, close);
            }
            TAG_CLOSE => {
                if depth == 0 {
                    return Err(format!("group close without open at byte {}", at));
                }
                depth -= 1;
                pos += 1;
                sink.close()?;
            }
            tag => return Err(format!("unknown record tag {} at byte {}", tag, at)),
        }
    }
    if depth != 0 {
        return Err(format!("{} unclosed group(s) at end of output", depth));
    }
    Ok(())
}
