// A `.N` shorthand in the format arguments must be a plain field index.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("{}", .0u8)]
pub struct Suffixed(u8);

#[derive(Debug, Error)]
#[error("{}", .99999999999)]
pub struct TooLarge(u8);

#[derive(Debug, Error)]
pub enum Nested {
    #[error("{}", f(.0i32))]
    InCall(u8),
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(a: &Suffixed, b: &TooLarge, c: &Nested) -> Vec<String> {
    vec![show(a), show(b), show(c), format!("{a}{b}{c}")]
}

fn main() {}
