// Generated code is warning-free in a crate that denies warnings, including the qualified paths
// it writes while the user has the same items in scope, and its use of deprecated fields and
// variants.
#![deny(warnings, unused_qualifications)]

use snagwell::Error;
// With the trait in scope, the generated `std::error::Error` paths are qualifications the lint
// would flag.
use std::error::Error;
use std::fmt::Display;
use std::io;

#[derive(Debug, Error)]
#[error("plain")]
pub struct Plain;

#[derive(Debug, Error)]
#[error("named {code} {path:?}")]
pub struct Named {
    pub code: u8,
    pub path: String,
    #[source]
    pub cause: io::Error,
}

#[derive(Debug, Error)]
#[error("tuple {0:?}")]
pub struct Tuple(#[from] pub Option<io::Error>);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Transparent(#[from] pub std::fmt::Error);

#[derive(Debug, Error)]
#[error("generic {value}")]
pub struct Generic<T, E> {
    pub value: T,
    pub source: E,
}

#[derive(Debug, Error)]
pub enum Kinds<E> {
    #[error("unit")]
    Unit,
    #[error("io")]
    Io(#[from] io::Error),
    #[error("named {a}")]
    Named { a: u8, source: E },
    #[error(transparent)]
    Transparent(std::fmt::Error),
}

#[derive(Debug, Error)]
pub enum Never {}

// Deprecated fields and variants are read by the generated code without a warning.
#[derive(Debug, Error)]
#[error("old {old}")]
pub struct WithDeprecated {
    #[deprecated]
    pub old: u8,
    #[source]
    pub cause: io::Error,
}

#[derive(Debug, Error)]
pub enum DeprecatedVariant {
    #[deprecated]
    #[error("old {0}")]
    Old(#[from] io::Error),
    #[error("old field {old}")]
    OldField {
        #[deprecated]
        old: u8,
        #[deprecated]
        source: io::Error,
    },
    #[error("new")]
    New,
}

fn show(e: &dyn Error) -> String {
    let mut text = e.to_string();
    if let Some(source) = e.source() {
        text.push_str(" <- ");
        text.push_str(&show(source));
    }
    text
}

fn disk() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk")
}

#[test]
#[allow(deprecated)]
fn lint_clean_types_work() {
    let named = Named {
        code: 1,
        path: "p".into(),
        cause: disk(),
    };
    let generic: Generic<u8, io::Error> = Generic {
        value: 2,
        source: disk(),
    };
    let cases: Vec<(Box<dyn Error>, &str)> = vec![
        (Box::new(Plain), "plain"),
        (Box::new(named), "named 1 \"p\" <- disk"),
        (
            Box::new(Tuple::from(disk())),
            "tuple Some(Custom { kind: Other, error: \"disk\" }) <- disk",
        ),
        (
            Box::new(Transparent::from(std::fmt::Error)),
            "an error occurred when formatting an argument",
        ),
        (Box::new(generic), "generic 2 <- disk"),
        (Box::new(Kinds::<io::Error>::Unit), "unit"),
        (Box::new(Kinds::<io::Error>::from(disk())), "io <- disk"),
        (
            Box::new(Kinds::Named {
                a: 3,
                source: disk(),
            }),
            "named 3 <- disk",
        ),
        (
            Box::new(WithDeprecated {
                old: 4,
                cause: disk(),
            }),
            "old 4 <- disk",
        ),
        (
            Box::new(DeprecatedVariant::from(disk())),
            "old disk <- disk",
        ),
        (
            Box::new(DeprecatedVariant::OldField {
                old: 5,
                source: disk(),
            }),
            "old field 5 <- disk",
        ),
        (Box::new(DeprecatedVariant::New), "new"),
        (
            Box::new(Kinds::<io::Error>::Transparent(std::fmt::Error)),
            "an error occurred when formatting an argument",
        ),
    ];
    for (error, text) in &cases {
        assert_eq!(show(error.as_ref()), *text);
    }
    let _: &dyn Display = &Plain;
}

// An enum without variants has a `Display` (and is an error) though no value of it exists.
#[must_use]
pub fn never_displays(n: &Never) -> (String, &dyn Error) {
    (n.to_string(), n)
}
