// Compiles the C++ core (platform/ and src/) into a static library linked into the proc-macro.
//
// The derive is compiled inside the first build of every crate that uses it, so the build is made
// short: the sources are compiled as a few unity translation units (each header is parsed once
// per unit instead of once per file), the units are compiled at the same time, one per job cargo
// grants, and without debug information. The code is still optimised, since the derive then runs
// inside every build of the user's crate.
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "build_script/request_probe.rs"]
mod request_probe;
#[path = "build_script/wire_schema.rs"]
mod wire_schema;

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
    // A stable order keeps the units, and so the build, reproducible.
    found.sort();
    for path in found {
        println!("cargo:rerun-if-changed={}", path.display());
        if path.extension().and_then(|x| x.to_str()) == Some("cpp") {
            out.push(path);
        }
    }
}

/// Splits the sources into `count` units of about equal size, largest files first.
fn units(files: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    let mut sized: Vec<(u64, &PathBuf)> = files
        .iter()
        .map(|f| (fs::metadata(f).map(|m| m.len()).unwrap_or(0), f))
        .collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count.max(1)];
    for (size, file) in sized {
        let smallest = groups
            .iter_mut()
            .min_by_key(|g| g.0)
            .expect("at least one unit");
        smallest.0 += size;
        smallest.1.push(file.clone());
    }
    groups
        .into_iter()
        .map(|(_, mut g)| {
            g.sort();
            g
        })
        .filter(|g| !g.is_empty())
        .collect()
}

fn main() {
    let root = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build_script/request_probe.rs");
    // Whether the generated code may implement `provide` (src/lib.rs reads the cfg).
    request_probe::emit();
    wire_schema::generate(&root, &out_dir);

    let mut files = Vec::new();
    sources(&root.join("platform"), &mut files);
    sources(&root.join("src"), &mut files);

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(&root)
        .opt_level(1)
        .debug(false)
        .warnings(true)
        .extra_warnings(true);
    let msvc = build.get_compiler().is_like_msvc();
    if msvc {
        build.flag("/std:c++20").flag("/EHsc");
    } else {
        build.flag("-std=c++20");
    }
    let compiler = build.get_compiler();

    let jobs = std::env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1);
    let groups = units(&files, jobs.clamp(1, 8));

    // One unit file per group, then one compiler process per unit, all at once.
    let mut objects = Vec::new();
    let mut children = Vec::new();
    for (i, group) in groups.iter().enumerate() {
        let unit = out_dir.join(format!("snagwell_unit{}.cpp", i));
        let object = out_dir.join(format!("snagwell_unit{}.o", i));
        let mut text = Vec::new();
        for file in group {
            writeln!(text, "#include \"{}\"", file.display()).expect("write to memory");
        }
        // Rewrite only on change, so that an unchanged unit keeps its timestamp.
        if fs::read(&unit).ok().as_deref() != Some(&text[..]) {
            fs::write(&unit, &text).unwrap_or_else(|e| panic!("cannot write {}: {}", unit.display(), e));
        }
        let mut command: Command = compiler.to_command();
        if msvc {
            command.arg("/c").arg(&unit).arg(format!("/Fo{}", object.display()));
        } else {
            command.arg("-c").arg(&unit).arg("-o").arg(&object);
        }
        let child = command
            .spawn()
            .unwrap_or_else(|e| panic!("cannot run the C++ compiler {:?}: {}", compiler.path(), e));
        children.push((unit, child));
        objects.push(object);
    }
    for (unit, mut child) in children {
        let status = child.wait().expect("wait for the C++ compiler");
        if !status.success() {
            panic!("the C++ compiler failed on {} ({})", unit.display(), status);
        }
    }

    // cc archives the objects and links them and the C++ standard library the target uses
    // (libstdc++ on Linux, libc++ on macOS and the BSDs, or the one named by CXXSTDLIB).
    for object in &objects {
        build.object(object);
    }
    build.compile("snagwell_core");
}
