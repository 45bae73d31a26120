// Compiles the C++ core (platform/ and src/) into a static library linked into the proc-macro.
//
// The derive runs inside every build of every crate that uses it, so the C++ is optimised even in
// debug builds, and compiled without debug information to keep the first build short.
use std::fs;
use std::path::{Path, PathBuf};

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    println!("cargo:rerun-if-changed={}", dir.display());
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("cannot read {}: {}", dir.display(), e),
    };
    let mut found: Vec<PathBuf> = entries
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| matches!(p.extension().and_then(|x| x.to_str()), Some("cpp" | "hpp")))
        .collect();
    // A stable order keeps the archive, and so the build, reproducible.
    found.sort();
    for path in found {
        println!("cargo:rerun-if-changed={}", path.display());
        if path.extension().and_then(|x| x.to_str()) == Some("cpp") {
            out.push(path);
        }
    }
}

fn main() {
    let root = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    println!("cargo:rerun-if-changed=build.rs");

    let mut files = Vec::new();
    sources(&root.join("platform"), &mut files);
    sources(&root.join("src"), &mut files);

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(&root)
        .files(&files)
        .opt_level(2)
        .debug(false)
        .warnings(true)
        .extra_warnings(true);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++20").flag("/EHsc");
    } else {
        build.flag("-std=c++20");
    }
    // cc links the C++ standard library the target uses (libstdc++ on Linux, libc++ on macOS
    // and the BSDs), or the one named by CXXSTDLIB.
    build.compile("snagwell_core");
}
