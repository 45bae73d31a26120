// How the roles of fields may combine: one of each attribute per field list, `from` only on the
// source, no other fields beside a `from` field than a backtrace, and a `'static` source.
use snagwell::Error;
use std::io;

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoFromFields {
    #[from]
    a: io::Error,
    #[from]
    b: io::Error,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoSourceFields(#[source] io::Error, #[source] io::Error);

#[derive(Debug, Error)]
pub enum TwoBacktraceFields {
    #[error("x")]
    A {
        #[backtrace]
        a: io::Error,
        #[backtrace]
        b: io::Error,
    },
}

#[derive(Debug, Error)]
#[error("x")]
pub struct FromBesideSource {
    #[source]
    a: io::Error,
    #[from]
    b: std::fmt::Error,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct FromWithOtherField {
    #[from]
    a: io::Error,
    b: u8,
}

// The marked backtrace field is the `from` field itself, so no second field is allowed, not
// even one whose type is a backtrace.
#[derive(Debug, Error)]
#[error("x")]
pub struct FromIsBacktrace {
    #[from]
    #[backtrace]
    a: io::Error,
    b: std::backtrace::Backtrace,
}

#[derive(Debug)]
pub struct Borrowing<'a>(&'a str);

impl std::fmt::Display for Borrowing<'_> {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str(self.0)
    }
}

impl std::error::Error for Borrowing<'_> {}

#[derive(Debug, Error)]
#[error("x")]
pub struct NonStaticSource<'a> {
    #[source]
    inner: Borrowing<'a>,
}

#[derive(Debug, Error)]
pub enum NonStaticFrom<'a> {
    #[error("x")]
    A(#[from] Borrowing<'a>),
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &TwoFromFields,
    b: &TwoSourceFields,
    c: &TwoBacktraceFields,
    d: &FromBesideSource,
    e: &FromWithOtherField,
    f: &FromIsBacktrace,
    g: &NonStaticSource<'static>,
    h: &NonStaticFrom<'static>,
) -> Vec<String> {
    vec![
        show(a), show(b), show(c), show(d), show(e), show(f), show(g), show(h),
        format!("{a}{b}{c}{d}{e}{f}{g}{h}"),
    ]
}

fn main() {}
