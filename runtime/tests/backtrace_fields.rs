// Backtrace fields on a compiler without `std::error::Request`: the types compile, display,
// chain their sources, and `From` fills the backtrace field. (Where the compiler has the API,
// tests-nightly/ checks what `provide` hands out.)
//
// `Backtrace` is newer than the crates' minimum Rust version; so are the types that hold it.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::io;

use snagwell::Error;

fn disk() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk")
}

#[derive(Debug, Error)]
#[error("inner")]
pub struct Inner {
    pub backtrace: Backtrace,
}

fn inner() -> Inner {
    Inner {
        backtrace: Backtrace::capture(),
    }
}

// The backtrace field found by its type, beside a source.
#[derive(Debug, Error)]
#[error("read {path}")]
pub struct Read {
    pub path: String,
    #[source]
    pub cause: io::Error,
    pub backtrace: std::backtrace::Backtrace,
}

// `#[backtrace]` on the source field itself.
#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrapped {
    #[source]
    #[backtrace]
    pub inner: Inner,
}

// A conversion fills the backtrace field beside the `from` field: plain, and inside `Option`.
#[derive(Debug, Error)]
#[error("converted")]
pub struct Converted(#[from] pub io::Error, pub Backtrace);

#[derive(Debug, Error)]
#[error("maybe traced")]
pub struct MaybeTraced {
    #[from]
    pub source: std::fmt::Error,
    #[backtrace]
    pub trace: Option<Backtrace>,
}

#[derive(Debug, Error)]
pub enum Failure {
    #[error("io")]
    Io(#[from] io::Error, Backtrace),
    #[error("inner")]
    Inner {
        #[from]
        #[backtrace]
        source: Inner,
    },
    #[error("optional {code}")]
    Optional {
        code: u8,
        #[backtrace]
        trace: Option<Backtrace>,
    },
    #[error("plain")]
    Plain,
}

#[test]
fn types_with_backtrace_fields_display_and_chain() {
    let read = Read {
        path: "a.toml".into(),
        cause: disk(),
        backtrace: Backtrace::capture(),
    };
    let cases: Vec<(Box<dyn std::error::Error>, &str, Option<&str>)> = vec![
        (Box::new(read), "read a.toml", Some("disk")),
        (
            Box::new(Wrapped { inner: inner() }),
            "wrapped",
            Some("inner"),
        ),
        (Box::new(Converted::from(disk())), "converted", Some("disk")),
        (
            Box::new(MaybeTraced::from(std::fmt::Error)),
            "maybe traced",
            Some("an error occurred when formatting an argument"),
        ),
        (Box::new(Failure::from(disk())), "io", Some("disk")),
        (Box::new(Failure::from(inner())), "inner", Some("inner")),
        (
            Box::new(Failure::Optional {
                code: 7,
                trace: None,
            }),
            "optional 7",
            None,
        ),
        (Box::new(Failure::Plain), "plain", None),
    ];
    for (error, text, source) in &cases {
        assert_eq!(error.to_string(), *text);
        assert_eq!(error.source().map(ToString::to_string).as_deref(), *source);
    }
}

#[test]
fn from_captures_into_an_optional_backtrace_field() {
    // Whether a capture records frames depends on RUST_BACKTRACE; that one was taken does not.
    assert!(MaybeTraced::from(std::fmt::Error).trace.is_some());
}
