// The `Display` text of derived types: plain messages, messages that name fields, enum-level
// messages shared by the variants, and transparent types that print their only field.
use snagwell::Error;
use std::io;

#[derive(Debug, Error)]
#[error("disk full")]
pub struct Unit;

// The trailing comma is the case under test; rustfmt would drop it.
#[rustfmt::skip]
#[derive(Debug, Error)]
#[error("disk full",)]
pub struct TrailingComma;

#[derive(Debug, Error)]
#[error("no braces here: 100% plain")]
pub struct Plain {
    pub ignored: u32,
}

#[derive(Debug, Error)]
#[error("code {code} at {path}")]
pub struct Named {
    pub path: String,
    pub code: u16,
}

#[derive(Debug, Error)]
#[error("{1} of {0}")]
pub struct Tuple(pub u8, pub &'static str);

#[derive(Debug, Error)]
#[error("empty braces")]
pub struct EmptyBraces {}

#[derive(Debug, Error)]
#[error("empty parens")]
pub struct EmptyParens();

#[derive(Debug, Error)]
pub enum Variants {
    #[error("unit variant")]
    Unit,
    #[error("tuple {0}/{1}")]
    Tuple(u8, u8),
    #[error("named {name}")]
    Named { name: &'static str },
    #[error("empty")]
    Empty {},
}

// One message on the enum serves every variant, each with its own fields.
#[derive(Debug, Error)]
#[error("request failed")]
pub enum Shared {
    First,
    Second(u8),
    #[error("second has its own: {0}")]
    Own(u8),
}

// A message written on the enum may name fields every variant has.
#[derive(Debug, Error)]
#[error("status {code}")]
pub enum SharedField {
    Client { code: u16 },
    Server { code: u16, retry: bool },
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Transparent(io::Error);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentNamed {
    inner: Named,
}

#[derive(Debug, Error)]
pub enum Mixed {
    #[error(transparent)]
    Io(io::Error),
    #[error(transparent)]
    Inner { inner: Named },
    #[error("own message")]
    Own,
}

// An enum transparent as a whole forwards every variant.
#[derive(Debug, Error)]
#[error(transparent)]
pub enum AllTransparent {
    Io(io::Error),
    Named(Named),
}

#[test]
fn display_text() {
    let named = || Named {
        path: "/tmp/x".into(),
        code: 7,
    };
    let cases: Vec<(Box<dyn std::error::Error>, &str)> = vec![
        (Box::new(Unit), "disk full"),
        (Box::new(TrailingComma), "disk full"),
        (Box::new(Plain { ignored: 1 }), "no braces here: 100% plain"),
        (Box::new(named()), "code 7 at /tmp/x"),
        (Box::new(Tuple(3, "three")), "three of 3"),
        (Box::new(EmptyBraces {}), "empty braces"),
        (Box::new(EmptyParens()), "empty parens"),
        (Box::new(Variants::Unit), "unit variant"),
        (Box::new(Variants::Tuple(1, 2)), "tuple 1/2"),
        (Box::new(Variants::Named { name: "n" }), "named n"),
        (Box::new(Variants::Empty {}), "empty"),
        (Box::new(Shared::First), "request failed"),
        (Box::new(Shared::Second(9)), "request failed"),
        (Box::new(Shared::Own(9)), "second has its own: 9"),
        (Box::new(SharedField::Client { code: 404 }), "status 404"),
        (
            Box::new(SharedField::Server {
                code: 503,
                retry: true,
            }),
            "status 503",
        ),
        (
            Box::new(Transparent(io::Error::new(io::ErrorKind::Other, "io says"))),
            "io says",
        ),
        (
            Box::new(TransparentNamed { inner: named() }),
            "code 7 at /tmp/x",
        ),
        (
            Box::new(Mixed::Io(io::Error::new(io::ErrorKind::Other, "io says"))),
            "io says",
        ),
        (
            Box::new(Mixed::Inner { inner: named() }),
            "code 7 at /tmp/x",
        ),
        (Box::new(Mixed::Own), "own message"),
        (
            Box::new(AllTransparent::Io(io::Error::new(
                io::ErrorKind::Other,
                "io says",
            ))),
            "io says",
        ),
        (Box::new(AllTransparent::Named(named())), "code 7 at /tmp/x"),
    ];
    for (error, text) in &cases {
        assert_eq!(error.to_string(), *text);
    }
}

// Transparent `Display` forwards to the field's own `fmt`, so the caller's flags reach it.
#[test]
fn transparent_display_passes_the_formatter_on() {
    #[derive(Debug)]
    struct Padded;
    impl std::fmt::Display for Padded {
        fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
            f.pad("pad")
        }
    }
    impl std::error::Error for Padded {}

    #[derive(Debug, Error)]
    #[error(transparent)]
    struct Wrapper(Padded);

    #[derive(Debug, Error)]
    enum Wrapped {
        #[error(transparent)]
        Padded(Padded),
    }

    assert_eq!(format!("[{:>6}]", Wrapper(Padded)), "[   pad]");
    assert_eq!(format!("[{:<6}]", Wrapped::Padded(Padded)), "[pad   ]");
    // A message the derive writes itself is not padded: it is written, not formatted.
    assert_eq!(format!("[{Unit:>12}]"), "[disk full]");
}

// Without any display attribute the derive leaves `Display` to the user.
#[test]
fn no_display_attribute_leaves_display_to_the_user() {
    #[derive(Debug, Error)]
    enum Handwritten {
        A,
        B(#[source] io::Error),
    }
    impl std::fmt::Display for Handwritten {
        fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
            f.write_str(match self {
                Handwritten::A => "by hand a",
                Handwritten::B(_) => "by hand b",
            })
        }
    }
    assert_eq!(Handwritten::A.to_string(), "by hand a");
    let b = Handwritten::B(io::Error::new(io::ErrorKind::Other, "x"));
    assert_eq!(b.to_string(), "by hand b");
    assert!(std::error::Error::source(&b).is_some());
}
