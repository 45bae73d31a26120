// The derive's diagnostics in a 2015 crate, at the crate root and in a module: each is the derive's
// message at its span, and the fallback implementations keep the rest of the crate compiling.
extern crate snagwell;

use snagwell::Error;

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TwoFields(u8, u8);

mod inner {
    use snagwell::Error;

    #[derive(Debug, Error)]
    pub enum MissingDisplay {
        #[error("first")]
        First,
        Second,
    }

    pub fn use_it(e: &MissingDisplay) -> String {
        e.to_string()
    }
}

fn is_error<E: std::error::Error>(_: &E) {}

fn main() {
    let _ = inner::use_it(&inner::MissingDisplay::First);
    is_error(&TwoFields(1, 2));
}
