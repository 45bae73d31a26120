// A field named by a bare `{field}` must be `Display` or a path; the error names the missing
// trait at the format string. A path with a format spec is formatted as written, and paths have
// no `Display`.
use snagwell::Error;
use std::path::PathBuf;

#[derive(Debug)]
pub struct Opaque;

#[derive(Debug, Error)]
#[error("value {value}")]
pub struct Value {
    pub value: Opaque,
}

#[derive(Debug, Error)]
#[error("in {path:>12}")]
pub struct Padded {
    pub path: PathBuf,
}

fn main() {}
