// `#[source]` and `#[backtrace]` take no arguments.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("x")]
pub struct SourceList(#[source(inner)] std::io::Error);

#[derive(Debug, Error)]
#[error("x")]
pub struct SourceNameValue(#[source = "inner"] std::io::Error);

#[derive(Debug, Error)]
#[error("x")]
pub struct BacktraceList(#[backtrace()] std::io::Error);

#[derive(Debug, Error)]
#[error("x")]
pub struct BacktraceNameValue(#[backtrace = "yes"] std::io::Error);

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &SourceList,
    b: &SourceNameValue,
    c: &BacktraceList,
    d: &BacktraceNameValue,
) -> Vec<String> {
    vec![show(a), show(b), show(c), show(d), format!("{a}{b}{c}{d}")]
}

fn main() {}
