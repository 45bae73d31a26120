// A crate that forbids the lints generated code could trip still derives: the derive emits no
// `#[allow]` of them (which rustc refuses under `forbid`) and its code does not trip them, with
// the traits the generated paths name in scope, unused fields, used fields named with a leading
// underscore, positional fields, and the parentheses around the field a placeholder formats.
// clippy's lint is checked where clippy runs (scripts/clippy.sh covers this crate's tests).
#![forbid(
    unused_qualifications,
    deprecated,
    unused_variables,
    unused_parens,
    clippy::used_underscore_binding
)]
// `Backtrace` is newer than the crates' minimum Rust version.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error;
use std::fmt::Display;
use std::io;

#[derive(Debug, snagwell::Error)]
#[error("named {code}")]
pub struct Named {
    pub code: u8,
    pub unused: u8,
    #[source]
    pub cause: io::Error,
}

#[derive(Debug, snagwell::Error)]
#[error("tuple {0} of {}", ._1)]
pub struct Tuple(pub u8, pub u8);

#[derive(Debug, snagwell::Error)]
#[error("underscored {_private}")]
pub struct Underscored {
    _private: u8,
}

#[derive(Debug, snagwell::Error)]
#[error(transparent)]
pub struct Transparent(#[from] pub std::fmt::Error);

#[derive(Debug, snagwell::Error)]
#[error("converted")]
pub struct Converted {
    #[from]
    pub source: io::Error,
    pub backtrace: Backtrace,
}

#[derive(Debug, snagwell::Error)]
pub enum Kinds<E: Error + 'static> {
    #[error("unit")]
    Unit,
    #[error("tuple {0}")]
    Tuple(u8, u8),
    #[error("named {a}")]
    Named { a: u8, b: u8, source: E },
    #[error("underscored {_x}")]
    Underscored { _x: u8 },
    #[error(transparent)]
    Transparent(#[from] std::fmt::Error),
}

#[test]
fn derives_under_forbidden_lints() {
    let named = Named {
        code: 1,
        unused: 2,
        cause: io::Error::new(io::ErrorKind::Other, "disk"),
    };
    let cases: Vec<(Box<dyn Error>, &str)> = vec![
        (Box::new(named), "named 1"),
        (Box::new(Tuple(3, 4)), "tuple 3 of 4"),
        (Box::new(Underscored { _private: 5 }), "underscored 5"),
        (
            Box::new(Converted::from(io::Error::new(io::ErrorKind::Other, "x"))),
            "converted",
        ),
        (Box::new(Kinds::<io::Error>::Tuple(6, 7)), "tuple 6"),
        (
            Box::new(Kinds::Named {
                a: 8,
                b: 9,
                source: io::Error::new(io::ErrorKind::Other, "y"),
            }),
            "named 8",
        ),
        (
            Box::new(Kinds::<io::Error>::Underscored { _x: 10 }),
            "underscored 10",
        ),
        (Box::new(Kinds::<io::Error>::Unit), "unit"),
    ];
    for (error, text) in &cases {
        assert_eq!(error.to_string(), *text);
    }
    let transparent: &dyn Display = &Transparent::from(std::fmt::Error);
    assert_eq!(transparent.to_string(), std::fmt::Error.to_string());
    assert!(Kinds::<io::Error>::from(std::fmt::Error).source().is_none());
}
