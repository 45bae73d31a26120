// `provide` of derived types hands out a backtrace: the field found by its type or by
// `#[backtrace]`, one inside `Option`, one forwarded from the source, one captured by a `From`
// conversion; and the four kinds of enum arm.
#![feature(error_generic_member_access)]

use std::backtrace::{Backtrace, BacktraceStatus};
use std::error::{request_ref, Error as _};
use std::io;

use snagwell::Error;

/// The address of the backtrace a request for one gets, if any.
fn provided(e: &dyn std::error::Error) -> Option<*const Backtrace> {
    request_ref::<Backtrace>(e).map(|b| b as *const Backtrace)
}

fn at(b: &Backtrace) -> Option<*const Backtrace> {
    Some(b as *const Backtrace)
}

fn trace() -> Backtrace {
    Backtrace::force_capture()
}

fn disk() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk")
}

/// A source that hands out a backtrace of its own.
#[derive(Debug, Error)]
#[error("inner")]
pub struct Inner {
    pub backtrace: Backtrace,
}

fn inner() -> Inner {
    Inner { backtrace: trace() }
}

#[derive(Debug, Error)]
#[error("by type")]
pub struct ByType {
    pub backtrace: Backtrace,
}

#[derive(Debug, Error)]
#[error("by path")]
pub struct ByPath(pub std::backtrace::Backtrace);

// The attribute wins over a field that is a backtrace by its type.
#[derive(Debug, Error)]
#[error("by attribute")]
pub struct ByAttribute {
    pub first: Backtrace,
    #[backtrace]
    pub chosen: Backtrace,
}

#[derive(Debug, Error)]
#[error("optional")]
pub struct Optional {
    #[backtrace]
    pub trace: Option<Backtrace>,
}

// A struct forwards the request to its source first; the first backtrace provided is the one
// the requester gets.
#[derive(Debug, Error)]
#[error("forwards")]
pub struct Forwards {
    #[source]
    pub inner: Inner,
    #[backtrace]
    pub own: Backtrace,
}

#[derive(Debug, Error)]
#[error("forwards to a source without one")]
pub struct ForwardsToPlain {
    pub source: io::Error,
    pub backtrace: Backtrace,
}

#[derive(Debug, Error)]
#[error("twice")]
pub struct Twice {
    pub source: Forwards,
    pub backtrace: Backtrace,
}

#[derive(Debug, Error)]
#[error("optional source")]
pub struct OptionalSource {
    #[source]
    pub inner: Option<Inner>,
    pub backtrace: Backtrace,
}

#[derive(Debug, Error)]
#[error("source is the backtrace")]
pub struct SourceIsBacktrace {
    #[source]
    #[backtrace]
    pub inner: Inner,
}

// Without a backtrace field there is no `provide` at all, so the source is not asked.
#[derive(Debug, Error)]
#[error("no backtrace field")]
pub struct NoBacktraceField {
    #[source]
    pub inner: Inner,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Transparent(pub Inner);

#[test]
fn struct_provides_its_backtrace() {
    let e = ByType { backtrace: trace() };
    assert_eq!(provided(&e), at(&e.backtrace));

    let e = ByPath(trace());
    assert_eq!(provided(&e), at(&e.0));

    let e = ByAttribute {
        first: trace(),
        chosen: trace(),
    };
    assert_eq!(provided(&e), at(&e.chosen));

    let e = Optional {
        trace: Some(trace()),
    };
    assert_eq!(provided(&e), at(e.trace.as_ref().unwrap()));
    assert_eq!(provided(&Optional { trace: None }), None);
}

#[test]
fn struct_forwards_to_its_source() {
    let e = Forwards {
        inner: inner(),
        own: trace(),
    };
    assert_eq!(provided(&e), at(&e.inner.backtrace));

    let e = ForwardsToPlain {
        source: disk(),
        backtrace: trace(),
    };
    assert_eq!(provided(&e), at(&e.backtrace));

    let e = OptionalSource {
        inner: Some(inner()),
        backtrace: trace(),
    };
    assert_eq!(provided(&e), at(&e.inner.as_ref().unwrap().backtrace));
    let e = OptionalSource {
        inner: None,
        backtrace: trace(),
    };
    assert_eq!(provided(&e), at(&e.backtrace));

    let e = SourceIsBacktrace { inner: inner() };
    assert_eq!(provided(&e), at(&e.inner.backtrace));

    // Two levels: the innermost backtrace comes through.
    let e = Twice {
        source: Forwards {
            inner: inner(),
            own: trace(),
        },
        backtrace: trace(),
    };
    assert_eq!(provided(&e), at(&e.source.inner.backtrace));

    let e = NoBacktraceField { inner: inner() };
    assert_eq!(provided(&e), None);
    assert!(e.source().is_some());

    // Transparent forwards `source` and `Display`, not `provide`.
    let e = Transparent(inner());
    assert_eq!(provided(&e), None);
}

#[derive(Debug, Error)]
pub enum Arms {
    // A backtrace found by its type beside a source: the source is asked first.
    #[error("forward then own")]
    ForwardThenOwn {
        #[source]
        inner: Inner,
        backtrace: Backtrace,
    },
    #[error("forward then own, plain source")]
    ForwardThenOwnPlain { source: io::Error, trace: Backtrace },
    #[error("optional source")]
    OptionalSource(#[source] Option<Inner>, Backtrace),
    // The source carries `#[backtrace]`: it only forwards.
    #[error("source only")]
    SourceOnly(
        #[source]
        #[backtrace]
        Inner,
    ),
    // A backtrace without a source, or one marked `#[backtrace]` beside a source: own only.
    #[error("own")]
    Own { backtrace: Backtrace },
    #[error("marked own beside a source")]
    MarkedOwn {
        #[source]
        inner: Inner,
        #[backtrace]
        trace: Backtrace,
    },
    #[error("optional own")]
    OptionalOwn(#[backtrace] Option<Backtrace>),
    // No backtrace field: nothing is provided, even with a source that has one.
    #[error("nothing")]
    Nothing(#[source] Inner),
    #[error("unit")]
    Unit,
}

#[test]
fn enum_arms() {
    let e = Arms::ForwardThenOwn {
        inner: inner(),
        backtrace: trace(),
    };
    let Arms::ForwardThenOwn { inner: i, .. } = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(&i.backtrace));

    let e = Arms::ForwardThenOwnPlain {
        source: disk(),
        trace: trace(),
    };
    let Arms::ForwardThenOwnPlain { trace: t, .. } = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(t));

    let e = Arms::OptionalSource(Some(inner()), trace());
    let Arms::OptionalSource(Some(i), _) = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(&i.backtrace));
    let e = Arms::OptionalSource(None, trace());
    let Arms::OptionalSource(None, t) = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(t));

    let e = Arms::SourceOnly(inner());
    let Arms::SourceOnly(i) = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(&i.backtrace));

    let e = Arms::Own { backtrace: trace() };
    let Arms::Own { backtrace: t } = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(t));

    // Unlike a struct, the variant does not ask its source here.
    let e = Arms::MarkedOwn {
        inner: inner(),
        trace: trace(),
    };
    let Arms::MarkedOwn { trace: t, .. } = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(t));

    let e = Arms::OptionalOwn(Some(trace()));
    let Arms::OptionalOwn(Some(t)) = &e else {
        unreachable!()
    };
    assert_eq!(provided(&e), at(t));
    assert_eq!(provided(&Arms::OptionalOwn(None)), None);

    assert_eq!(provided(&Arms::Nothing(inner())), None);
    assert_eq!(provided(&Arms::Unit), None);
}

#[derive(Debug, Error)]
#[error("converted")]
pub struct Converted {
    #[from]
    pub source: io::Error,
    pub backtrace: Backtrace,
}

#[derive(Debug, Error)]
#[error("converted into an option")]
pub struct ConvertedOptional(#[from] pub io::Error, #[backtrace] pub Option<Backtrace>);

// The `from` field is the backtrace field: the conversion captures nothing and the request goes
// to the converted value.
#[derive(Debug, Error)]
#[error("converted source")]
pub struct ConvertedSource {
    #[from]
    #[backtrace]
    pub source: Inner,
}

#[derive(Debug, Error)]
pub enum ConvertedEnum {
    #[error("io")]
    Io(#[from] io::Error, Backtrace),
    #[error("fmt")]
    Fmt {
        #[from]
        source: std::fmt::Error,
        #[backtrace]
        trace: Option<Backtrace>,
    },
}

// The only test here that captures through `Backtrace::capture`, which reads the environment
// once per process: it sets the variable before the first capture.
#[test]
fn from_captures_a_backtrace() {
    std::env::set_var("RUST_LIB_BACKTRACE", "1");

    let e = Converted::from(disk());
    assert_eq!(e.backtrace.status(), BacktraceStatus::Captured);
    assert_eq!(provided(&e), at(&e.backtrace));

    let e = ConvertedOptional::from(disk());
    let t = e.1.as_ref().expect("a captured backtrace");
    assert_eq!(t.status(), BacktraceStatus::Captured);
    assert_eq!(provided(&e), at(t));

    let e = ConvertedSource::from(inner());
    assert_eq!(provided(&e), at(&e.source.backtrace));

    let e = ConvertedEnum::from(disk());
    let ConvertedEnum::Io(_, t) = &e else {
        unreachable!()
    };
    assert_eq!(t.status(), BacktraceStatus::Captured);
    assert_eq!(provided(&e), at(t));

    let e = ConvertedEnum::from(std::fmt::Error);
    let ConvertedEnum::Fmt { trace: Some(t), .. } = &e else {
        unreachable!()
    };
    assert_eq!(t.status(), BacktraceStatus::Captured);
    assert_eq!(provided(&e), at(t));
}
