//! In a crate of the 2015 edition `async`, `await`, `dyn` and `try` are identifiers, and the
//! derive takes them as the names they are, while `dyn` before a trait still makes a trait object.

#![allow(non_camel_case_types)]

extern crate snagwell;

use snagwell::Error;
use std::error::Error as StdError;
use std::fmt;

#[derive(Debug)]
pub struct Inner;

impl fmt::Display for Inner {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("inner")
    }
}

impl StdError for Inner {}

pub trait Tr: fmt::Debug {}

impl Tr for u8 {}

#[derive(Debug)]
pub struct dyn<T>(pub T);

// Out of reach of the type `dyn`, which a binding `dyn` could not shadow.
mod fields {
    use snagwell::Error;

    #[derive(Debug, Error)]
    #[error("fields {}", async + await + dyn + try)]
    pub struct Fields {
        pub async: u8,
        pub await: u8,
        pub dyn: u8,
        pub try: u8,
    }

    // The field shorthand takes these names too.
    #[derive(Debug, Error)]
    #[error("shorthand {} {}", .async + .await, (.dyn, .try).0 * 10)]
    pub struct Shorthand {
        pub async: u8,
        pub await: u8,
        pub dyn: u8,
        pub try: u8,
    }
}

#[derive(Debug, Error)]
#[error("types {0:?} {1:?}")]
pub struct Types(pub dyn<u8>, pub Box<dyn Tr>);

#[derive(Debug, Error)]
#[error("generic {0:?}")]
pub struct Generic<dyn>(pub dyn);

#[derive(Debug, Error)]
pub enum async {
    #[error("await")]
    await,
    #[error("try {try}")]
    try { try: u8 },
    #[error(transparent)]
    dyn(#[from] Inner),
}

#[test]
fn names_of_the_2015_edition() {
    let fields = fields::Fields {
        async: 1,
        await: 2,
        dyn: 3,
        try: 4,
    };
    assert_eq!(fields.to_string(), "fields 10");
    let shorthand = fields::Shorthand {
        async: 1,
        await: 2,
        dyn: 3,
        try: 4,
    };
    assert_eq!(shorthand.to_string(), "shorthand 3 30");
    assert_eq!(Types(dyn(1), Box::new(2)).to_string(), "types dyn(1) 2");
    assert_eq!(Generic(5).to_string(), "generic 5");
    assert_eq!(async::await.to_string(), "await");
    assert_eq!(async::try { try: 6 }.to_string(), "try 6");
    let from: async = Inner.into();
    assert_eq!(from.to_string(), "inner");
    assert!(from.source().is_none());
}
