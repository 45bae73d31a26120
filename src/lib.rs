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

/// Derives `std::error::Error`, and `Display` and `From` as the helper attributes ask:
/// `#[error("...")]` or `#[error(transparent)]` on the type or its variants, `#[source]`,
/// `#[from]` and `#[backtrace]` on fields.
///
/// Use it through the `snagwell` crate, which re-exports it as `snagwell::Error` and holds the
/// items the generated code names. Its documentation describes every attribute, the
/// placeholders of a message and the diagnostics: <https://docs.rs/snagwell>.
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
        options: u32,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> c_int;
    fn snagwell_free(ptr: *mut u8, len: usize);
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let encoded = encode(input)?;
    let output = call_core(&encoded.out.buf)?;
    // Tokens are built as their records pass the checks; when a later record fails, what was
    // built is dropped and the failure is reported instead. The names and texts borrow from
    // the core's buffer, which is released once the tokens are built.
    let mut builder = Builder::new(&encoded);
    wire::decode(output.bytes(), encoded.spans.len(), &encoded, &mut builder)?;
    Ok(builder.finish())
}

/// The buffer handed to the core, with what decoding its answer needs.
struct Encoded {
    /// The buffer: the header, then a record per token.
    out: wire::Writer,
    /// Handle `i` (from 1) names `spans[i - 1]`; handle 0 is the call site.
    spans: Vec<Span>,
    /// Input identifiers the compiler would not build anew: names outside
    /// `[A-Za-z_][A-Za-z0-9_]*` (non-ASCII names, `$crate`), and the raw forms of names that have
    /// none (`r#self`, which the compiler reports and still hands over). Such a name may come
    /// back only as it went in, and is then rebuilt from the compiler's own identifier.
    unusual_idents: Vec<Ident>,
    /// Where each such name is in `unusual_idents`, one map per raw flag (index 1: raw).
    unusual_index: [HashMap<String, usize>; 2],
    /// The input's literals as the compiler wrote them. One that `wire::core_literal` does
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
    /// Adds a span to the table and gives its handle; `encode` checked that there is room.
    #[inline(always)]
    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        self.spans.len() as u32
    }
}

const TOO_LONG: &str = "input token too long";

/// Writes the input as wire records. The walk keeps its own stack of group iterators: derive
/// input may nest groups far deeper than the thread's stack would allow recursion.
fn encode(input: TokenStream) -> Result<Encoded, String> {
    let mut e = Encoded {
        out: wire::Writer::new(4096),
        spans: Vec::new(),
        unusual_idents: Vec::new(),
        unusual_index: [HashMap::new(), HashMap::new()],
        literals: Vec::new(),
        literal_set: RefCell::new(None),
    };
    let mut stack = vec![input.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let tree = match iter.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    e.out.close();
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
                let bytes = name.as_bytes();
                if e.out.ident(s, raw, bytes).is_err() {
                    return Err(TOO_LONG.to_owned());
                }
                if !wire::is_plain_ident(bytes) || (raw && wire::cannot_be_raw(bytes)) {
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
                e.out.punct(s, ch as u8, punct.spacing() == Spacing::Joint);
            }
            TokenTree::Literal(literal) => {
                let s = e.span(literal.span());
                let text = literal.to_string();
                if e.out.literal(s, text.as_bytes()).is_err() {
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
                e.out.open(delimiter, w, o, c);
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

/// The core's option bits (src/lib.hpp).
const OPTION_OMIT_PROVIDE: u32 = 1;

/// What the compiler that builds the generated code offers it: without `std::error::Request`
/// (build.rs probes for it) a `provide` method could not compile, so the core leaves it out.
const OPTIONS: u32 = if cfg!(error_generic_member_access) {
    0
} else {
    OPTION_OMIT_PROVIDE
};

/// Runs the core on an encoded buffer with these options: its status, and the buffer it handed
/// out (the answer, or on a nonzero status its message).
fn run_core(input: &[u8], options: u32) -> (c_int, Output) {
    let mut out = Output {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: `input` is a live slice; `out` receives a buffer the core owns, or stays null.
    let status = unsafe {
        snagwell_derive_error(
            input.as_ptr(),
            input.len(),
            options,
            &mut out.ptr,
            &mut out.len,
        )
    };
    (status, out)
}

/// Runs the core on an encoded buffer. A nonzero status carries the core's message.
fn call_core(input: &[u8]) -> Result<Output, String> {
    let (status, out) = run_core(input, OPTIONS);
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

    fn literal(&mut self, span: u32, text: &'a str, lit: wire::Lit<'a>) -> Result<(), String> {
        let mut literal = match lit {
            wire::Lit::PlainStr(value) => Literal::string(value),
            wire::Lit::Int(value) => Literal::u128_unsuffixed(value),
            // `decode` checked that the compiler lexes the text as this one literal.
            wire::Lit::Lexed => text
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

mod wire;

#[cfg(test)]
mod tests;
