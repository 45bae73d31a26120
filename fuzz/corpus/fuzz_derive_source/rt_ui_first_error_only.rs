// A type that breaks several rules is reported once, for the first rule in the order the
// checks run; a later variant is not looked at once an earlier one failed.
use snagwell::Error;
use std::io;

// Misplaced `#[from]` and `#[source]` on the struct: only `#[from]` is reported.
#[derive(Debug, Error)]
#[source]
#[from]
#[error("x")]
pub struct TwoMisplaced(io::Error);

// A malformed attribute on a field is found while the type is read, before any rule about the
// struct itself.
#[derive(Debug, Error)]
#[from]
#[error("x")]
pub struct ReadBeforeChecked {
    #[error()]
    a: u8,
}

// The transparent struct has two fields and a `#[source]`: the field count is reported.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct CountBeforeSource {
    #[source]
    a: io::Error,
    b: u8,
}

#[derive(Debug, Error)]
pub enum EarlierVariantWins {
    #[error("a")]
    A,
    #[error(transparent)]
    B(io::Error, u8),
    #[error("c")]
    C(#[from] io::Error, u8),
}

// Reading the type comes before every rule: a malformed attribute on a later variant is reported
// rather than a broken rule on an earlier one.
#[derive(Debug, Error)]
pub enum ReadBeforeCheckedVariants {
    #[error(transparent)]
    A(io::Error, u8),
    #[error(42)]
    B,
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &TwoMisplaced,
    b: &ReadBeforeChecked,
    c: &CountBeforeSource,
    d: &EarlierVariantWins,
    e: &ReadBeforeCheckedVariants,
) -> Vec<String> {
    vec![show(a), show(b), show(c), show(d), show(e), format!("{a}{b}{c}{d}{e}")]
}

fn main() {}
