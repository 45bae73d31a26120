// Helper attributes where they do not belong.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("x")]
#[from]
pub struct FromOnStruct(std::io::Error);

#[derive(Debug, Error)]
#[source]
pub enum SourceOnEnum {
    #[error("x")]
    A(std::io::Error),
}

#[derive(Debug, Error)]
pub enum BacktraceOnVariant {
    #[error("x")]
    #[backtrace]
    A(std::io::Error),
}

#[derive(Debug, Error)]
#[error("x")]
pub struct MessageOnField {
    #[error("field")]
    code: u8,
}

#[derive(Debug, Error)]
pub enum TransparentOnField {
    #[error("x")]
    A(#[error(transparent)] std::io::Error),
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &FromOnStruct,
    b: &SourceOnEnum,
    c: &BacktraceOnVariant,
    d: &MessageOnField,
    e: &TransparentOnField,
) -> Vec<String> {
    vec![show(a), show(b), show(c), show(d), show(e), format!("{a}{b}{c}{d}{e}")]
}

fn main() {}
