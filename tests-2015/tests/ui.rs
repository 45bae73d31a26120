// Compile-fail cases in a 2015 crate: each tests/ui/NAME.rs must fail with exactly the diagnostics
// in tests/ui/NAME.stderr, the derive's own message and nothing about paths that do not resolve.
extern crate trybuild;

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/*.rs");
}
