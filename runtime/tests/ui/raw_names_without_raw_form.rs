use snagwell::Error;

// `self`, `crate`, `super`, `_` and `Self` have no raw form. The compiler reports each `r#` form
// and still hands the field names to the derive, whose output names them again (`r#Self` bound
// to a local of another name): the compiler's own errors are the only ones, and the types
// implement both traits.

#[derive(Debug, Error)]
#[error("fields")]
pub struct Fields {
    #[source]
    r#self: std::io::Error,
    r#crate: u8,
    r#super: u8,
    r#_: u8,
}

#[derive(Debug, Error)]
pub enum Variants {
    #[error("named")]
    Named { r#self: u8, #[source] r#_: std::fmt::Error },
    #[error(transparent)]
    Transparent { r#crate: std::io::Error },
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Wrapper {
    r#Self: std::io::Error,
}

// `r#Self` bound for a message, and named by the shorthand.
#[derive(Debug, Error)]
#[error("named {}", .r#Self)]
pub struct Named {
    r#Self: u8,
}

#[derive(Debug, Error)]
pub enum Own {
    #[error("variant {}", .r#Self)]
    Variant { r#Self: u8 },
    #[error(transparent)]
    Transparent { r#Self: std::io::Error },
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

fn main() {
    let _ = show(&Variants::Named { r#self: 1, r#_: std::fmt::Error });
    let _ = show(&Wrapper { r#Self: std::io::ErrorKind::Other.into() });
}
