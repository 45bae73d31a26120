// `source()` of derived types: which field is the source, chains of derived errors down to the
// root cause, optional and boxed sources, and transparent types that forward their field's source.
use snagwell::Error;
use std::error::Error as _;
use std::io;

/// The messages of an error and of every source below it, outermost first.
fn chain(error: &dyn std::error::Error) -> Vec<String> {
    let mut out = vec![error.to_string()];
    let mut next = error.source();
    while let Some(e) = next {
        out.push(e.to_string());
        next = e.source();
    }
    out
}

fn disk() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk on fire")
}

#[derive(Debug, Error)]
#[error("read {path}")]
pub struct Read {
    pub path: &'static str,
    #[source]
    pub cause: io::Error,
}

#[derive(Debug, Error)]
#[error("load failed")]
pub struct Load(#[source] pub Read);

#[derive(Debug, Error)]
#[error("start failed")]
pub struct Start {
    // A field called `source` is the source without an attribute.
    pub source: Load,
}

// `#[source]` wins over a field that is only called `source`.
#[derive(Debug, Error)]
#[error("marked")]
pub struct Marked {
    #[source]
    pub inner: io::Error,
    pub source: &'static str,
}

// Positional fields are never a source by themselves, and no other field is either.
#[derive(Debug, Error)]
#[error("no source")]
pub struct NoSource(pub io::Error, pub String);

#[derive(Debug, Error)]
#[error("optional")]
pub struct Optional {
    #[source]
    pub cause: Option<io::Error>,
}

#[derive(Debug, Error)]
#[error("boxed")]
pub struct Boxed(#[source] pub Box<dyn std::error::Error + Send + Sync + 'static>);

#[derive(Debug, Error)]
#[error("from is a source")]
pub struct FromIsSource(#[from] pub io::Error);

#[derive(Debug, Error)]
pub enum Op {
    #[error("read step")]
    Read(#[source] Read),
    #[error("named step")]
    Named { source: io::Error },
    #[error("optional step")]
    Optional(#[source] Option<Load>),
    #[error("no cause")]
    Plain,
    #[error("tuple without attribute")]
    Tuple(io::Error),
    #[error(transparent)]
    Transparent(Load),
}

#[test]
fn chains_reach_the_root_cause() {
    let read = || Read {
        path: "/etc/x",
        cause: disk(),
    };
    let cases: Vec<(Box<dyn std::error::Error>, Vec<&str>)> = vec![
        (Box::new(read()), vec!["read /etc/x", "disk on fire"]),
        (
            Box::new(Start {
                source: Load(read()),
            }),
            vec!["start failed", "load failed", "read /etc/x", "disk on fire"],
        ),
        (
            Box::new(Marked {
                inner: disk(),
                source: "not me",
            }),
            vec!["marked", "disk on fire"],
        ),
        (Box::new(NoSource(disk(), "s".into())), vec!["no source"]),
        (Box::new(Optional { cause: None }), vec!["optional"]),
        (
            Box::new(Optional {
                cause: Some(disk()),
            }),
            vec!["optional", "disk on fire"],
        ),
        (
            Box::new(Boxed(Box::new(Load(read())))),
            vec!["boxed", "load failed", "read /etc/x", "disk on fire"],
        ),
        (
            Box::new(FromIsSource(disk())),
            vec!["from is a source", "disk on fire"],
        ),
        (
            Box::new(Op::Read(read())),
            vec!["read step", "read /etc/x", "disk on fire"],
        ),
        (
            Box::new(Op::Named { source: disk() }),
            vec!["named step", "disk on fire"],
        ),
        (Box::new(Op::Optional(None)), vec!["optional step"]),
        (
            Box::new(Op::Optional(Some(Load(read())))),
            vec![
                "optional step",
                "load failed",
                "read /etc/x",
                "disk on fire",
            ],
        ),
        (Box::new(Op::Plain), vec!["no cause"]),
        (Box::new(Op::Tuple(disk())), vec!["tuple without attribute"]),
        // Transparent: the message and the source are those of the field itself, so the field
        // does not appear as a level of its own.
        (
            Box::new(Op::Transparent(Load(read()))),
            vec!["load failed", "read /etc/x", "disk on fire"],
        ),
    ];
    for (error, expected) in &cases {
        assert_eq!(chain(error.as_ref()), *expected);
    }
}

// The source is the field itself, not a copy or a wrapper around it.
#[test]
fn source_is_the_field() {
    let e = Read {
        path: "p",
        cause: disk(),
    };
    let source = e.source().unwrap();
    let source = source.downcast_ref::<io::Error>().unwrap();
    assert!(std::ptr::eq(source, &e.cause));

    let boxed = Boxed(Box::new(disk()));
    // The boxed error, not the box: downcasting finds the io::Error.
    assert!(boxed
        .source()
        .unwrap()
        .downcast_ref::<io::Error>()
        .is_some());

    let e = Op::Read(Read {
        path: "p",
        cause: disk(),
    });
    assert!(e.source().unwrap().downcast_ref::<Read>().is_some());
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentStruct(Read);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentNamed {
    inner: Load,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentBoxed(Box<dyn std::error::Error + Send + Sync>);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentFrom(#[from] Read);

#[test]
fn transparent_forwards_source_and_display() {
    let read = || Read {
        path: "/t",
        cause: disk(),
    };
    let cases: Vec<(Box<dyn std::error::Error>, Vec<&str>)> = vec![
        (
            Box::new(TransparentStruct(read())),
            vec!["read /t", "disk on fire"],
        ),
        (
            Box::new(TransparentNamed {
                inner: Load(read()),
            }),
            vec!["load failed", "read /t", "disk on fire"],
        ),
        (
            Box::new(TransparentBoxed(Box::new(read()))),
            vec!["read /t", "disk on fire"],
        ),
        (
            Box::new(TransparentBoxed("just a message".into())),
            vec!["just a message"],
        ),
        (
            Box::new(TransparentFrom::from(read())),
            vec!["read /t", "disk on fire"],
        ),
    ];
    for (error, expected) in &cases {
        assert_eq!(chain(error.as_ref()), *expected);
    }

    // The forwarded source is the inner error's own source, not the inner error.
    let t = TransparentStruct(read());
    assert!(t.source().unwrap().downcast_ref::<io::Error>().is_some());
}

// A declarative macro hands field types and messages on as opaque fragments; they are read like
// the same tokens written out.
macro_rules! wrapper {
    ($name:ident, $message:literal, $ty:ty) => {
        #[derive(Debug, Error)]
        #[error($message)]
        pub struct $name {
            #[source]
            pub inner: $ty,
        }
    };
}

wrapper!(MacroPlain, "macro plain", io::Error);
wrapper!(MacroLoad, "macro load", Load);

#[test]
fn types_declared_by_a_macro() {
    let e = MacroPlain { inner: disk() };
    assert_eq!(chain(&e), ["macro plain", "disk on fire"]);
    let e = MacroLoad {
        inner: Load(Read {
            path: "m",
            cause: disk(),
        }),
    };
    assert_eq!(
        chain(&e),
        ["macro load", "load failed", "read m", "disk on fire"]
    );
}
