// A helper attribute repeated on one item: the later one is reported. The list form of `from`
// is not the helper and does not count as a repeat.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("first")]
#[error("second")]
pub struct TwoMessages;

#[derive(Debug, Error)]
#[error(transparent)]
#[error(transparent)]
pub struct TwoTransparent(std::io::Error);

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoSource {
    #[source]
    #[source]
    cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoBacktrace {
    #[backtrace]
    #[backtrace]
    trace: std::io::Error,
}

#[derive(Debug, Error)]
pub enum TwoFrom {
    #[error("x")]
    Io(#[from] #[from] std::io::Error),
}

// Not an error: `#[from(...)]` is skipped.
#[derive(Debug, Error)]
#[error("x")]
pub struct FromListIsSkipped(#[from(Other)] #[from] std::fmt::Error);

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &TwoMessages,
    b: &TwoTransparent,
    c: &TwoSource,
    d: &TwoBacktrace,
    e: &TwoFrom,
) -> Vec<String> {
    vec![show(a), show(b), show(c), show(d), show(e), format!("{a}{b}{c}{d}{e}")]
}

fn main() {
    let _ = FromListIsSkipped::from(std::fmt::Error).to_string();
}
