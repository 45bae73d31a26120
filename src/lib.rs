//! `#[derive(Error)]` for `std::error::Error`.
//!
//! This crate is the compiler-facing shim: it turns the declaration's tokens into a flat byte
//! buffer, hands it to the C++ core (compiled by build.rs), and turns the buffer that comes back
//! into tokens again. Spans never leave this side: the buffer carries indices into a table kept
//! here. Every record the core returns is checked before the token it describes is built, so
//! that a fault in the core becomes one `compile_error!` at the call site instead of a panic
//! inside the compiler. Users depend on the `snagwell` crate, which re-exports this derive.
//!
//! Cargo builds proc macros without optimisation unless the user asks otherwise, so the loops
//! here that run once per token are written to make few calls.

extern crate proc_macro;

use std::cell::RefCell;
use std::collections::hash_map::Entry;
use std::collections::{HashMap, HashSet};
use std::os::raw::c_int;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use wire::Delim;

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
    // Tokens are built as their records pass the checks; when a later record fails, what was
    // built is dropped and the failure is reported instead. The names and texts borrow from
    // the core's buffer, which is released once the tokens are built.
    let mut builder = Builder::new(&encoded);
    wire::decode(output.bytes(), encoded.spans.len(), &encoded, &mut builder)?;
    Ok(builder.finish())
}

/// The buffer handed to the core, with what decoding its answer needs.
struct Encoded {
    buf: Vec<u8>,
    /// Handle `i` (from 1) names `spans[i - 1]`; handle 0 is the call site.
    spans: Vec<Span>,
    /// Input identifiers outside `[A-Za-z_][A-Za-z0-9_]*` (non-ASCII names, `$crate`). Such a
    /// name may come back only as it went in, and is then rebuilt from the compiler's own
    /// identifier, which it is known to accept.
    unusual_idents: Vec<Ident>,
    /// Where each such name is in `unusual_idents`, one map per raw flag (index 1: raw).
    unusual_index: [HashMap<String, usize>; 2],
    /// The input's literals as the compiler wrote them. One that `wire::is_valid_literal` does
    /// not vouch for may come back unchanged; the set is made the first time that is asked.
    literals: Vec<String>,
    literal_set: RefCell<Option<HashSet<String>>>,
}

impl wire::Input for Encoded {
    fn ident(&self, raw: bool, name: &str) -> Option<usize> {
        self.unusual_index[usize::from(raw)].get(name).copied()
    }
    fn has_literal(&self, text: &str) -> bool {
        // `OnceCell` would say this more directly, but it is newer than the declared
        // `rust-version`.
        self.literal_set
            .borrow_mut()
            .get_or_insert_with(|| self.literals.iter().cloned().collect())
            .contains(text)
    }
}

/// Span handles are `u32`; the table stops short of the last one. A group adds three spans,
/// so each token starts with room for three more.
const MAX_SPANS: usize = u32::MAX as usize - 1;

impl Encoded {
    /// Adds a span to the table and gives its handle as little-endian bytes; `encode` checked
    /// that there is room.
    #[inline(always)]
    fn span(&mut self, span: Span) -> [u8; 4] {
        self.spans.push(span);
        (self.spans.len() as u32).to_le_bytes()
    }
}

/// Appends a record that ends in a text: the tag, the span handle, the flags byte for the kinds
/// that have one, the text's length and the text. `None` when the text is too long for a `u32`
/// length.
#[inline(always)]
fn push_text_record(
    buf: &mut Vec<u8>,
    tag: u8,
    span: [u8; 4],
    flags: Option<u8>,
    text: &str,
) -> Option<()> {
    if text.len() > u32::MAX as usize {
        return None;
    }
    let l = (text.len() as u32).to_le_bytes();
    let (head, n) = match flags {
        Some(f) => (
            [
                tag, span[0], span[1], span[2], span[3], f, l[0], l[1], l[2], l[3],
            ],
            10,
        ),
        None => (
            [
                tag, span[0], span[1], span[2], span[3], l[0], l[1], l[2], l[3], 0,
            ],
            9,
        ),
    };
    buf.extend_from_slice(&head[..n]);
    buf.extend_from_slice(text.as_bytes());
    Some(())
}

const TOO_LONG: &str = "input token too long";

/// Writes the input as wire records, each record's fixed part in one piece. The walk keeps its
/// own stack of group iterators: derive input may nest groups far deeper than the thread's
/// stack would allow recursion.
fn encode(input: TokenStream) -> Result<Encoded, String> {
    let mut e = Encoded {
        buf: Vec::with_capacity(4096),
        spans: Vec::new(),
        unusual_idents: Vec::new(),
        unusual_index: [HashMap::new(), HashMap::new()],
        literals: Vec::new(),
        literal_set: RefCell::new(None),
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
        if e.spans.len() > MAX_SPANS - 3 {
            return Err("input has too many tokens".to_owned());
        }
        match tree {
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                let (raw, name) = match text.strip_prefix("r#") {
                    Some(name) => (true, name),
                    None => (false, &text[..]),
                };
                let s = e.span(ident.span());
                if push_text_record(&mut e.buf, wire::TAG_IDENT, s, Some(raw as u8), name).is_none()
                {
                    return Err(TOO_LONG.to_owned());
                }
                if !wire::is_plain_ident(name.as_bytes()) {
                    let next = e.unusual_idents.len();
                    if let Entry::Vacant(slot) =
                        e.unusual_index[usize::from(raw)].entry(name.to_owned())
                    {
                        slot.insert(next);
                        e.unusual_idents.push(ident);
                    }
                }
            }
            TokenTree::Punct(punct) => {
                let ch = punct.as_char();
                if !ch.is_ascii() {
                    return Err(format!("punctuation `{}` is not ASCII", ch));
                }
                let s = e.span(punct.span());
                let joint = punct.spacing() == Spacing::Joint;
                e.buf.extend_from_slice(&[
                    wire::TAG_PUNCT,
                    s[0],
                    s[1],
                    s[2],
                    s[3],
                    ch as u8,
                    joint as u8,
                ]);
            }
            TokenTree::Literal(literal) => {
                let s = e.span(literal.span());
                let text = literal.to_string();
                if push_text_record(&mut e.buf, wire::TAG_LITERAL, s, None, &text).is_none() {
                    return Err(TOO_LONG.to_owned());
                }
                e.literals.push(text);
            }
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => Delim::Parenthesis,
                    Delimiter::Brace => Delim::Brace,
                    Delimiter::Bracket => Delim::Bracket,
                    Delimiter::None => Delim::None,
                };
                let w = e.span(group.span());
                let o = e.span(group.span_open());
                let c = e.span(group.span_close());
                e.buf.extend_from_slice(&[
                    wire::TAG_OPEN,
                    delimiter as u8,
                    w[0],
                    w[1],
                    w[2],
                    w[3],
                    o[0],
                    o[1],
                    o[2],
                    o[3],
                    c[0],
                    c[1],
                    c[2],
                    c[3],
                ]);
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

/// A group being filled.
struct Frame {
    trees: Vec<TokenTree>,
    delimiter: Delimiter,
    span: Span,
}

impl Frame {
    fn new(delimiter: Delimiter, span: Span) -> Frame {
        Frame {
            trees: Vec::new(),
            delimiter,
            span,
        }
    }

    fn finish(self) -> TokenStream {
        self.trees.into_iter().collect()
    }
}

/// Builds compiler tokens from the records `wire::decode` has checked, without recursion:
/// the group being filled, and the groups it is inside.
struct Builder<'e> {
    encoded: &'e Encoded,
    call_site: Span,
    current: Frame,
    parents: Vec<Frame>,
    /// The identifier of each ident record so far, for the records that repeat one.
    names: Vec<Ident>,
}

impl<'e> Builder<'e> {
    fn new(encoded: &'e Encoded) -> Builder<'e> {
        let call_site = Span::call_site();
        Builder {
            encoded,
            call_site,
            current: Frame::new(Delimiter::None, call_site),
            parents: Vec::new(),
            names: Vec::new(),
        }
    }

    /// The span of a handle `decode` checked against the table.
    #[inline(always)]
    fn span(&self, handle: u32) -> Span {
        if handle == 0 {
            self.call_site
        } else {
            self.encoded.spans[handle as usize - 1]
        }
    }

    fn finish(self) -> TokenStream {
        self.current.finish()
    }
}

impl<'a> wire::Sink<'a> for Builder<'_> {
    fn ident(
        &mut self,
        span: u32,
        raw: bool,
        name: &'a str,
        input: Option<usize>,
    ) -> Result<(), String> {
        let span = self.span(span);
        let ident = match input {
            // `decode` checked that the compiler accepts the name in this form.
            None if raw => Ident::new_raw(name, span),
            None => Ident::new(name, span),
            Some(index) => match self.encoded.unusual_idents.get(index) {
                Some(ident) => {
                    let mut ident = ident.clone();
                    ident.set_span(span);
                    ident
                }
                None => return Err(format!("identifier `{}` was not in the input", name)),
            },
        };
        self.names.push(ident.clone());
        self.current.trees.push(TokenTree::Ident(ident));
        Ok(())
    }

    #[inline(always)]
    fn ident_again(&mut self, span: u32, index: usize) -> Result<(), String> {
        let mut ident = match self.names.get(index) {
            Some(ident) => ident.clone(),
            None => return Err(format!("no identifier {} to repeat", index)),
        };
        ident.set_span(self.span(span));
        self.current.trees.push(TokenTree::Ident(ident));
        Ok(())
    }

    #[inline(always)]
    fn punct(&mut self, span: u32, ch: char, joint: bool) {
        let spacing = if joint {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(self.span(span));
        self.current.trees.push(TokenTree::Punct(punct));
    }

    fn literal(&mut self, span: u32, text: &'a str) -> Result<(), String> {
        let mut literal = match wire::plain_literal(text) {
            Some(wire::Plain::Str(value)) => Literal::string(value),
            Some(wire::Plain::Int(value)) => Literal::u128_unsuffixed(value),
            // `decode` checked that the compiler lexes the text as this one literal.
            None => text
                .parse()
                .map_err(|_| format!("the compiler rejects the literal `{}`", text))?,
        };
        literal.set_span(self.span(span));
        self.current.trees.push(TokenTree::Literal(literal));
        Ok(())
    }

    fn open(&mut self, delimiter: Delim, span: u32, _open: u32, _close: u32) {
        let delimiter = match delimiter {
            Delim::Parenthesis => Delimiter::Parenthesis,
            Delim::Brace => Delimiter::Brace,
            Delim::Bracket => Delimiter::Bracket,
            Delim::None => Delimiter::None,
        };
        // The compiler's token API takes one span for a new group and derives both delimiter
        // spans from it, so the separate open and close handles (checked by the decoder) go
        // unused here.
        let inner = Frame::new(delimiter, self.span(span));
        self.parents
            .push(std::mem::replace(&mut self.current, inner));
    }

    fn close(&mut self) -> Result<(), String> {
        let parent = match self.parents.pop() {
            Some(parent) => parent,
            None => return Err("unbalanced group close".to_owned()),
        };
        let done = std::mem::replace(&mut self.current, parent);
        let (delimiter, span) = (done.delimiter, done.span);
        let mut group = Group::new(delimiter, done.finish());
        group.set_span(span);
        self.current.trees.push(TokenTree::Group(group));
        Ok(())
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

/// The wire format shared with the core, and the checks every record from the core passes before
/// a token is built from it. Plain Rust with no compiler calls, so it is tested by `cargo test`.
mod wire {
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

    /// One record of the core's answer, with repeated identifiers spelled out; names and texts
    /// point into its buffer.
    #[cfg(test)]
    #[derive(Clone, Debug, PartialEq, Eq)]
    pub enum Record<'a> {
        Ident {
            span: u32,
            raw: bool,
            name: &'a str,
            /// `None` for a name the compiler accepts as a new identifier of this rawness;
            /// otherwise where the input's identifier of that name is (`Input::ident`).
            input: Option<usize>,
        },
        Punct {
            span: u32,
            ch: char,
            joint: bool,
        },
        Literal {
            span: u32,
            text: &'a str,
        },
        Open {
            delimiter: Delim,
            span: u32,
            open: u32,
            close: u32,
        },
        Close,
    }

    /// Collects what `decode` accepts as records.
    #[cfg(test)]
    #[derive(Default)]
    pub struct Records<'a> {
        pub records: Vec<Record<'a>>,
        /// The identifier of each ident record, for the records that repeat one.
        names: Vec<Record<'a>>,
    }

    #[cfg(test)]
    impl<'a> Sink<'a> for Records<'a> {
        fn ident(
            &mut self,
            span: u32,
            raw: bool,
            name: &'a str,
            input: Option<usize>,
        ) -> Result<(), String> {
            let record = Record::Ident {
                span,
                raw,
                name,
                input,
            };
            self.names.push(record.clone());
            self.records.push(record);
            Ok(())
        }
        fn ident_again(&mut self, span: u32, index: usize) -> Result<(), String> {
            match self.names.get(index) {
                Some(&Record::Ident {
                    raw, name, input, ..
                }) => {
                    self.records.push(Record::Ident {
                        span,
                        raw,
                        name,
                        input,
                    });
                    Ok(())
                }
                _ => Err(format!("no identifier {}", index)),
            }
        }
        fn punct(&mut self, span: u32, ch: char, joint: bool) {
            self.records.push(Record::Punct { span, ch, joint });
        }
        fn literal(&mut self, span: u32, text: &'a str) -> Result<(), String> {
            self.records.push(Record::Literal { span, text });
            Ok(())
        }
        fn open(&mut self, delimiter: Delim, span: u32, open: u32, close: u32) {
            self.records.push(Record::Open {
                delimiter,
                span,
                open,
                close,
            });
        }
        fn close(&mut self) -> Result<(), String> {
            self.records.push(Record::Close);
            Ok(())
        }
    }

    /// The records of a buffer that passes every check.
    #[cfg(test)]
    pub fn records<'a>(
        buf: &'a [u8],
        span_count: usize,
        input: &dyn Input,
    ) -> Result<Vec<Record<'a>>, String> {
        let mut sink = Records::default();
        decode(buf, span_count, input, &mut sink)?;
        Ok(sink.records)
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
            fn again(mut self, span: u32, index: u32) -> Buf {
                self.0.push(TAG_IDENT_AGAIN);
                self.u32(span).u32(index)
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
            fn ident(&self, raw: bool, name: &str) -> Option<usize> {
                match (raw, name) {
                    (false, "été") => Some(0),
                    (true, "ñ") => Some(1),
                    (false, "$crate") => Some(2),
                    _ => None,
                }
            }
            fn has_literal(&self, text: &str) -> bool {
                text == "\"a\"x"
            }
        }

        const SPANS: usize = 5;

        fn check(buf: &Buf) -> Result<Vec<Record<'_>>, String> {
            records(&buf.0, SPANS, &Seen)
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
                .literal(0, b"\"a\"x")
                .again(4, 2)
                .again(3, 4);
            let records = check(&buf).expect("valid buffer");
            assert_eq!(records.len(), 22);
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
                    text: "\"x\""
                }
            );
            assert_eq!(records[9], Record::Close);
            let ident = |raw, name, input| Record::Ident {
                span: 0,
                raw,
                name,
                input,
            };
            assert_eq!(records[10], ident(true, "type", None));
            assert_eq!(records[11], ident(false, "été", Some(0)));
            assert_eq!(records[12], ident(true, "ñ", Some(1)));
            assert_eq!(records[13], ident(false, "$crate", Some(2)));
            assert_eq!(records[14], ident(false, "_", None));
            // Repeats count the ident records of the whole buffer, the compile error's too.
            assert_eq!(
                records[20],
                Record::Ident {
                    span: 4,
                    raw: true,
                    name: "type",
                    input: None
                }
            );
            assert_eq!(
                records[21],
                Record::Ident {
                    span: 3,
                    raw: true,
                    name: "ñ",
                    input: Some(1)
                }
            );
        }

        #[test]
        fn rejects_hostile_buffers() {
            let b = Buf::new;
            let cases: Vec<(&str, Buf, &str)> = vec![
                ("no header", Buf(vec![]), "no header"),
                ("wrong magic", Buf(b"SNX\x01".to_vec()), "no header"),
                ("previous version", Buf(b"SNW\x02".to_vec()), "version 2"),
                ("unknown tag", b().raw(&[9]), "unknown record tag 9"),
                (
                    "repeat before any name",
                    b().again(0, 0),
                    "repeats name 0 of 0",
                ),
                (
                    "repeat past the names",
                    b().ident(0, false, b"a").again(0, 1),
                    "repeats name 1 of 1",
                ),
                (
                    "repeat with a span past the table",
                    b().ident(0, false, b"a").again(6, 0),
                    "span handle 6",
                ),
                (
                    "repeat without index",
                    b().ident(0, false, b"a")
                        .raw(&[TAG_IDENT_AGAIN, 0, 0, 0, 0, 0]),
                    "truncated",
                ),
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
        fn only_literals_spelled_as_built_skip_the_lexer() {
            use super::Plain::{Int, Str};
            let cases: &[(&str, Option<Plain>)] = &[
                (
                    r#""failed {path} with {code}""#,
                    Some(Str("failed {path} with {code}")),
                ),
                (r#""""#, Some(Str(""))),
                (r#""it's""#, Some(Str("it's"))),
                ("0", Some(Int(0))),
                ("17", Some(Int(17))),
                (
                    "340282366920938463463374607431768211455",
                    Some(Int(u128::MAX)),
                ),
                // `Literal::string` would escape these, or the text is no plain string.
                (r#""a\nb""#, None),
                (r#""tab	here""#, None),
                ("\"caf\u{e9}\"", None),
                ("\"new\nline\"", None),
                (r#"r"raw""#, None),
                (r#"b"bytes""#, None),
                (r#""suffixed"x"#, None),
                ("\"", None),
                // Integers the constructor would spell differently, or cannot hold.
                ("007", None),
                ("1_000", None),
                ("0x1f", None),
                ("1u8", None),
                ("1.5", None),
                ("340282366920938463463374607431768211456", None),
                ("", None),
            ];
            for (text, want) in cases {
                assert_eq!(&plain_literal(text), want, "{}", text);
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
                .ident(0, false, b"a")
                .again(4, 0)
                .close()
                .close()
                .0;
            for n in 0..full.len() {
                if n == HEADER.len() {
                    continue; // a header alone is the empty stream
                }
                assert!(
                    records(&full[..n], SPANS, &Seen).is_err(),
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

/// The C entry end to end, without the compiler: what it answers for real declarations and for
/// buffers the shim would never send, decoded by the same checks the derive applies.
#[cfg(test)]
mod core_tests {
    use super::*;
    use wire::Record;

    struct NoInput;

    impl wire::Input for NoInput {
        fn ident(&self, _: bool, _: &str) -> Option<usize> {
            None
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

    /// Simple Rust text as the shim encodes it, every token with span handle 1: words,
    /// numbers, strings without escapes, one-character punctuation (joined when more
    /// punctuation or, after `'`, a name follows) and delimiters.
    fn input_buffer(text: &str) -> Vec<u8> {
        let b = text.as_bytes();
        let mut out = wire::HEADER.to_vec();
        let put_text = |out: &mut Vec<u8>, t: &[u8]| {
            out.extend_from_slice(&(t.len() as u32).to_le_bytes());
            out.extend_from_slice(t);
        };
        let mut i = 0;
        while i < b.len() {
            let c = b[i];
            let start = i;
            i += 1;
            if c.is_ascii_whitespace() {
                continue;
            }
            if c.is_ascii_alphanumeric() || c == b'_' {
                while i < b.len() && (b[i].is_ascii_alphanumeric() || b[i] == b'_') {
                    i += 1;
                }
                if c.is_ascii_digit() {
                    out.extend_from_slice(&[wire::TAG_LITERAL, 1, 0, 0, 0]);
                } else {
                    out.extend_from_slice(&[wire::TAG_IDENT, 1, 0, 0, 0, 0]);
                }
                put_text(&mut out, &b[start..i]);
            } else if c == b'"' {
                while b[i] != b'"' {
                    i += 1;
                }
                i += 1;
                out.extend_from_slice(&[wire::TAG_LITERAL, 1, 0, 0, 0]);
                put_text(&mut out, &b[start..i]);
            } else if let Some(delimiter) = b"({[".iter().position(|&o| o == c) {
                out.extend_from_slice(&[wire::TAG_OPEN, delimiter as u8]);
                out.extend_from_slice(&[1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]);
            } else if b")}]".contains(&c) {
                out.push(wire::TAG_CLOSE);
            } else {
                let next = b.get(i).copied().unwrap_or(b' ');
                let joint = wire::is_punct_char(next) || (c == b'\'' && next.is_ascii_alphabetic());
                out.extend_from_slice(&[wire::TAG_PUNCT, 1, 0, 0, 0, c, joint as u8]);
            }
        }
        out
    }

    /// The records as text for matching whole phrases of an answer: one space between tokens,
    /// joined punctuation too (`: : core`), opening delimiters only.
    fn spelled(records: &[Record]) -> String {
        let mut out = String::new();
        for record in records {
            let piece = match *record {
                Record::Ident { raw, name, .. } if raw => format!("r#{}", name),
                Record::Ident { name, .. } => name.to_owned(),
                Record::Punct { ch, .. } => ch.to_string(),
                Record::Literal { text, .. } => text.to_owned(),
                Record::Open { delimiter, .. } => match delimiter {
                    Delim::Parenthesis => "(".to_owned(),
                    Delim::Brace => "{".to_owned(),
                    Delim::Bracket => "[".to_owned(),
                    Delim::None => continue,
                },
                Record::Close => continue,
            };
            if !out.is_empty() {
                out.push(' ');
            }
            out.push_str(&piece);
        }
        out
    }

    /// Whether the records are one `::core::compile_error! { "..." }` whose message holds
    /// `message_part`.
    fn is_compile_error(records: &[Record], message_part: &str) -> bool {
        let text = spelled(records);
        match text.strip_prefix(": : core : : compile_error ! { \"") {
            Some(rest) => rest.contains(message_part) && rest.ends_with('"'),
            None => false,
        }
    }

    #[test]
    fn answers_for_declarations_pass_the_checks() {
        let declarations = [
            "#[error(\"failed\")] struct S;",
            "enum E<'a, T: std::fmt::Debug> {
                #[error(\"io\")] Io(#[from] std::io::Error),
                #[error(\"other {0}\")] Other(&'a str),
                #[error(transparent)] Boxed(Box<dyn std::error::Error + Send + Sync + 'static>),
                #[error(\"t {x:?}\")] T { x: T },
                #[error(\"wrapped\")] Wrapped { #[source] cause: std::fmt::Error },
            }",
            "#[error(\"{}\", self.0)] struct W<'a>(&'a str) where Self: 'a;",
        ];
        for text in declarations {
            let (status, out) = run(&input_buffer(text));
            assert_eq!(status, 0, "{}", text);
            let records = wire::records(&out, 1, &NoInput)
                .unwrap_or_else(|e| panic!("{}: output rejected: {}", text, e));
            let answer = spelled(&records);
            assert!(
                answer.contains(": : core : : fmt : : Display for"),
                "{}: {}",
                text,
                answer
            );
            assert!(!answer.contains("compile_error"), "{}: {}", text, answer);
        }
    }

    #[test]
    fn undecodable_input_becomes_a_diagnostic() {
        let mut deep = wire::HEADER.to_vec();
        for _ in 0..100_000 {
            deep.extend_from_slice(&[wire::TAG_OPEN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
        }
        let with = |tail: &[u8]| [&wire::HEADER[..], tail].concat();
        let cases: Vec<(&str, Vec<u8>, &str)> = vec![
            (
                "garbage",
                b"not a token buffer".to_vec(),
                "malformed token buffer",
            ),
            (
                "previous version",
                b"SNW\x02".to_vec(),
                "unsupported version 2",
            ),
            (
                "truncated",
                with(&[wire::TAG_IDENT, 0]),
                "truncated identifier",
            ),
            (
                "unknown tag",
                with(&[5, 1, 0, 0, 0, b'a']),
                "unknown record tag",
            ),
            ("deep", deep, "nested more than"),
        ];
        for (name, input, want) in cases {
            let (status, out) = run(&input);
            assert_eq!(status, 0, "{}", name);
            let records = wire::records(&out, 0, &NoInput)
                .unwrap_or_else(|e| panic!("{}: output rejected: {}", name, e));
            assert!(is_compile_error(&records, want), "{}: {:?}", name, records);
        }
    }
}
