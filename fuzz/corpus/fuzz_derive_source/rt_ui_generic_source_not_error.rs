// A generic type is an error only when its source parameter is one: the inferred bound is what
// is missing.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrap<E> {
    #[source]
    inner: E,
}

#[derive(Debug, Error)]
pub enum Either<E> {
    #[error(transparent)]
    Inner(E),
}

fn assert_error<E: std::error::Error>() {}

fn main() {
    assert_error::<Wrap<std::io::Error>>();
    assert_error::<Wrap<u8>>();
    assert_error::<Either<std::io::Error>>();
    assert_error::<Either<String>>();
}
