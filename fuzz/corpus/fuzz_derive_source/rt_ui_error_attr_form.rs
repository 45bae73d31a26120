// A malformed `#[error(...)]` attribute: one diagnostic per type, at the attribute's offending
// part, and each type still implements both traits.
use snagwell::Error;

#[derive(Debug, Error)]
#[error]
pub struct BarePath;

#[derive(Debug, Error)]
#[error = "message"]
pub struct NameValue;

#[derive(Debug, Error)]
#[error()]
pub struct Empty;

#[derive(Debug, Error)]
#[error(42)]
pub struct Number;

#[derive(Debug, Error)]
#[error(opaque)]
pub struct OtherWord;

#[derive(Debug, Error)]
#[error(transparent, "message")]
pub struct TransparentThenMore(std::io::Error);

#[derive(Debug, Error)]
pub enum OnVariant {
    #[error("fine")]
    Fine,
    #[error(transparent transparent)]
    Repeated(std::io::Error),
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &BarePath,
    b: &NameValue,
    c: &Empty,
    d: &Number,
    e: &OtherWord,
    f: &TransparentThenMore,
    g: &OnVariant,
) -> Vec<String> {
    vec![
        show(a), show(b), show(c), show(d), show(e), show(f), show(g),
        format!("{a}{b}{c}{d}{e}{f}{g}"),
    ]
}

fn main() {}
