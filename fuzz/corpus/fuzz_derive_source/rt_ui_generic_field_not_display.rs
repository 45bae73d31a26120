// A generic field named in the message must implement the trait its placeholder uses, or the
// type has no `Display` (and so is no error either).
use snagwell::Error;

#[derive(Debug, Error)]
#[error("value {0}")]
pub struct Show<T>(T);

#[derive(Debug, Error)]
pub enum Hex<T> {
    #[error("hex {value:x}")]
    A { value: T },
}

#[derive(Debug)]
pub struct Opaque;

fn main() {
    let _ = format!("{}", Show(1u8));
    let _ = format!("{}", Show(Opaque));
    let _ = format!("{}", Hex::A { value: 255u8 });
    let _ = format!("{}", Hex::A { value: "text" });
}
