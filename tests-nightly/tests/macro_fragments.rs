// `provide` of types declared through `macro_rules!` whose source field's name, or whose
// `#[error(transparent)]`, comes from the invocation: the generated method resolves `self` and
// its bindings itself, and hands out the backtrace the written-out declaration would.
#![feature(error_generic_member_access)]

use std::backtrace::Backtrace;
use std::error::request_ref;

use snagwell::Error;

fn provided(e: &dyn std::error::Error) -> Option<*const Backtrace> {
    request_ref::<Backtrace>(e).map(|b| b as *const Backtrace)
}

/// A source without a backtrace of its own.
#[derive(Debug, Error)]
#[error("plain")]
pub struct Plain;

/// A source that hands out its backtrace.
#[derive(Debug, Error)]
#[error("inner")]
pub struct Inner {
    pub backtrace: Backtrace,
}

fn inner() -> Inner {
    Inner {
        backtrace: Backtrace::force_capture(),
    }
}

macro_rules! traced {
    ($f:ident, $(#[$m:meta])*; $(#[$s:meta])*) => {
        #[derive(Debug, Error)]
        #[error("traced")]
        pub struct Traced {
            #[source]
            $f: Plain,
            trace: Backtrace,
        }

        #[derive(Debug, Error)]
        #[error("traced")]
        pub struct OptionalTraced {
            $(#[$s])*
            cause: Option<Plain>,
            trace: Backtrace,
        }

        #[derive(Debug, Error)]
        pub enum TracedVariant {
            #[error("traced")]
            A {
                #[source]
                $f: Plain,
                trace: Backtrace,
            },
        }

        #[derive(Debug, Error)]
        $(#[$m])*
        pub struct Forwarding(#[backtrace] Inner);

        #[derive(Debug, Error)]
        pub enum ForwardingVariant {
            $(#[$m])*
            A(#[backtrace] Inner),
        }
    };
}

traced!(cause, #[error(transparent)]; #[source]);

#[test]
fn provide_through_fragments() {
    let e = Traced {
        cause: Plain,
        trace: Backtrace::force_capture(),
    };
    assert_eq!(provided(&e), Some(&e.trace as *const Backtrace));
    let e = OptionalTraced {
        cause: Some(Plain),
        trace: Backtrace::force_capture(),
    };
    assert_eq!(provided(&e), Some(&e.trace as *const Backtrace));
    let e = TracedVariant::A {
        cause: Plain,
        trace: Backtrace::force_capture(),
    };
    let TracedVariant::A { trace, .. } = &e;
    assert_eq!(provided(&e), Some(trace as *const Backtrace));
    let e = Forwarding(inner());
    assert_eq!(provided(&e), Some(&e.0.backtrace as *const Backtrace));
    let e = ForwardingVariant::A(inner());
    let ForwardingVariant::A(i) = &e;
    assert_eq!(provided(&e), Some(&i.backtrace as *const Backtrace));
}
