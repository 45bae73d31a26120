// Declarations built by a macro whose invocation hands in the `#[source]` attribute, the name of
// a field that is the source by its name, or the message: a field that lacks the trait its role
// needs is reported where the invocation wrote the attribute, the name or the message.
use snagwell::Error;

macro_rules! with_field {
    ($name:ident { $(#[$m:meta])* $f:ident: $t:ty }) => {
        #[derive(Debug, Error)]
        #[error("x")]
        pub struct $name {
            $(#[$m])*
            $f: $t,
        }
    };
}

with_field!(MarkedSource { #[source] cause: u8 });
with_field!(SourceByName { source: Vec<u8> });

#[derive(Debug)]
pub struct Opaque;

macro_rules! with_message {
    ($name:ident, $s:literal) => {
        #[derive(Debug, Error)]
        #[error($s)]
        pub struct $name {
            value: Opaque,
            path: std::path::PathBuf,
        }
    };
}

with_message!(Bare, "{value}");
with_message!(Padded, "in {path:>12}");

fn main() {}
