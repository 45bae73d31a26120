// `#[backtrace]` on the field of a transparent type: `provide` goes on to that field, as `source`
// does, in a struct, a generic struct (whose field need not be `'static`) and an enum variant.
#![feature(error_generic_member_access)]

use std::backtrace::Backtrace;
use std::error::request_ref;

use snagwell::Error;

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

fn provided(e: &dyn std::error::Error) -> Option<*const Backtrace> {
    request_ref::<Backtrace>(e).map(|b| b as *const Backtrace)
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Wrapper(#[backtrace] pub Inner);

// The bound inferred for `E` is `std::error::Error`, without `'static`.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct Generic<E> {
    #[backtrace]
    pub inner: E,
}

#[derive(Debug, Error)]
pub enum Outer {
    #[error(transparent)]
    Forwarded(#[from] #[backtrace] Inner),
    #[error(transparent)]
    Plain(Inner),
}

#[test]
fn transparent_backtrace_fields_forward_the_request() {
    let e = Wrapper(inner());
    assert_eq!(provided(&e), Some(&e.0.backtrace as *const Backtrace));

    let e = Generic { inner: inner() };
    assert_eq!(provided(&e), Some(&e.inner.backtrace as *const Backtrace));

    let e = Outer::from(inner());
    let Outer::Forwarded(i) = &e else { unreachable!() };
    assert_eq!(provided(&e), Some(&i.backtrace as *const Backtrace));

    // Without the attribute a transparent variant provides nothing of its own.
    assert_eq!(provided(&Outer::Plain(inner())), None);
}
