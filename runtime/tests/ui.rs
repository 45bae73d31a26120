// Compile-fail cases: each tests/ui/NAME.rs must fail to build with exactly the diagnostics in
// tests/ui/NAME.stderr. Compiler output differs between releases, so these run on stable only.
#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/*.rs");
}
