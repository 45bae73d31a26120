// `provide` requests reach a source field through `snagwell_provide`, as generated code forwards
// them, whatever form the source field takes.
#![feature(error_generic_member_access)]

use std::backtrace::Backtrace;
use std::error::{Error, Request};
use std::fmt;

use snagwell::__private::SnagwellProvide as _;

/// Hands out its backtrace and a number.
#[derive(Debug)]
struct Inner {
    trace: Backtrace,
}

impl fmt::Display for Inner {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("inner")
    }
}

impl Error for Inner {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request
            .provide_ref::<Backtrace>(&self.trace)
            .provide_value::<u32>(7);
    }
}

fn inner() -> Inner {
    Inner {
        trace: Backtrace::force_capture(),
    }
}

macro_rules! display {
    ($t:ty) => {
        impl<E> fmt::Display for $t {
            fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str(stringify!($t))
            }
        }
    };
}

// A generic source, bound only by `Error + 'static`, reached by place.
#[derive(Debug)]
struct ByPlace<E>(E);
display!(ByPlace<E>);

impl<E: Error + 'static> Error for ByPlace<E> {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        self.0.snagwell_provide(request);
    }
}

// Sources bound by reference in match arms, one of them an `Option`, one a trait object.
#[derive(Debug)]
enum ByBinding<E> {
    Plain(E),
    Optional(Option<E>),
    Boxed(Box<dyn Error + Send + Sync>),
}
display!(ByBinding<E>);

impl<E: Error + 'static> Error for ByBinding<E> {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        match self {
            ByBinding::Plain(source) => source.snagwell_provide(request),
            ByBinding::Optional(source) => {
                if let Some(source) = source {
                    source.snagwell_provide(request);
                }
            }
            ByBinding::Boxed(source) => source.snagwell_provide(request),
        }
    }
}

fn trace_of(e: &dyn Error) -> Option<*const Backtrace> {
    std::error::request_ref::<Backtrace>(e).map(|b| b as *const Backtrace)
}

#[test]
fn requests_reach_the_source() {
    let e = ByPlace(inner());
    assert_eq!(trace_of(&e), Some(&e.0.trace as *const Backtrace));
    assert_eq!(std::error::request_value::<u32>(&e), Some(7));

    // Through two levels of forwarding.
    let nested = ByPlace(ByPlace(inner()));
    assert_eq!(
        trace_of(&nested),
        Some(&(nested.0).0.trace as *const Backtrace)
    );
}

#[test]
fn requests_reach_sources_behind_bindings() {
    let plain: ByBinding<Inner> = ByBinding::Plain(inner());
    let optional = ByBinding::Optional(Some(inner()));
    let boxed: ByBinding<Inner> = ByBinding::Boxed(Box::new(inner()));
    for e in [&plain, &optional, &boxed] {
        let expected = match e {
            ByBinding::Plain(i) | ByBinding::Optional(Some(i)) => &i.trace as *const Backtrace,
            ByBinding::Boxed(b) => &b.downcast_ref::<Inner>().unwrap().trace as *const Backtrace,
            ByBinding::Optional(None) => unreachable!(),
        };
        assert_eq!(trace_of(e), Some(expected), "{}", e);
    }
    assert_eq!(trace_of(&ByBinding::<Inner>::Optional(None)), None);
}
