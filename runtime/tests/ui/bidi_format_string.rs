// A format string holding a character that reorders text (U+202E, RIGHT-TO-LEFT OVERRIDE,
// between `a` and `b` below) is reported once, at the literal written here: the rewritten literal
// the derive hands back spells the character as an escape.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("a‮b {x}")]
pub struct Reordered {
    x: u8,
}

fn main() {}
