#[derive(Error, Debug)]
#[error("v")]
pub(crate) struct V { pub(super) a: u8, pub(in crate::x) b: u8, pub c: u8, crate d: u8 }

#[derive(Error, Debug)]
#[error("e")]
pub(self) enum Empty {}

#[derive(Error, Debug)]
#[error("x")]
struct Unit;
