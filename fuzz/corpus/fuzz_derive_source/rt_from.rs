// `From` conversions generated for `#[from]` fields: tuple and named fields, optional fields,
// and the `?` operator on top of them. (Types with a backtrace field need `provide`, so their
// conversions are tested with the nightly compiler.)
use snagwell::Error;
use std::error::Error as _;
use std::fmt;
use std::io;

#[derive(Debug, Error)]
#[error("tuple")]
pub struct Tuple(#[from] pub io::Error);

#[derive(Debug, Error)]
#[error("named")]
pub struct Named {
    #[from]
    pub cause: fmt::Error,
}

#[derive(Debug, Error)]
#[error("optional")]
pub struct Optional {
    #[from]
    pub cause: Option<fmt::Error>,
}

#[derive(Debug, Error)]
pub enum Op {
    #[error("io")]
    Io(#[from] io::Error),
    #[error("fmt")]
    Fmt {
        #[from]
        cause: fmt::Error,
    },
    #[error("parse")]
    Parse(#[from] Option<std::num::ParseIntError>),
    #[error(transparent)]
    Utf8(#[from] std::str::Utf8Error),
    #[error("no conversion")]
    Other(u8),
}

fn read() -> Result<(), io::Error> {
    Err(io::Error::new(io::ErrorKind::NotFound, "gone"))
}

fn parse(text: &str) -> Result<u32, Op> {
    let n = text.parse::<u32>()?;
    Ok(n)
}

#[test]
fn conversions_wrap_the_value() {
    let e: Tuple = io::Error::new(io::ErrorKind::NotFound, "gone").into();
    assert_eq!(e.0.kind(), io::ErrorKind::NotFound);
    assert_eq!(e.source().unwrap().to_string(), "gone");

    let e = Named::from(fmt::Error);
    assert_eq!(e.cause, fmt::Error);

    // An optional field converts from the inner type and holds it.
    let e = Optional::from(fmt::Error);
    assert_eq!(e.cause, Some(fmt::Error));
    assert!(e.source().is_some());
}

#[test]
fn question_mark_converts() {
    fn run() -> Result<(), Tuple> {
        read()?;
        Ok(())
    }
    fn run_enum() -> Result<(), Op> {
        read()?;
        Ok(())
    }
    fn run_named() -> Result<(), Op> {
        Err(fmt::Error)?
    }
    fn run_utf8(bytes: &[u8]) -> Result<(), Op> {
        std::str::from_utf8(bytes)?;
        Ok(())
    }

    assert_eq!(run().unwrap_err().to_string(), "tuple");
    assert!(matches!(run_enum(), Err(Op::Io(_))));
    assert!(matches!(run_named(), Err(Op::Fmt { cause: fmt::Error })));
    assert!(run_utf8(b"ok").is_ok());
    let e = run_utf8(&[0xff]).unwrap_err();
    assert!(matches!(e, Op::Utf8(_)));
    assert!(e.to_string().starts_with("invalid utf-8"), "{}", e);
    // An optional field converts from the inner type.
    assert_eq!(parse("12").unwrap(), 12);
    let e = parse("x").unwrap_err();
    assert_eq!(e.to_string(), "parse");
    assert!(matches!(e, Op::Parse(Some(_))));
    assert_eq!(Op::Other(1).to_string(), "no conversion");
}
