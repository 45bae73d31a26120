// The derive's generated code compiles and behaves in a 2015 crate: its paths into `core`, `std`
// and the companion traits resolve there too.
extern crate snagwell;

use snagwell::Error;
use std::error::Error as StdError;
use std::fmt;

#[derive(Debug, Error)]
#[error("read {path}: {}", .source)]
pub struct ReadError {
    path: String,
    source: fmt::Error,
}

#[derive(Debug, Error)]
pub enum Wrapped<T: fmt::Debug + fmt::Display> {
    #[error("value {0:?}")]
    Value(T),
    #[error(transparent)]
    Io(#[from] std::io::Error),
    #[error("optional")]
    Optional {
        #[source]
        cause: Option<fmt::Error>,
    },
}

mod inner {
    use snagwell::Error;

    #[derive(Debug, Error)]
    #[error("inner {code:x}")]
    pub struct Inner {
        pub code: u32,
    }
}

#[test]
fn generated_impls_work() {
    let e = ReadError {
        path: "a.txt".to_owned(),
        source: fmt::Error,
    };
    assert_eq!(
        e.to_string(),
        "read a.txt: an error occurred when formatting an argument"
    );
    assert!(e.source().is_some());

    let v: Wrapped<u8> = Wrapped::Value(7);
    assert_eq!(v.to_string(), "value 7");
    assert!(v.source().is_none());
    let io: Wrapped<u8> = std::io::Error::new(std::io::ErrorKind::Other, "disk").into();
    assert_eq!(io.to_string(), "disk");
    let none: Wrapped<u8> = Wrapped::Optional { cause: None };
    assert!(none.source().is_none());
    let some: Wrapped<u8> = Wrapped::Optional {
        cause: Some(fmt::Error),
    };
    assert!(some.source().is_some());

    assert_eq!(inner::Inner { code: 255 }.to_string(), "inner ff");
}
