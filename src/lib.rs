//! `#[derive(Error)]` for `std::error::Error`.
//!
//! This crate is the compiler-facing shim: it turns the declaration's tokens into a flat byte
//! buffer, hands it to the C++ core (compiled by build.rs), and turns the buffer that comes back
//! into tokens again. Spans never leave this side: the buffer carries indices into a table kept
//! here. Every buffer the core returns is checked before any token is built from it, so that a
//! fault in the core becomes one `compile_error!` at the call site instead of a panic inside the
//! compiler. Users depend on the `snagwell` crate, which re-exports this derive.

extern crate proc_macro;

use std::collections::{HashMap, HashSet};
use std::os::raw::c_int;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use wire::{Delim, Record};

#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    match expand(input) {
        Ok(tokens) => tokens,
        Err(what) => internal_error(&what),
    }
}

extern "C" {
    fn snagwell_derive_error(
        input: *const u8,
        input_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> c_int;
    fn snagwell_free(ptr: *mut u8, len: usize);
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let encoded = encode(input)?;
    let output = call_core(&encoded.buf)?;
    let records = wire::decode(output.bytes(), encoded.spans.len(), &encoded)?;
    drop(output);
    build(&records, &encoded)
}

/// The buffer handed to the core, with what decoding its answer needs.
struct Encoded {
    buf: Vec<u8>,
    /// Handle `i` (from 1) names `spans[i - 1]`; handle 0 is the call site.
    spans: Vec<Span>,
    /// Input identifiers outside `[A-Za-z_][A-Za-z0-9_]*` (non-ASCII names, `$crate`), keyed by
    /// raw flag and name. Such a name may come back only as it went in, and is then rebuilt
    /// from the compiler's own identifier, which it is known to accept.
    unusual_idents: HashMap<(bool, String), Ident>,
    /// Input literals that `wire::is_valid_literal` does not vouch for. The compiler lexed them,
    /// so they may come back unchanged.
    unusual_literals: HashSet<String>,
}

impl wire::Input for Encoded {
    fn has_ident(&self, raw: bool, name: &str) -> bool {
        self.unusual_idents.contains_key(&(raw, name.to_owned()))
    }
    fn has_literal(&self, text: &str) -> bool {
        self.unusual_literals.contains(text)
    }
}

impl Encoded {
    fn span(&mut self, span: Span) -> Result<u32, String> {
        self.spans.push(span);
        u32::try_from(self.spans.len()).map_err(|_| "input has too many tokens".to_owned())
    }

    fn text(&mut self, text: &str) -> Result<(), String> {
        let len = u32::try_from(text.len()).map_err(|_| "input token too long".to_owned())?;
        self.buf.extend_from_slice(&len.to_le_bytes());
        self.buf.extend_from_slice(text.as_bytes());
        Ok(())
    }

    fn u32(&mut self, v: u32) {
        self.buf.extend_from_slice(&v.to_le_bytes());
    }
}

/// Writes the input as wire records. The walk keeps its own stack of group iterators: derive
/// input may nest groups far deeper than the thread's stack would allow recursion.
fn encode(input: TokenStream) -> Result<Encoded, String> {
    let mut e = Encoded {
        buf: Vec::with_capacity(4096),
        spans: Vec::new(),
        unusual_idents: HashMap::new(),
        unusual_literals: HashSet::new(),
    };
    e.buf.extend_from_slice(&wire::HEADER);
    let mut stack = vec![input.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let tree = match iter.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    e.buf.push(wire::TAG_CLOSE);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                let (raw, name) = match text.strip_prefix("r#") {
                    Some(name) => (true, name.to_owned()),
                    None => (false, text),
                };
                let span = e.span(ident.span())?;
                e.buf.push(wire::TAG_IDENT);
                e.u32(span);
                e.buf.push(raw as u8);
                e.text(&name)?;
                if !wire::is_plain_ident(&name) {
                    e.unusual_idents.entry((raw, name)).or_insert(ident);
                }
            }
            TokenTree::Punct(punct) => {
                let ch = punct.as_char();
                if !ch.is_ascii() {
                    return Err(format!("punctuation `{}` is not ASCII", ch));
                }
                let span = e.span(punct.span())?;
                e.buf.push(wire::TAG_PUNCT);
                e.u32(span);
                e.buf.push(ch as u8);
                e.buf.push((punct.spacing() == Spacing::Joint) as u8);
            }
            TokenTree::Literal(literal) => {
                let span = e.span(literal.span())?;
                e.buf.push(wire::TAG_LITERAL);
                e.u32(span);
                let text = literal.to_string();
                e.text(&text)?;
                if !wire::is_valid_literal(&text) {
                    e.unusual_literals.insert(text);
                }
            }
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => Delim::Parenthesis,
                    Delimiter::Brace => Delim::Brace,
                    Delimiter::Bracket => Delim::Bracket,
                    Delimiter::None => Delim::None,
                };
                let whole = e.span(group.span())?;
                let open = e.span(group.span_open())?;
                let close = e.span(group.span_close())?;
                e.buf.push(wire::TAG_OPEN);
                e.buf.push(delimiter as u8);
                e.u32(whole);
                e.u32(open);
                e.u32(close);
                stack.push(group.stream().into_iter());
            }
        }
    }
    Ok(e)
}

/// The core's output buffer, released through the core's own deallocator.
struct Output {
    ptr: *mut u8,
    len: usize,
}

impl Output {
    fn bytes(&self) -> &[u8] {
        if self.ptr.is_null() {
            &[]
        } else {
            // SAFETY: the core handed out `len` initialised bytes at `ptr`, which stay valid
            // until `snagwell_free`, called only on drop.
            unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
        }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: `ptr` and `len` are exactly what the core returned, freed once.
            unsafe { snagwell_free(self.ptr, self.len) }
        }
    }
}

/// Runs the core on an encoded buffer. A nonzero status carries the core's message.
fn call_core(input: &[u8]) -> Result<Output, String> {
    let mut out = Output {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: `input` is a live slice; `out` receives a buffer the core owns, or stays null.
    let status =
        unsafe { snagwell_derive_error(input.as_ptr(), input.len(), &mut out.ptr, &mut out.len) };
    if status != 0 {
        let message = String::from_utf8_lossy(out.bytes()).into_owned();
        return Err(if message.is_empty() {
            format!("the core failed with status {}", status)
        } else {
            message
        });
    }
    Ok(out)
}

fn span_of(handle: u32, encoded: &Encoded) -> Result<Span, String> {
    if handle == 0 {
        return Ok(Span::call_site());
    }
    encoded
        .spans
        .get(handle as usize - 1)
        .copied()
        .ok_or_else(|| format!("span handle {} out of range", handle))
}

/// Builds compiler tokens from records that `wire::decode` accepted, again without recursion.
fn build(records: &[Record], encoded: &Encoded) -> Result<TokenStream, String> {
    // The group being filled: its tokens, and its delimiter and span once it is closed.
    let mut frames: Vec<(Vec<TokenTree>, Delimiter, Span)> =
        vec![(Vec::new(), Delimiter::None, Span::call_site())];
    for record in records {
        let tree: TokenTree = match record {
            Record::Ident { span, raw, name } => {
                let span = span_of(*span, encoded)?;
                let mut ident = if wire::is_plain_ident(name) {
                    if *raw {
                        Ident::new_raw(name, span)
                    } else {
                        Ident::new(name, span)
                    }
                } else {
                    match encoded.unusual_idents.get(&(*raw, name.clone())) {
                        Some(ident) => ident.clone(),
                        None => return Err(format!("identifier `{}` was not in the input", name)),
                    }
                };
                ident.set_span(span);
                ident.into()
            }
            Record::Punct { span, ch, joint } => {
                let spacing = if *joint {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(*ch, spacing);
                punct.set_span(span_of(*span, encoded)?);
                punct.into()
            }
            Record::Literal { span, text } => {
                let mut literal: Literal = text
                    .parse()
                    .map_err(|_| format!("the compiler rejects the literal `{}`", text))?;
                literal.set_span(span_of(*span, encoded)?);
                literal.into()
            }
            Record::Open {
                delimiter, span, ..
            } => {
                let delimiter = match delimiter {
                    Delim::Parenthesis => Delimiter::Parenthesis,
                    Delim::Brace => Delimiter::Brace,
                    Delim::Bracket => Delimiter::Bracket,
                    Delim::None => Delimiter::None,
                };
                // The compiler's token API takes one span for a new group and derives both
                // delimiter spans from it, so the separate open and close handles (checked
                // by the decoder) go unused here.
                frames.push((Vec::new(), delimiter, span_of(*span, encoded)?));
                continue;
            }
            Record::Close => {
                if frames.len() < 2 {
                    return Err("unbalanced group close".to_owned());
                }
                let (tokens, delimiter, span) = match frames.pop() {
                    Some(frame) => frame,
                    None => return Err("unbalanced group close".to_owned()),
                };
                let mut group = Group::new(delimiter, tokens.into_iter().collect());
                group.set_span(span);
                group.into()
            }
        };
        match frames.last_mut() {
            Some(frame) => frame.0.push(tree),
            None => return Err("unbalanced group close".to_owned()),
        }
    }
    if frames.len() != 1 {
        return Err("unclosed group".to_owned());
    }
    match frames.pop() {
        Some((tokens, _, _)) => Ok(tokens.into_iter().collect()),
        None => Err("unclosed group".to_owned()),
    }
}

/// `::core::compile_error! { "internal error in derive(Error): WHAT" }` at the call site.
fn internal_error(what: &str) -> TokenStream {
    let message = format!("internal error in derive(Error): {}", what);
    let tokens: Vec<TokenTree> = vec![
        Punct::new(':', Spacing::Joint).into(),
        Punct::new(':', Spacing::Alone).into(),
        Ident::new("core", Span::call_site()).into(),
        Punct::new(':', Spacing::Joint).into(),
        Punct::new(':', Spacing::Alone).into(),
        Ident::new("compile_error", Span::call_site()).into(),
        Punct::new('!', Spacing::Alone).into(),
        Group::new(
            Delimiter::Brace,
            TokenTree::from(Literal::string(&message)).into(),
        )
        .into(),
    ];
    tokens.into_iter().collect()
}

/// The wire format shared with the core, and the checks every buffer from the core passes before
/// tokens are built from it. Plain Rust with no compiler calls, so it is tested by `cargo test`.
mod wire {
    pub const HEADER: [u8; 4] = [b'S', b'N', b'W', 1];
    pub const TAG_IDENT: u8 = 0;
    pub const TAG_PUNCT: u8 = 1;
    pub const TAG_LITERAL: u8 = 2;
    pub const TAG_OPEN: u8 = 3;
    pub const TAG_CLOSE: u8 = 4;

    #[derive(Clone, Copy, Debug, PartialEq, Eq)]
    pub enum Delim {
        Parenthesis = 0,
        Brace = 1,
        Bracket = 2,
        None = 3,
    }

    #[derive(Debug, PartialEq, Eq)]
    pub enum Record {
        Ident {
            span: u32,
            raw: bool,
            name: String,
        },
        Punct {
            span: u32,
            ch: char,
            joint: bool,
        },
        Literal {
            span: u32,
            text: String,
        },
        Open {
            delimiter: Delim,
            span: u32,
            open: u32,
            close: u32,
        },
        Close,
    }

    /// The punctuation characters the compiler accepts in a punctuation token.
    pub fn is_punct_char(ch: u8) -> bool {
        b"=<>!~+-*/%^&|@.,;:#$?'".contains(&ch)
    }

    /// `[A-Za-z_][A-Za-z0-9_]*`: every name the compiler accepts for a new identifier.
    pub fn is_plain_ident(name: &str) -> bool {
        let mut bytes = name.bytes();
        match bytes.next() {
            Some(b) if b.is_ascii_alphabetic() || b == b'_' => {}
            _ => return false,
        }
        bytes.all(|b| b.is_ascii_alphanumeric() || b == b'_')
    }

    /// What a quoted literal may hold: `"..."` and `'.'` (Unicode), `b"..."` and `b'.'`
    /// (ASCII text, any byte by escape), `c"..."` (Unicode, any byte by escape, no NUL).
    #[derive(Clone, Copy, PartialEq, Eq)]
    enum Quoted {
        Text,
        Bytes,
        CStr,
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
        suffix.is_empty() || (suffix != "_" && is_plain_ident(suffix))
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
    fn cannot_be_raw(name: &str) -> bool {
        matches!(name, "_" | "self" | "super" | "crate" | "Self")
    }

    struct Reader<'a> {
        buf: &'a [u8],
        pos: usize,
    }

    impl<'a> Reader<'a> {
        fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
            if self.buf.len() - self.pos < n {
                return Err(format!("truncated record at byte {}", self.pos));
            }
            let bytes = &self.buf[self.pos..self.pos + n];
            self.pos += n;
            Ok(bytes)
        }

        fn u8(&mut self) -> Result<u8, String> {
            Ok(self.take(1)?[0])
        }

        fn u32(&mut self) -> Result<u32, String> {
            let b = self.take(4)?;
            Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
        }

        fn text(&mut self) -> Result<String, String> {
            let at = self.pos;
            let len = self.u32()? as usize;
            let bytes = self.take(len)?;
            match std::str::from_utf8(bytes) {
                Ok(s) => Ok(s.to_owned()),
                Err(_) => Err(format!("text at byte {} is not UTF-8", at)),
            }
        }

        /// A span handle, which must name the call site or an entry of the span table.
        fn span(&mut self, span_count: usize) -> Result<u32, String> {
            let at = self.pos;
            let handle = self.u32()?;
            if handle as usize > span_count {
                return Err(format!(
                    "span handle {} at byte {} out of range",
                    handle, at
                ));
            }
            Ok(handle)
        }
    }

    /// What the derive's input held, as far as checking the output needs: tokens that pass for
    /// valid because the compiler itself produced them.
    pub trait Input {
        fn has_ident(&self, raw: bool, name: &str) -> bool;
        fn has_literal(&self, text: &str) -> bool;
    }

    /// Reads and checks a buffer from the core. `span_count` is the size of the span table;
    /// identifiers outside the plain ASCII form and literals `is_valid_literal` refuses pass
    /// only when `input` held exactly that token.
    pub fn decode(buf: &[u8], span_count: usize, input: &dyn Input) -> Result<Vec<Record>, String> {
        if buf.len() < 4 || buf[..3] != HEADER[..3] {
            return Err("output buffer has no header".to_owned());
        }
        if buf[3] != HEADER[3] {
            return Err(format!(
                "output buffer has version {}, expected {}",
                buf[3], HEADER[3]
            ));
        }
        let mut r = Reader { buf, pos: 4 };
        let mut records = Vec::new();
        let mut depth = 0usize;
        while r.pos < buf.len() {
            let at = r.pos;
            let record = match r.u8()? {
                TAG_IDENT => {
                    let span = r.span(span_count)?;
                    let raw = match r.u8()? {
                        0 => false,
                        1 => true,
                        flags => return Err(format!("identifier flags {} at byte {}", flags, at)),
                    };
                    let name = r.text()?;
                    let valid = if raw {
                        is_plain_ident(&name) && !cannot_be_raw(&name)
                    } else {
                        is_plain_ident(&name)
                    };
                    if !valid && !input.has_ident(raw, &name) {
                        let prefix = if raw { "r#" } else { "" };
                        return Err(format!("invalid identifier `{}{}`", prefix, name));
                    }
                    Record::Ident { span, raw, name }
                }
                TAG_PUNCT => {
                    let span = r.span(span_count)?;
                    let ch = r.u8()?;
                    if !is_punct_char(ch) {
                        return Err(format!(
                            "invalid punctuation byte {:#04x} at byte {}",
                            ch, at
                        ));
                    }
                    let joint = match r.u8()? {
                        0 => false,
                        1 => true,
                        s => return Err(format!("spacing {} at byte {}", s, at)),
                    };
                    Record::Punct {
                        span,
                        ch: ch as char,
                        joint,
                    }
                }
                TAG_LITERAL => {
                    let span = r.span(span_count)?;
                    let text = r.text()?;
                    if !is_valid_literal(&text) && !input.has_literal(&text) {
                        return Err(format!("invalid literal {:?} at byte {}", text, at));
                    }
                    Record::Literal { span, text }
                }
                TAG_OPEN => {
                    let delimiter = match r.u8()? {
                        0 => Delim::Parenthesis,
                        1 => Delim::Brace,
                        2 => Delim::Bracket,
                        3 => Delim::None,
                        d => return Err(format!("delimiter {} at byte {}", d, at)),
                    };
                    let span = r.span(span_count)?;
                    let open = r.span(span_count)?;
                    let close = r.span(span_count)?;
                    depth += 1;
                    Record::Open {
                        delimiter,
                        span,
                        open,
                        close,
                    }
                }
                TAG_CLOSE => {
                    if depth == 0 {
                        return Err(format!("group close without open at byte {}", at));
                    }
                    depth -= 1;
                    Record::Close
                }
                tag => return Err(format!("unknown record tag {} at byte {}", tag, at)),
            };
            records.push(record);
        }
        if depth != 0 {
            return Err(format!("{} unclosed group(s) at end of output", depth));
        }
        Ok(records)
    }

    #[cfg(test)]
    mod tests {
        use super::*;

        /// Builds buffers record by record, in the layout the core writes.
        #[derive(Clone)]
        struct Buf(Vec<u8>);

        impl Buf {
            fn new() -> Buf {
                Buf(HEADER.to_vec())
            }
            fn u32(mut self, v: u32) -> Buf {
                self.0.extend_from_slice(&v.to_le_bytes());
                self
            }
            fn text(self, s: &[u8]) -> Buf {
                let mut b = self.u32(s.len() as u32);
                b.0.extend_from_slice(s);
                b
            }
            fn ident(mut self, span: u32, raw: bool, name: &[u8]) -> Buf {
                self.0.push(TAG_IDENT);
                let mut b = self.u32(span);
                b.0.push(raw as u8);
                b.text(name)
            }
            fn punct(mut self, span: u32, ch: u8, spacing: u8) -> Buf {
                self.0.push(TAG_PUNCT);
                let mut b = self.u32(span);
                b.0.extend_from_slice(&[ch, spacing]);
                b
            }
            fn literal(mut self, span: u32, text: &[u8]) -> Buf {
                self.0.push(TAG_LITERAL);
                self.u32(span).text(text)
            }
            fn open(mut self, delimiter: u8, span: u32, open: u32, close: u32) -> Buf {
                self.0.extend_from_slice(&[TAG_OPEN, delimiter]);
                self.u32(span).u32(open).u32(close)
            }
            fn close(mut self) -> Buf {
                self.0.push(TAG_CLOSE);
                self
            }
            fn raw(mut self, bytes: &[u8]) -> Buf {
                self.0.extend_from_slice(bytes);
                self
            }
        }

        /// The input of these tests held the identifiers `été`, `r#ñ` and `$crate`, and the
        /// suffixed string `"a"x`, which the literal check alone refuses.
        struct Seen;

        impl Input for Seen {
            fn has_ident(&self, raw: bool, name: &str) -> bool {
                matches!(
                    (raw, name),
                    (false, "été") | (true, "ñ") | (false, "$crate")
                )
            }
            fn has_literal(&self, text: &str) -> bool {
                text == "\"a\"x"
            }
        }

        const SPANS: usize = 5;

        fn check(buf: &Buf) -> Result<Vec<Record>, String> {
            decode(&buf.0, SPANS, &Seen)
        }

        // `::core::compile_error! { "x" }` as the core writes a diagnostic.
        fn compile_error() -> Buf {
            Buf::new()
                .punct(1, b':', 1)
                .punct(1, b':', 0)
                .ident(1, false, b"core")
                .punct(1, b':', 1)
                .punct(1, b':', 0)
                .ident(1, false, b"compile_error")
                .punct(1, b'!', 0)
                .open(1, 2, 3, 4)
                .literal(5, b"\"x\"")
                .close()
        }

        #[test]
        fn accepts_every_record_kind() {
            let buf = compile_error()
                .ident(0, true, b"type")
                .ident(0, false, "été".as_bytes())
                .ident(0, true, "ñ".as_bytes())
                .ident(0, false, b"$crate")
                .ident(0, false, b"_")
                .open(3, 0, 0, 0)
                .punct(0, b'\'', 1)
                .ident(0, false, b"a")
                .close()
                .literal(0, b"\"a\"x");
            let records = check(&buf).expect("valid buffer");
            assert_eq!(records.len(), 20);
            assert_eq!(
                records[0],
                Record::Punct {
                    span: 1,
                    ch: ':',
                    joint: true
                }
            );
            assert_eq!(
                records[7],
                Record::Open {
                    delimiter: Delim::Brace,
                    span: 2,
                    open: 3,
                    close: 4
                }
            );
            assert_eq!(
                records[8],
                Record::Literal {
                    span: 5,
                    text: "\"x\"".to_owned()
                }
            );
            assert_eq!(records[9], Record::Close);
            assert_eq!(
                records[10],
                Record::Ident {
                    span: 0,
                    raw: true,
                    name: "type".to_owned()
                }
            );
            assert_eq!(
                records[14],
                Record::Ident {
                    span: 0,
                    raw: false,
                    name: "_".to_owned()
                }
            );
        }

        #[test]
        fn rejects_hostile_buffers() {
            let b = Buf::new;
            let cases: Vec<(&str, Buf, &str)> = vec![
                ("no header", Buf(vec![]), "no header"),
                ("wrong magic", Buf(b"SNX\x01".to_vec()), "no header"),
                ("wrong version", Buf(b"SNW\x02".to_vec()), "version 2"),
                ("unknown tag", b().raw(&[9]), "unknown record tag 9"),
                (
                    "span past the table",
                    b().ident(6, false, b"a"),
                    "span handle 6",
                ),
                ("huge span", b().punct(u32::MAX, b'+', 0), "out of range"),
                (
                    "open span past the table",
                    b().open(0, 0, 6, 0).close(),
                    "span handle 6",
                ),
                (
                    "close span past the table",
                    b().open(0, 0, 0, 6).close(),
                    "span handle 6",
                ),
                (
                    "literal span past the table",
                    b().literal(6, b"1"),
                    "span handle 6",
                ),
                (
                    "ident flags",
                    b().raw(&[0, 0, 0, 0, 0, 2]).text(b"a"),
                    "flags 2",
                ),
                ("truncated span", b().raw(&[0, 1, 0]), "truncated"),
                (
                    "length past the end",
                    b().raw(&[2, 0, 0, 0, 0, 9, 0, 0, 0, b'1']),
                    "truncated",
                ),
                (
                    "length near 4 GiB",
                    b().raw(&[2, 0, 0, 0, 0]).u32(u32::MAX),
                    "truncated",
                ),
                ("text not UTF-8", b().literal(0, b"\"\xff\""), "not UTF-8"),
                (
                    "surrogate in text",
                    b().literal(0, b"\"\xed\xa0\x80\""),
                    "not UTF-8",
                ),
                ("empty literal", b().literal(0, b""), "invalid literal \"\""),
                (
                    "unterminated string",
                    b().literal(0, b"\"abc"),
                    "invalid literal \"\\\"abc\"",
                ),
                (
                    "suffix not held by the input",
                    b().literal(0, b"'a'x"),
                    "invalid literal",
                ),
                (
                    "empty ident",
                    b().ident(0, false, b""),
                    "invalid identifier ``",
                ),
                (
                    "ident starting with a digit",
                    b().ident(0, false, b"1a"),
                    "`1a`",
                ),
                ("ident with a dash", b().ident(0, false, b"a-b"), "`a-b`"),
                ("ident with a space", b().ident(0, false, b"a b"), "`a b`"),
                (
                    "raw prefix in the name",
                    b().ident(0, false, b"r#a"),
                    "`r#a`",
                ),
                ("raw underscore", b().ident(0, true, b"_"), "`r#_`"),
                ("raw self", b().ident(0, true, b"self"), "`r#self`"),
                ("raw Self", b().ident(0, true, b"Self"), "`r#Self`"),
                ("raw super", b().ident(0, true, b"super"), "`r#super`"),
                ("raw crate", b().ident(0, true, b"crate"), "`r#crate`"),
                ("empty raw ident", b().ident(0, true, b""), "`r#`"),
                (
                    "non-ASCII not in input",
                    b().ident(0, false, "ñ".as_bytes()),
                    "`ñ`",
                ),
                (
                    "non-ASCII with other rawness",
                    b().ident(0, true, "été".as_bytes()),
                    "`r#été`",
                ),
                (
                    "letter as punct",
                    b().punct(0, b'a', 0),
                    "punctuation byte 0x61",
                ),
                (
                    "paren as punct",
                    b().punct(0, b'(', 0),
                    "punctuation byte 0x28",
                ),
                ("NUL as punct", b().punct(0, 0, 0), "punctuation byte 0x00"),
                (
                    "non-ASCII punct",
                    b().punct(0, 0xc3, 0),
                    "punctuation byte 0xc3",
                ),
                ("spacing 2", b().punct(0, b'+', 2), "spacing 2"),
                ("delimiter 4", b().open(4, 0, 0, 0).close(), "delimiter 4"),
                ("close first", b().close(), "close without open"),
                (
                    "close twice",
                    b().open(0, 0, 0, 0).close().close(),
                    "close without open",
                ),
                (
                    "unclosed",
                    b().open(0, 0, 0, 0).open(1, 0, 0, 0).close(),
                    "1 unclosed",
                ),
            ];
            for (name, buf, want) in cases {
                match check(&buf) {
                    Ok(records) => panic!("{}: accepted as {:?}", name, records),
                    Err(e) => assert!(e.contains(want), "{}: error `{}` lacks `{}`", name, e, want),
                }
            }
        }

        #[test]
        fn literals_are_checked_like_the_lexer() {
            let valid = [
                "0",
                "1_",
                "1_000i64",
                "0xffu8",
                "0x1f32",
                "0o17",
                "0b1010_u8",
                "1.",
                "1.5",
                "2.5E-3",
                "1e3f64",
                "1e_3",
                "1f32",
                "\"\"",
                "\"a\\\"b\"",
                "\"\\n\\r\\t\\\\\\0\\'\"",
                "\"\\x7f\"",
                "\"\\u{1F600}\"",
                "\"\\u{1_F600}\"",
                "\"\\u{7f}\"",
                "\"é\\u{e9}\"",
                "\"line\\\n    continued\"",
                "\"\n\"",
                "'a'",
                "'é'",
                "'\\''",
                "'\\u{10FFFF}'",
                "'\"'",
                "b'a'",
                "b'\\xff'",
                "b\"\\xff\\0\"",
                "br\"a\"",
                "br#\"\"#",
                "r\"a\"",
                "r#\"a\"b\"#",
                "r##\"a\"#\"##",
                "c\"a\"",
                "c\"\\xff\"",
                "cr\"a\"",
            ];
            for text in valid {
                assert!(is_valid_literal(text), "refused {:?}", text);
            }
            let invalid = [
                // Cases where the compiler's literal parser aborts the macro.
                "\"abc",
                "\"\\\"",
                "r\"a",
                "r##\"x\"#",
                "/*",
                "b\"a",
                "c\"a",
                // Cases where it accepts the text but reports an error of its own.
                "1e",
                "1.0e+",
                "1e_",
                "0x",
                "0b",
                "0b2",
                "0o8",
                "'ab'",
                "'''",
                "b'ab'",
                "\"\\q\"",
                "\"\\xff\"",
                "\"\\u{110000}\"",
                "\"\\u{d800}\"",
                "\"\\u{}\"",
                "\"\\u{_1}\"",
                "\"\\u{1234567}\"",
                "\"\\u41\"",
                "\"\r\"",
                "c\"a\\0b\"",
                "c\"\\u{0}\"",
                "b\"é\"",
                "b\"\\u{41}\"",
                "br\"é\"",
                "'\\\n'",
                "'\n'",
                "'\t'",
                "\"a\"_",
                // Not one literal.
                "",
                "-1",
                "- 1",
                "1 2",
                " 1",
                "1 ",
                "1.0.0",
                "1..2",
                "1.e3",
                ".5",
                "x",
                "true",
                "'a",
                "// x",
                "\"a\" \"b\"",
                "r#a",
                "r",
                "b",
                "c",
                "1else",
                "1_u8 ",
                "\"a\"x",
                "'a'x",
                "1u8\u{e9}",
            ];
            for text in invalid {
                assert!(!is_valid_literal(text), "accepted {:?}", text);
            }
            let many_hashes = format!("r{0}\"a\"{0}", "#".repeat(256));
            assert!(!is_valid_literal(&many_hashes));
            let most_hashes = format!("r{0}\"a\"{0}", "#".repeat(255));
            assert!(is_valid_literal(&most_hashes));
        }

        #[test]
        fn every_truncation_is_rejected() {
            // Inside a group, so that no cut falls between complete top-level records.
            let full = Buf::new()
                .open(0, 1, 2, 3)
                .ident(4, true, b"r")
                .punct(4, b'#', 1)
                .literal(5, b"1u8")
                .open(2, 0, 0, 0)
                .close()
                .close()
                .0;
            for n in 0..full.len() {
                if n == HEADER.len() {
                    continue; // a header alone is the empty stream
                }
                assert!(
                    decode(&full[..n], SPANS, &Seen).is_err(),
                    "prefix of {} bytes accepted",
                    n
                );
            }
        }

        #[test]
        fn deep_nesting_is_not_recursion() {
            let depth = 100_000;
            let mut buf = Buf::new();
            for _ in 0..depth {
                buf = buf.open(0, 0, 0, 0);
            }
            for _ in 0..depth {
                buf = buf.close();
            }
            assert_eq!(check(&buf).map(|r| r.len()), Ok(2 * depth));
        }
    }
}

/// The C entry end to end, without the compiler: what it answers for buffers the shim would
/// never send, decoded by the same checks the derive applies.
#[cfg(test)]
mod core_tests {
    use super::*;

    struct NoInput;

    impl wire::Input for NoInput {
        fn has_ident(&self, _: bool, _: &str) -> bool {
            false
        }
        fn has_literal(&self, _: &str) -> bool {
            false
        }
    }

    fn run(input: &[u8]) -> (c_int, Vec<u8>) {
        let mut out = Output {
            ptr: std::ptr::null_mut(),
            len: 0,
        };
        let status = unsafe {
            snagwell_derive_error(input.as_ptr(), input.len(), &mut out.ptr, &mut out.len)
        };
        (status, out.bytes().to_vec())
    }

    fn is_compile_error(records: &[Record], message_part: &str) -> bool {
        let shape = matches!(
            records,
            [
                Record::Punct { ch: ':', joint: true, .. },
                Record::Punct { ch: ':', joint: false, .. },
                Record::Ident { name: core, .. },
                Record::Punct { ch: ':', joint: true, .. },
                Record::Punct { ch: ':', joint: false, .. },
                Record::Ident { name: ce, .. },
                Record::Punct { ch: '!', .. },
                Record::Open { delimiter: Delim::Brace, .. },
                Record::Literal { .. },
                Record::Close,
            ] if core == "core" && ce == "compile_error"
        );
        shape && matches!(&records[8], Record::Literal { text, .. } if text.contains(message_part))
    }

    #[test]
    fn undecodable_input_becomes_a_diagnostic() {
        let mut deep = wire::HEADER.to_vec();
        for _ in 0..100_000 {
            deep.extend_from_slice(&[wire::TAG_OPEN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
        }
        let cases: Vec<(&str, Vec<u8>, &str)> = vec![
            (
                "garbage",
                b"not a token buffer".to_vec(),
                "malformed token buffer",
            ),
            (
                "truncated",
                b"SNW\x01\x00\x00".to_vec(),
                "truncated identifier",
            ),
            ("deep", deep, "nested more than"),
        ];
        for (name, input, want) in cases {
            let (status, out) = run(&input);
            assert_eq!(status, 0, "{}", name);
            let records = wire::decode(&out, 0, &NoInput)
                .unwrap_or_else(|e| panic!("{}: output rejected: {}", name, e));
            assert!(is_compile_error(&records, want), "{}: {:?}", name, records);
        }
    }
}
