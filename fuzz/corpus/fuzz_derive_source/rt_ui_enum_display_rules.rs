// An enum with a message anywhere needs one on every variant, and two variants cannot convert
// from the same type.
use snagwell::Error;
use std::io;

#[derive(Debug, Error)]
pub enum MissingMessage {
    #[error("a")]
    A,
    B(u8),
    #[error("c")]
    C,
}

#[derive(Debug, Error)]
pub enum SameSourceType {
    #[error("a")]
    A(#[from] io::Error),
    #[error("b")]
    B(#[from] std::fmt::Error),
    #[error("c")]
    C {
        #[from]
        again: io::Error,
    },
}

// The missing message is found before the repeated source type.
#[derive(Debug, Error)]
pub enum MissingBeforeSameType {
    #[error("a")]
    A(#[from] io::Error),
    B,
    #[error("c")]
    C(#[from] io::Error),
}

// Valid: an enum without any message leaves `Display` to the user.
#[derive(Debug, Error)]
pub enum NoMessages {
    A,
    B(#[from] io::Error),
}

impl std::fmt::Display for NoMessages {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("by hand")
    }
}

fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

pub fn uses(
    a: &MissingMessage,
    b: &SameSourceType,
    c: &MissingBeforeSameType,
    d: &NoMessages,
) -> Vec<String> {
    vec![show(a), show(b), show(c), show(d), format!("{a}{b}{c}{d}")]
}

fn main() {}
