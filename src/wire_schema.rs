// Generated: do not edit by hand. Written from platform/wire_records.def and
// platform/tokens.def by tools/wire_schema_gen.rs; after changing either, regenerate with
//   SNAGWELL_REGENERATE=1 cargo test -p snagwell-derive wire_schema

/// The magic bytes and the version byte that start every buffer.
pub const HEADER: [u8; 4] = [83, 78, 87, 3];

/// Each record's tag, the offset of each field from the tag, and `LEN`, the length of the
/// fixed part (a text's bytes follow it).
#[allow(dead_code)]
pub mod record {
    /// An identifier; `name` is written without `r#`.
    pub mod ident {
        pub const TAG: u8 = 0;
        pub const WHAT: &str = "identifier";
        pub const SPAN: usize = 1;
        pub const RAW: usize = 5;
        pub const NAME: usize = 6;
        pub const LEN: usize = 10;
    }
    /// One punctuation character, joined to the next token or alone.
    pub mod punct {
        pub const TAG: u8 = 1;
        pub const WHAT: &str = "punctuation";
        pub const SPAN: usize = 1;
        pub const CH: usize = 5;
        pub const JOINT: usize = 6;
        pub const LEN: usize = 7;
    }
    /// A literal, its text as written.
    pub mod literal {
        pub const TAG: u8 = 2;
        pub const WHAT: &str = "literal";
        pub const SPAN: usize = 1;
        pub const TEXT: usize = 5;
        pub const LEN: usize = 9;
    }
    /// Opens a group, whose trees follow up to the matching close; `span` covers both delimiters.
    pub mod open {
        pub const TAG: u8 = 3;
        pub const WHAT: &str = "group";
        pub const DELIMITER: usize = 1;
        pub const SPAN: usize = 2;
        pub const OPEN: usize = 6;
        pub const CLOSE: usize = 10;
        pub const LEN: usize = 14;
    }
    /// Ends the innermost open group.
    pub mod close {
        pub const TAG: u8 = 4;
        pub const WHAT: &str = "group close";
        pub const LEN: usize = 1;
    }
    /// The identifier of the index-th Ident record (from 0) of the buffer again, with this span: a
    /// writer that names each distinct identifier once lets the reader check and build it once.
    pub mod ident_again {
        pub const TAG: u8 = 6;
        pub const WHAT: &str = "repeated identifier";
        pub const SPAN: usize = 1;
        pub const INDEX: usize = 5;
        pub const LEN: usize = 9;
    }
}

/// The group delimiters, as bytes of an open record.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Delim {
    Parenthesis = 0,
    Brace = 1,
    Bracket = 2,
    None = 3,
}

impl Delim {
    pub fn from_byte(byte: u8) -> Option<Delim> {
        match byte {
            0 => Some(Delim::Parenthesis),
            1 => Some(Delim::Brace),
            2 => Some(Delim::Bracket),
            3 => Some(Delim::None),
            _ => None,
        }
    }
}

/// The characters a punctuation token can be.
pub const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

/// Names that are identifiers only in their plain form: `r#self` is no identifier.
pub const NAMES_WITHOUT_RAW_FORM: &[&[u8]] = &[b"_", b"crate", b"self", b"super", b"Self"];

/// A text longer than its `u32` length can say.
#[derive(Debug)]
pub struct TextTooLong;

/// Appends records to a buffer in the declared layout, each record's fixed part in one
/// piece.
pub struct Writer {
    pub buf: Vec<u8>,
}

#[allow(dead_code)]
impl Writer {
    /// A buffer that holds the header, with room for `capacity` bytes.
    pub fn new(capacity: usize) -> Writer {
        let mut buf = Vec::with_capacity(capacity);
        buf.extend_from_slice(&HEADER);
        Writer { buf }
    }

    /// An identifier; `name` is written without `r#`.
    #[inline(always)]
    pub fn ident(&mut self, span: u32, raw: bool, name: &[u8]) -> Result<(), TextTooLong> {
        if name.len() > u32::MAX as usize {
            return Err(TextTooLong);
        }
        let name_len = name.len() as u32;
        self.buf.extend_from_slice(&[
            record::ident::TAG,
            span as u8,
            (span >> 8) as u8,
            (span >> 16) as u8,
            (span >> 24) as u8,
            raw as u8,
            name_len as u8,
            (name_len >> 8) as u8,
            (name_len >> 16) as u8,
            (name_len >> 24) as u8,
        ]);
        self.buf.extend_from_slice(name);
        Ok(())
    }

    /// One punctuation character, joined to the next token or alone.
    #[inline(always)]
    pub fn punct(&mut self, span: u32, ch: u8, joint: bool) {
        self.buf.extend_from_slice(&[
            record::punct::TAG,
            span as u8,
            (span >> 8) as u8,
            (span >> 16) as u8,
            (span >> 24) as u8,
            ch,
            joint as u8,
        ]);
    }

    /// A literal, its text as written.
    #[inline(always)]
    pub fn literal(&mut self, span: u32, text: &[u8]) -> Result<(), TextTooLong> {
        if text.len() > u32::MAX as usize {
            return Err(TextTooLong);
        }
        let text_len = text.len() as u32;
        self.buf.extend_from_slice(&[
            record::literal::TAG,
            span as u8,
            (span >> 8) as u8,
            (span >> 16) as u8,
            (span >> 24) as u8,
            text_len as u8,
            (text_len >> 8) as u8,
            (text_len >> 16) as u8,
            (text_len >> 24) as u8,
        ]);
        self.buf.extend_from_slice(text);
        Ok(())
    }

    /// Opens a group, whose trees follow up to the matching close; `span` covers both delimiters.
    #[inline(always)]
    pub fn open(&mut self, delimiter: Delim, span: u32, open: u32, close: u32) {
        self.buf.extend_from_slice(&[
            record::open::TAG,
            delimiter as u8,
            span as u8,
            (span >> 8) as u8,
            (span >> 16) as u8,
            (span >> 24) as u8,
            open as u8,
            (open >> 8) as u8,
            (open >> 16) as u8,
            (open >> 24) as u8,
            close as u8,
            (close >> 8) as u8,
            (close >> 16) as u8,
            (close >> 24) as u8,
        ]);
    }

    /// Ends the innermost open group.
    #[inline(always)]
    pub fn close(&mut self) {
        self.buf.extend_from_slice(&[record::close::TAG]);
    }

    /// The identifier of the index-th Ident record (from 0) of the buffer again, with this span: a
    /// writer that names each distinct identifier once lets the reader check and build it once.
    #[inline(always)]
    pub fn ident_again(&mut self, span: u32, index: u32) {
        self.buf.extend_from_slice(&[
            record::ident_again::TAG,
            span as u8,
            (span >> 8) as u8,
            (span >> 16) as u8,
            (span >> 24) as u8,
            index as u8,
            (index >> 8) as u8,
            (index >> 16) as u8,
            (index >> 24) as u8,
        ]);
    }
}

/// Reads the identifier record at `$pos`, binding `span: u32`, `raw: bool`, `name: &[u8]`.
macro_rules! read_ident {
    (
        $buf:expr, $len:expr, $pos:ident, $span_count:expr =>
        $span:ident, $raw:ident, $name:ident
    ) => {
        if $len - $pos < record::ident::LEN {
            return Err(truncated(record::ident::WHAT, $pos));
        }
        let $span = span_handle!($buf, $pos + record::ident::SPAN, $span_count, $pos);
        let $raw = flag!($buf, $pos + record::ident::RAW, record::ident::WHAT, "raw", $pos);
        let name_len = le32!($buf, $pos + record::ident::NAME) as usize;
        let $name = bytes($buf, $pos + record::ident::LEN, name_len, record::ident::WHAT, $pos)?;
        $pos += record::ident::LEN + name_len;
    };
}

/// Reads the punctuation record at `$pos`, binding `span: u32`, `ch: u8`, `joint: bool`.
macro_rules! read_punct {
    (
        $buf:expr, $len:expr, $pos:ident, $span_count:expr =>
        $span:ident, $ch:ident, $joint:ident
    ) => {
        if $len - $pos < record::punct::LEN {
            return Err(truncated(record::punct::WHAT, $pos));
        }
        let $span = span_handle!($buf, $pos + record::punct::SPAN, $span_count, $pos);
        let $ch = $buf[$pos + record::punct::CH];
        let $joint = flag!($buf, $pos + record::punct::JOINT, record::punct::WHAT, "joint", $pos);
        $pos += record::punct::LEN;
    };
}

/// Reads the literal record at `$pos`, binding `span: u32`, `text: &[u8]`.
macro_rules! read_literal {
    ($buf:expr, $len:expr, $pos:ident, $span_count:expr => $span:ident, $text:ident) => {
        if $len - $pos < record::literal::LEN {
            return Err(truncated(record::literal::WHAT, $pos));
        }
        let $span = span_handle!($buf, $pos + record::literal::SPAN, $span_count, $pos);
        let text_len = le32!($buf, $pos + record::literal::TEXT) as usize;
        let $text =
            bytes($buf, $pos + record::literal::LEN, text_len, record::literal::WHAT, $pos)?;
        $pos += record::literal::LEN + text_len;
    };
}

/// Reads the group record at `$pos`, binding `delimiter: Delim`, `span: u32`, `open: u32`, `close:
/// u32`.
macro_rules! read_open {
    (
        $buf:expr, $len:expr, $pos:ident, $span_count:expr =>
        $delimiter:ident, $span:ident, $open:ident, $close:ident
    ) => {
        if $len - $pos < record::open::LEN {
            return Err(truncated(record::open::WHAT, $pos));
        }
        let $delimiter =
            delimiter!($buf, $pos + record::open::DELIMITER, record::open::WHAT, "delimiter", $pos);
        let $span = span_handle!($buf, $pos + record::open::SPAN, $span_count, $pos);
        let $open = span_handle!($buf, $pos + record::open::OPEN, $span_count, $pos);
        let $close = span_handle!($buf, $pos + record::open::CLOSE, $span_count, $pos);
        $pos += record::open::LEN;
    };
}

/// Reads the group close record at `$pos`.
macro_rules! read_close {
    ($buf:expr, $len:expr, $pos:ident, $span_count:expr) => {
        if $len - $pos < record::close::LEN {
            return Err(truncated(record::close::WHAT, $pos));
        }
        $pos += record::close::LEN;
    };
}

/// Reads the repeated identifier record at `$pos`, binding `span: u32`, `index: u32`.
macro_rules! read_ident_again {
    ($buf:expr, $len:expr, $pos:ident, $span_count:expr => $span:ident, $index:ident) => {
        if $len - $pos < record::ident_again::LEN {
            return Err(truncated(record::ident_again::WHAT, $pos));
        }
        let $span = span_handle!($buf, $pos + record::ident_again::SPAN, $span_count, $pos);
        let $index = le32!($buf, $pos + record::ident_again::INDEX);
        $pos += record::ident_again::LEN;
    };
}
