// Finds Visual Studio's cl.exe and lib.exe for an MSVC target when no variable names them.
//
// Outside a Developer Command Prompt the tools are not on PATH, and cl.exe needs the INCLUDE,
// LIB and PATH of its installation. The environment of vcvars (a Developer Command Prompt, or
// CI that ran vcvarsall.bat) is used when it is set up for the target; otherwise, on Windows,
// the `cc` crate's registry lookup, which follows Visual Studio's setup API, vswhere and the
// registry as they change between releases. It is a build dependency on Windows hosts only.

use std::env;
use std::ffi::OsString;
use std::path::PathBuf;

/// A tool found, with the variables its commands need.
pub struct Found {
    pub program: PathBuf,
    pub env: Vec<(OsString, OsString)>,
}

/// The variables this lookup reads; a change of any of them reruns the build script.
const WATCHED: [&str; 5] = [
    "VCINSTALLDIR",
    "VSINSTALLDIR",
    "VSCMD_ARG_TGT_ARCH",
    "INCLUDE",
    "LIB",
];

pub fn watch() {
    for name in WATCHED {
        println!("cargo:rerun-if-env-changed={name}");
    }
}

/// `tool` (`cl.exe`, `lib.exe`) for `target`: from the vcvars environment, else from the
/// installation the registry lookup finds.
pub fn find(target: &str, tool: &str) -> Option<Found> {
    from_vcvars(target, tool).or_else(|| from_registry(target, tool))
}

/// The variables `tool` needs beside a path the user gave: those of the installation the
/// registry lookup finds, when the environment has no INCLUDE of its own.
pub fn environment(target: &str, tool: &str) -> Vec<(OsString, OsString)> {
    if env::var_os("INCLUDE").is_some() {
        return Vec::new();
    }
    from_registry(target, tool).map_or_else(Vec::new, |found| found.env)
}

fn from_vcvars(target: &str, tool: &str) -> Option<Found> {
    env::var_os("VCINSTALLDIR")?;
    env::var_os("VSINSTALLDIR")?;
    if vcvars_arch_differs(target) {
        return None;
    }
    let path = env::var_os("PATH")?;
    let program = env::split_paths(&path)
        .map(|dir| dir.join(tool))
        .find(|p| p.is_file())?;
    Some(Found {
        program,
        env: Vec::new(),
    })
}

/// Whether vcvars was run for another architecture than the target's.
fn vcvars_arch_differs(target: &str) -> bool {
    match (env::var("VSCMD_ARG_TGT_ARCH"), vs_arch(target)) {
        (Ok(set), Some(wanted)) => set.to_ascii_lowercase() != wanted,
        _ => false,
    }
}

/// The name vcvars gives the target's architecture.
fn vs_arch(target: &str) -> Option<&'static str> {
    let arch = target.split('-').next().unwrap_or("");
    match arch {
        "x86_64" => Some("x64"),
        "i586" | "i686" => Some("x86"),
        "aarch64" | "arm64ec" => Some("arm64"),
        _ if arch.starts_with("thumbv7") || arch.starts_with("arm") => Some("arm"),
        _ => None,
    }
}

#[cfg(windows)]
fn from_registry(target: &str, tool: &str) -> Option<Found> {
    let found = cc::windows_registry::find_tool(target, tool)?;
    Some(Found {
        program: found.path().to_path_buf(),
        env: found.env().to_vec(),
    })
}

#[cfg(not(windows))]
fn from_registry(_target: &str, _tool: &str) -> Option<Found> {
    None
}

/// What the environment tells about a failed lookup, for the message: a vcvars environment
/// for another architecture, or one without the tool on PATH.
pub fn hint(target: &str, tool: &str) -> String {
    if env::var_os("VCINSTALLDIR").is_none() {
        return String::new();
    }
    if vcvars_arch_differs(target) {
        return format!(
            " The Developer Command Prompt of this shell is set up for {} (VSCMD_ARG_TGT_ARCH), \
             not for {}: open the one for the target.",
            env::var("VSCMD_ARG_TGT_ARCH").unwrap_or_default(),
            target
        );
    }
    format!(" VCINSTALLDIR is set, but no {} is on PATH.", tool)
}
