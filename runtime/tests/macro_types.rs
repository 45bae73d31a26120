//! Field types handed over by `macro_rules!` (`$t:ty`) get the same treatment as written ones:
//! an `Option` source is unwrapped, and a generic source gets its inferred bound.

use std::error::Error as _;
use std::fmt;

use snagwell::Error;

macro_rules! wrapper {
    ($name:ident, $ty:ty) => {
        #[derive(Debug, Error)]
        #[error("wrapped")]
        pub struct $name<E> {
            #[source]
            cause: $ty,
            marker: std::marker::PhantomData<E>,
        }
    };
}

wrapper!(Optional, Option<E>);
wrapper!(Plain, E);

#[derive(Debug)]
struct Root;

impl fmt::Display for Root {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("root")
    }
}

impl std::error::Error for Root {}

#[test]
fn option_source_from_a_macro_is_unwrapped() {
    let some = Optional {
        cause: Some(Root),
        marker: std::marker::PhantomData::<Root>,
    };
    assert_eq!(
        some.source().map(ToString::to_string).as_deref(),
        Some("root")
    );
    let none = Optional::<Root> {
        cause: None,
        marker: std::marker::PhantomData,
    };
    assert!(none.source().is_none());
}

#[test]
fn generic_source_from_a_macro_gets_its_bound() {
    let plain = Plain {
        cause: Root,
        marker: std::marker::PhantomData::<Root>,
    };
    assert_eq!(plain.source().unwrap().to_string(), "root");
}
