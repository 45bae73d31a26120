// A malformed message is left to rustc, which reports it inside the generated formatting call,
// at the message itself; the type still implements both traits.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("{x")]
pub struct Unclosed {
    x: u8,
}

#[derive(Debug, Error)]
#[error("oops {")]
pub struct TrailingBrace;

#[derive(Debug, Error)]
pub enum StrayClose {
    #[error("a } b")]
    A,
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(a: &Unclosed, b: &TrailingBrace, c: &StrayClose) -> Vec<String> {
    vec![show(a), show(b), show(c), format!("{a}{b}{c}")]
}

fn main() {}
