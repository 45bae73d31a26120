// Whether the compiler offers `std::error::Request` (error_generic_member_access), which a
// `provide` method needs. Both packages' build scripts include this file: the derive writes
// `provide` only where it compiles, and the runtime forwards requests only where they exist.
//
// The probe compiles a small crate with the compiler, target and flags the package is built
// with; where that fails, both packages build as on a stable compiler.

use std::env;
use std::ffi::OsString;
use std::path::PathBuf;
use std::process::{Command, Stdio};

/// The cfg both packages set when the probe compiles.
pub const CFG: &str = "error_generic_member_access";

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
use std::error::{Error, Request};
use std::fmt;

#[derive(Debug)]
struct Probe;

impl fmt::Display for Probe {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("probe")
    }
}

impl Error for Probe {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request.provide_ref::<Probe>(self);
    }
}

pub fn forward<'a>(e: &'a (dyn Error + 'static), request: &mut Request<'a>) {
    e.provide(request);
    let _ = std::error::request_ref::<Probe>(e);
}
"#;

/// Declares the cfg (where cargo takes the declaration) and sets it when the compiler has
/// `std::error::Request`.
pub fn emit() {
    if knows_check_cfg() {
        println!("cargo:rustc-check-cfg=cfg({})", CFG);
    }
    if has_request() {
        println!("cargo:rustc-cfg={}", CFG);
    }
}

/// Whether cargo takes `cargo:rustc-check-cfg` (1.80 and later; earlier ones warn about it).
/// Cargo comes with the compiler, so the compiler's release stands for it.
fn knows_check_cfg() -> bool {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let output = match Command::new(rustc).arg("-vV").stdin(Stdio::null()).output() {
        Ok(output) if output.status.success() => output.stdout,
        _ => return false,
    };
    let text = String::from_utf8_lossy(&output);
    let release = text.lines().find_map(|l| l.strip_prefix("release: "));
    let mut parts = release.unwrap_or("").split(['.', '-']);
    let major = parts.next().and_then(|p| p.parse::<u32>().ok());
    let minor = parts.next().and_then(|p| p.parse::<u32>().ok());
    matches!((major, minor), (Some(major), Some(minor)) if (major, minor) >= (1, 80))
}

fn has_request() -> bool {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let out_dir = match env::var_os("OUT_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => return false,
    };
    let source = out_dir.join("probe_request.rs");
    if std::fs::write(&source, PROBE).is_err() {
        return false;
    }
    let mut cmd = Command::new(rustc);
    cmd.arg("--edition=2021")
        .arg("--crate-type=lib")
        .arg("--crate-name=snagwell_probe")
        .arg("--emit=metadata")
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(&source)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    if let Ok(target) = env::var("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // The flags the crate itself is built with, so that a restriction such as
    // -Zallow-features applies to the probe as well.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        cmd.args(flags.split('\x1f').filter(|f| !f.is_empty()));
    }
    matches!(cmd.status(), Ok(status) if status.success())
}
