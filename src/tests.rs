//! The shim's tests: the checks of the core's answers, and the C entry end to end.

use crate::wire::*;

/// One record of the core's answer, with repeated identifiers spelled out; names and texts
/// point into its buffer.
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
#[derive(Default)]
pub struct Records<'a> {
    pub records: Vec<Record<'a>>,
    /// The identifier of each ident record, for the records that repeat one.
    names: Vec<Record<'a>>,
}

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
    fn literal(&mut self, span: u32, text: &'a str, _: Lit<'a>) -> Result<(), String> {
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
pub fn records<'a>(
    buf: &'a [u8],
    span_count: usize,
    input: &dyn Input,
) -> Result<Vec<Record<'a>>, String> {
    let mut sink = Records::default();
    decode(buf, span_count, input, &mut sink)?;
    Ok(sink.records)
}

mod codec {
    use super::*;

    /// Builds buffers record by record with the shim's writer; `raw` adds bytes no writer
    /// would.
    struct Buf(Writer);

    impl Buf {
        fn new() -> Buf {
            Buf(Writer::new(64))
        }
        /// Exactly these bytes, no header first.
        fn bytes(bytes: &[u8]) -> Buf {
            let mut b = Buf::new();
            b.0.buf.clear();
            b.raw(bytes)
        }
        fn as_bytes(&self) -> &[u8] {
            &self.0.buf
        }
        fn raw(mut self, bytes: &[u8]) -> Buf {
            self.0.buf.extend_from_slice(bytes);
            self
        }
        fn u32(self, v: u32) -> Buf {
            self.raw(&v.to_le_bytes())
        }
        fn text(self, s: &[u8]) -> Buf {
            self.u32(s.len() as u32).raw(s)
        }
        fn ident(mut self, span: u32, raw: bool, name: &[u8]) -> Buf {
            self.0.ident(span, raw, name).expect("a short name");
            self
        }
        fn punct(mut self, span: u32, ch: u8, joint: bool) -> Buf {
            self.0.punct(span, ch, joint);
            self
        }
        fn literal(mut self, span: u32, text: &[u8]) -> Buf {
            self.0.literal(span, text).expect("a short literal");
            self
        }
        fn open(mut self, delimiter: Delim, span: u32, open: u32, close: u32) -> Buf {
            self.0.open(delimiter, span, open, close);
            self
        }
        fn close(mut self) -> Buf {
            self.0.close();
            self
        }
        fn again(mut self, span: u32, index: u32) -> Buf {
            self.0.ident_again(span, index);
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
        records(buf.as_bytes(), SPANS, &Seen)
    }

    // `::core::compile_error! { "x" }`: punctuation, names, a group and a literal.
    fn compile_error() -> Buf {
        Buf::new()
            .punct(1, b':', true)
            .punct(1, b':', false)
            .ident(1, false, b"core")
            .punct(1, b':', true)
            .punct(1, b':', false)
            .ident(1, false, b"compile_error")
            .punct(1, b'!', false)
            .open(Delim::Brace, 2, 3, 4)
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
            .open(Delim::None, 0, 0, 0)
            .punct(0, b'\'', true)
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
            ("no header", Buf::bytes(&[]), "no header"),
            ("wrong magic", Buf::bytes(b"SNX\x01"), "no header"),
            ("previous version", Buf::bytes(b"SNW\x02"), "version 2"),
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
                    .raw(&[record::ident_again::TAG, 0, 0, 0, 0, 0]),
                "truncated",
            ),
            (
                "span past the table",
                b().ident(6, false, b"a"),
                "span handle 6",
            ),
            (
                "huge span",
                b().punct(u32::MAX, b'+', false),
                "out of range",
            ),
            (
                "open span past the table",
                b().open(Delim::Parenthesis, 0, 6, 0).close(),
                "span handle 6",
            ),
            (
                "close span past the table",
                b().open(Delim::Parenthesis, 0, 0, 6).close(),
                "span handle 6",
            ),
            (
                "literal span past the table",
                b().literal(6, b"1"),
                "span handle 6",
            ),
            (
                "ident flags",
                b().raw(&[record::ident::TAG, 0, 0, 0, 0, 2]).text(b"a"),
                "identifier field `raw` holds 2 at byte 4",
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
                "radix prefix and exponent",
                b().literal(0, b"0o1e"),
                "invalid literal \"0o1e\"",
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
                b().punct(0, b'a', false),
                "punctuation byte 0x61",
            ),
            (
                "paren as punct",
                b().punct(0, b'(', false),
                "punctuation byte 0x28",
            ),
            (
                "NUL as punct",
                b().punct(0, 0, false),
                "punctuation byte 0x00",
            ),
            (
                "non-ASCII punct",
                b().punct(0, 0xc3, false),
                "punctuation byte 0xc3",
            ),
            (
                "spacing 2",
                b().raw(&[record::punct::TAG, 0, 0, 0, 0, b'+', 2]),
                "punctuation field `joint` holds 2 at byte 4",
            ),
            (
                "delimiter 4",
                b().raw(&[record::open::TAG, 4])
                    .u32(0)
                    .u32(0)
                    .u32(0)
                    .close(),
                "group field `delimiter` holds 4 at byte 4",
            ),
            ("close first", b().close(), "close without open"),
            (
                "close twice",
                b().open(Delim::Parenthesis, 0, 0, 0).close().close(),
                "close without open",
            ),
            (
                "unclosed",
                b().open(Delim::Parenthesis, 0, 0, 0)
                    .open(Delim::Brace, 0, 0, 0)
                    .close(),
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
    fn only_the_literals_the_core_writes_pass() {
        use super::Lit::{Int, Lexed, PlainStr};
        let cases: &[(&str, Option<Lit>)] = &[
            // Format strings and messages as the core's `string_literal` spells them.
            (
                r#""failed {path} with {code}""#,
                Some(PlainStr("failed {path} with {code}")),
            ),
            (r#""""#, Some(PlainStr(""))),
            (r#""it's""#, Some(PlainStr("it's"))),
            (r#""say \"hi\" \\ \n\r\t\0""#, Some(Lexed)),
            (r#""\u{7f}\u{1b}\u{85}\u{202e}\u{10FFFF}""#, Some(Lexed)),
            ("\"caf\u{e9} \u{a0}\u{202e}\u{1F600}\"", Some(Lexed)),
            // Field indices.
            ("0", Some(Int(0))),
            ("17", Some(Int(17))),
            (
                "340282366920938463463374607431768211455",
                Some(Int(u128::MAX)),
            ),
            // Raw control characters, which the core escapes (C1 controls too).
            ("\"tab\there\"", None),
            ("\"new\nline\"", None),
            ("\"\r\"", None),
            ("\"\u{7f}\"", None),
            ("\"\u{85}\"", None),
            ("\"\0\"", None),
            // Escapes the core does not write, and malformed ones.
            (r#""\x41""#, None),
            (r#""\'""#, None),
            (r#""\q""#, None),
            (r#""\u{}""#, None),
            (r#""\u{_1}""#, None),
            (r#""\u{1_F600}""#, None),
            (r#""\u{1234567}""#, None),
            (r#""\u{110000}""#, None),
            (r#""\u{d800}""#, None),
            (r#""\u41""#, None),
            ("\"line\\\n    continued\"", None),
            // Cut short, or more than one string.
            ("\"", None),
            ("\"abc", None),
            (r#""\""#, None),
            (r#""a\""#, None),
            (r#""a" "b""#, None),
            (r#""suffixed"x"#, None),
            // Other kinds of literal.
            (r#"r"raw""#, None),
            (r##"r#"raw"#"##, None),
            (r#"b"bytes""#, None),
            (r#"c"text""#, None),
            ("'a'", None),
            ("b'a'", None),
            // Numbers the core does not write: radix prefixes (`e` is a digit of none of them,
            // and the compiler refuses these), suffixes, separators, leading zeros, floats,
            // and integers too large for the constructor.
            ("0o1e", None),
            ("0b1e3", None),
            ("0o7eff64", None),
            ("0x1f", None),
            ("0b1", None),
            ("1u8", None),
            ("1_000", None),
            ("007", None),
            ("1.5", None),
            ("1e3", None),
            ("340282366920938463463374607431768211456", None),
            ("-1", None),
            (" 1", None),
            ("1 ", None),
            ("", None),
        ];
        for (text, want) in cases {
            assert_eq!(&core_literal(text), want, "{:?}", text);
        }
    }

    #[test]
    fn every_truncation_is_rejected() {
        // Inside a group, so that no cut falls between complete top-level records.
        let full = Buf::new()
            .open(Delim::Parenthesis, 1, 2, 3)
            .ident(4, true, b"r")
            .punct(4, b'#', true)
            .literal(5, b"1")
            .open(Delim::Bracket, 0, 0, 0)
            .ident(0, false, b"a")
            .again(4, 0)
            .close()
            .close();
        let full = full.as_bytes();
        assert!(records(full, SPANS, &Seen).is_ok());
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
            buf = buf.open(Delim::Parenthesis, 0, 0, 0);
        }
        for _ in 0..depth {
            buf = buf.close();
        }
        assert_eq!(check(&buf).map(|r| r.len()), Ok(2 * depth));
    }
}

/// The C entry end to end, without the compiler: what it answers for real declarations and for
/// buffers the shim would never send, decoded by the same checks the derive applies.
mod entry {
    use std::os::raw::c_int;

    use super::Record;
    use crate::{run_core, wire, OPTION_OMIT_PROVIDE};
    use wire::Delim;

    struct NoInput;

    impl wire::Input for NoInput {
        fn ident(&self, _: bool, _: &str) -> Option<usize> {
            None
        }
        fn has_literal(&self, _: &str) -> bool {
            false
        }
    }

    /// The entry's status and buffer for an input, with every feature the core can write.
    fn run(input: &[u8]) -> (c_int, Vec<u8>) {
        run_with(input, 0)
    }

    fn run_with(input: &[u8], options: u32) -> (c_int, Vec<u8>) {
        let (status, out) = run_core(input, options);
        (status, out.bytes().to_vec())
    }

    /// Simple Rust text as the shim encodes it, every token with span handle 1: words,
    /// numbers, strings, one-character punctuation (joined when more
    /// punctuation or, after `'`, a name follows) and delimiters.
    fn input_buffer(text: &str) -> Vec<u8> {
        let b = text.as_bytes();
        let mut out = wire::Writer::new(256);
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
                let word = &b[start..i];
                let written = if c.is_ascii_digit() {
                    out.literal(1, word)
                } else {
                    out.ident(1, false, word)
                };
                written.expect("a short token");
            } else if c == b'"' {
                while b[i] != b'"' {
                    i += if b[i] == b'\\' { 2 } else { 1 };
                }
                i += 1;
                out.literal(1, &b[start..i]).expect("a short literal");
            } else if let Some(delimiter) = b"({[".iter().position(|&o| o == c) {
                let delimiters = [Delim::Parenthesis, Delim::Brace, Delim::Bracket];
                out.open(delimiters[delimiter], 1, 1, 1);
            } else if b")}]".contains(&c) {
                out.close();
            } else {
                let next = b.get(i).copied().unwrap_or(b' ');
                let joint = wire::is_punct_char(next) || (c == b'\'' && next.is_ascii_alphabetic());
                out.punct(1, c, joint);
            }
        }
        out.buf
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

    /// Whether the records are one `compile_error! { "..." }` whose message holds
    /// `message_part`.
    fn is_compile_error(records: &[Record], message_part: &str) -> bool {
        let text = spelled(records);
        match text.strip_prefix("compile_error ! { \"") {
            Some(rest) => rest.contains(message_part) && rest.ends_with('"'),
            None => false,
        }
    }

    #[test]
    fn answers_for_declarations_pass_the_checks() {
        // Each declaration, and the start of the answer's diagnostic (none: `""`). The input's
        // literals are not offered to the checks, so each literal of an answer passes as one
        // the core writes.
        let deep = format!("{}1{}", "[".repeat(1000), "]".repeat(1000));
        let cases = [
            ("#[error(\"failed\")] struct S;", ""),
            (
                "enum E<'a, T: std::fmt::Debug> {
                    #[error(\"io\")] Io(#[from] std::io::Error),
                    #[error(\"other {0}\")] Other(&'a str),
                    #[error(transparent)] Boxed(Box<dyn std::error::Error + Send + Sync + 'static>),
                    #[error(\"t {x:?}\")] T { x: T },
                    #[error(\"wrapped\")] Wrapped { #[source] cause: std::fmt::Error },
                }",
                "",
            ),
            (
                "#[error(\"{}\", self.0)] struct W<'a>(&'a str) where Self: 'a;",
                "",
            ),
            // The format string is rewritten for its placeholder: the core spells the new one
            // with escapes and text outside ASCII.
            (
                "#[error(\"tab\\t \\\"q\\\" \\\\ caf\u{e9} \\u{85} {0}\")] struct Q(u8);",
                "",
            ),
            // Groups far deeper than any parse, in an attribute the derive skips.
            (
                &*format!(
                    "#[error(\"x\")] struct D {{ #[from({})] source: std::io::Error }}",
                    deep
                ),
                "",
            ),
            (
                "enum E { #[error(\"a\")] A, B }",
                "compile_error ! { \"missing #[error(\\\"...\\\")] display attribute\"",
            ),
        ];
        for (text, diagnostic) in cases {
            let (status, out) = run(&input_buffer(text));
            assert_eq!(status, 0, "{}", text);
            let records = super::records(&out, 1, &NoInput)
                .unwrap_or_else(|e| panic!("{}: output rejected: {}", text, e));
            let answer = spelled(&records);
            assert!(
                answer.contains(": : core : : fmt : : Display for"),
                "{}: {}",
                text,
                answer
            );
            if diagnostic.is_empty() {
                assert!(!answer.contains("compile_error"), "{}: {}", text, answer);
            } else {
                assert!(answer.starts_with(diagnostic), "{}: {}", text, answer);
            }
        }
    }

    #[test]
    fn provide_is_written_only_when_asked_for() {
        let input = input_buffer(
            "#[error(\"e\")] struct E { #[from] source: std::io::Error, backtrace: Backtrace }",
        );
        for (options, provide) in [(0, true), (OPTION_OMIT_PROVIDE, false)] {
            let (status, out) = run_with(&input, options);
            assert_eq!(status, 0);
            let records = super::records(&out, 1, &NoInput).expect("a checked answer");
            let answer = spelled(&records);
            assert_eq!(answer.contains("fn provide"), provide, "{}", answer);
            // The conversion captures the backtrace either way.
            assert!(answer.contains("Backtrace : : capture ("), "{}", answer);
        }
        let (status, out) = run_with(&input, 2);
        assert_ne!(status, 0);
        assert_eq!(String::from_utf8_lossy(&out), "unknown options 2");
    }

    #[test]
    fn undecodable_input_becomes_a_diagnostic() {
        let mut deep = wire::Writer::new(1 << 20);
        for _ in 0..100_000 {
            deep.open(Delim::Parenthesis, 0, 0, 0);
        }
        let deep = deep.buf;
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
                with(&[wire::record::ident::TAG, 0]),
                "truncated identifier",
            ),
            (
                "unknown tag",
                with(&[5, 1, 0, 0, 0, b'a']),
                "unknown record tag",
            ),
            ("deep and unclosed", deep, "unclosed group"),
        ];
        for (name, input, want) in cases {
            let (status, out) = run(&input);
            assert_eq!(status, 0, "{}", name);
            let records = super::records(&out, 0, &NoInput)
                .unwrap_or_else(|e| panic!("{}: output rejected: {}", name, e));
            assert!(is_compile_error(&records, want), "{}: {:?}", name, records);
        }
    }
}
