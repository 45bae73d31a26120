// A source field whose type is no error: rustc reports it where the generated code places the
// span, at the `source` or `from` word of the attribute, or at the name of a field that is the
// source by its name.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("x")]
pub struct MarkedSource {
    #[source]
    cause: u8,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct MarkedFrom(#[from] String);

#[derive(Debug, Error)]
#[error("x")]
pub struct SourceByName {
    source: Vec<u8>,
}

#[derive(Debug, Error)]
pub enum InVariant {
    #[error("x")]
    A {
        #[source]
        cause: u8,
    },
}

// A type that mentions the parameter only through a reference gets no inferred bound, so the
// parameter is not known to be an error.
#[derive(Debug, Error)]
#[error("x")]
pub struct GenericByReference<T: 'static> {
    #[source]
    cause: &'static T,
}

fn main() {}
