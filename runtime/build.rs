// Sets `error_generic_member_access` where the compiler offers `std::error::Request`; the part of
// the crate that forwards `provide` requests is left out elsewhere, so stable builds are
// unaffected. build_script/request_probe.rs is a link to the derive package's probe, so that
// both packages decide alike and this package still carries its own copy.
#[path = "build_script/request_probe.rs"]
mod request_probe;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build_script/request_probe.rs");
    request_probe::emit();
}
