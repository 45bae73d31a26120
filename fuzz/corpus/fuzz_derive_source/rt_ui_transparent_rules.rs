// What `#[error(transparent)]` requires: no message beside it, exactly one field, no
// `#[source]`.
use snagwell::Error;

#[derive(Debug, Error)]
#[error("message")]
#[error(transparent)]
pub struct BothOnStruct(std::io::Error);

// The enum's message is handed to the variant, which is transparent too.
#[derive(Debug, Error)]
#[error("message")]
pub enum BothThroughEnum {
    #[error(transparent)]
    A(std::io::Error),
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TwoFields {
    a: std::io::Error,
    b: std::fmt::Error,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct NoField;

#[derive(Debug, Error)]
#[error(transparent)]
pub enum VariantWithTwoFields {
    A(std::io::Error),
    B(std::io::Error, u8),
}

#[derive(Debug, Error)]
pub enum VariantWithoutField {
    #[error(transparent)]
    Empty,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct StructWithSource(#[source] std::io::Error);

#[derive(Debug, Error)]
pub enum VariantWithSource {
    #[error(transparent)]
    A {
        #[source]
        inner: std::io::Error,
    },
}

// Valid: a transparent struct may convert from its field.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentFrom(#[from] std::io::Error);

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &BothOnStruct,
    b: &BothThroughEnum,
    c: &TwoFields,
    d: &NoField,
    e: &VariantWithTwoFields,
    f: &VariantWithoutField,
    g: &StructWithSource,
    h: &VariantWithSource,
) -> Vec<String> {
    vec![
        show(a), show(b), show(c), show(d), show(e), show(f), show(g), show(h),
        format!("{a}{b}{c}{d}{e}{f}{g}{h}"),
    ]
}

fn main() {
    let _ = TransparentFrom::from(std::io::Error::new(std::io::ErrorKind::Other, "x"));
}
