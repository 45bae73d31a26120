// Generic error types: they implement the error trait and `Display` for the parameters that meet
// the bounds their fields need, and no more is asked of a parameter than its fields need.
use snagwell::Error;
use std::error::Error as _;
use std::fmt;
use std::io;

fn assert_error<E: std::error::Error>() {}
fn assert_display<D: fmt::Display>() {}

#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrap<E> {
    #[source]
    pub inner: E,
}

#[derive(Debug, Error)]
#[error("maybe")]
pub struct Maybe<E>(#[source] pub Option<E>);

#[derive(Debug, Error)]
#[error("boxed")]
pub struct Boxed<E>(#[from] pub Box<E>);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Transparent<E>(pub E);

// A parameter that only appears in the message needs `Display` for `Display` and `Debug` for the
// derived `Debug`, never the error trait.
#[derive(Debug, Error)]
#[error("value {0}")]
pub struct Show<T>(pub T);

#[derive(Debug, Error)]
pub enum Either<L, R, T> {
    #[error("left")]
    Left(#[source] L),
    #[error(transparent)]
    Right(R),
    #[error("tag {tag:?}")]
    Tagged { tag: T },
}

// The user's where clause is kept beside the inferred bounds.
#[derive(Debug, Error)]
#[error("cloned {0}")]
pub struct Cloned<T>(pub T)
where
    T: Clone;

#[rustfmt::skip]
#[derive(Debug, Error)]
#[error("trailing where comma")]
pub struct TrailingComma<E>(#[source] pub E)
where
    E: Send,;

// Lifetime and const parameters alone add no bounds.
#[derive(Debug, Error)]
#[error("borrowed {msg}")]
pub struct Borrowed<'a> {
    pub msg: &'a str,
}

#[derive(Debug, Error)]
#[error("fixed {0:?}")]
pub struct Fixed<const N: usize>(pub [u8; N]);

#[derive(Debug, Error)]
#[error("defaulted")]
pub struct Defaulted<E = io::Error> {
    pub source: E,
}

#[derive(Debug)]
pub struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl std::error::Error for Leaf {}

#[test]
fn generic_types_are_errors_for_fitting_parameters() {
    assert_error::<Wrap<io::Error>>();
    assert_error::<Wrap<Wrap<Leaf>>>();
    assert_error::<Maybe<Leaf>>();
    assert_error::<Boxed<Leaf>>();
    assert_error::<Transparent<io::Error>>();
    // The message's parameter needs no error trait of its own.
    assert_error::<Show<u32>>();
    assert_error::<Show<&'static str>>();
    assert_error::<Either<io::Error, Leaf, Vec<u8>>>();
    assert_error::<Cloned<String>>();
    assert_error::<TrailingComma<Leaf>>();
    assert_error::<Borrowed<'static>>();
    assert_error::<Fixed<3>>();
    assert_error::<Defaulted>();
    assert_display::<Either<io::Error, Leaf, Vec<u8>>>();
}

// A transparent field need not be `'static`: only sources are.
#[test]
fn transparent_fields_may_borrow() {
    fn check<'a>(text: &'a str) -> String {
        assert_error::<Transparent<Borrowed<'a>>>();
        Transparent(Borrowed { msg: text }).to_string()
    }
    let owned = String::from("short-lived");
    assert_eq!(check(&owned), "borrowed short-lived");
}

#[test]
fn generic_values_behave() {
    type E = Either<io::Error, Leaf, Vec<u8>>;

    let e = Wrap {
        inner: io::Error::new(io::ErrorKind::Other, "deep"),
    };
    assert_eq!(e.to_string(), "wrapped");
    assert_eq!(e.source().unwrap().to_string(), "deep");

    assert!(Maybe::<Leaf>(None).source().is_none());
    assert_eq!(Maybe(Some(Leaf)).source().unwrap().to_string(), "leaf");

    // `Box<Leaf>` is an error itself, so the source is the box.
    let e: Boxed<Leaf> = Box::new(Leaf).into();
    assert!(e.source().unwrap().downcast_ref::<Box<Leaf>>().is_some());

    let e = Transparent(Wrap { inner: Leaf });
    assert_eq!(e.to_string(), "wrapped");
    assert_eq!(e.source().unwrap().to_string(), "leaf");

    assert_eq!(Show(12).to_string(), "value 12");

    let cases: Vec<(E, &str, Option<&str>)> = vec![
        (
            Either::Left(io::Error::new(io::ErrorKind::Other, "l")),
            "left",
            Some("l"),
        ),
        (Either::Right(Leaf), "leaf", None),
        (Either::Tagged { tag: vec![1] }, "tag [1]", None),
    ];
    for (e, text, source) in &cases {
        assert_eq!(e.to_string(), *text);
        assert_eq!(e.source().map(ToString::to_string).as_deref(), *source);
    }

    assert_eq!(Cloned("c".to_string()).to_string(), "cloned c");
    assert_eq!(Borrowed { msg: "m" }.to_string(), "borrowed m");
    assert_eq!(Fixed([1, 2]).to_string(), "fixed [1, 2]");
    let d: Defaulted = Defaulted {
        source: io::Error::new(io::ErrorKind::Other, "default"),
    };
    assert_eq!(d.source().unwrap().to_string(), "default");
}
