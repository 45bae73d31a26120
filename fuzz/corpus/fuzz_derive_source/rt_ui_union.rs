use snagwell::Error;
use std::fmt;

#[derive(Error)]
pub union Bits {
    word: u32,
    bytes: [u8; 4],
}

impl fmt::Debug for Bits {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("Bits")
    }
}

// The union still implements both traits, so code that uses it as an error compiles: the only
// diagnostic is the derive's own.
fn show(error: &dyn std::error::Error) -> String {
    format!("{}", error)
}

fn main() {
    let _ = show(&Bits { word: 1 });
}
