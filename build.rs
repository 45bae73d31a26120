// Compiles the C++ core (platform/ and src/) into a static library linked into the proc-macro.
//
// The derive is compiled inside the first build of every crate that uses it, so the build is made
// short: the sources are compiled as a few unity translation units (each header is parsed once
// per unit instead of once per file), the units are compiled at the same time, one per job cargo
// grants, and without debug information. The code is still optimised, since the derive then runs
// inside every build of the user's crate.
//
// The script drives the compiler itself, with no build dependency to compile first, and reads
// the variables C and C++ build scripts commonly honour: CXX, CXXFLAGS, CXXSTDLIB and AR, each
// also as `<VAR>_<target>`, `<VAR>_<target_with_underscores>` and HOST_<VAR> (TARGET_<VAR> when
// the target is not the host), the most specific first. Cargo reruns the script when any of them
// changes.
use std::env;
use std::fs::{self, File};
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, ExitStatus, Stdio};

/// Prints `message` as the build script's error and ends it: one message, not a panic.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}

/// The target the core is built for and where the build's files go.
struct Config {
    target: String,
    host: String,
    out_dir: PathBuf,
}

/// The value of a variable and the name it was found under.
struct Setting {
    name: String,
    value: String,
}

impl Config {
    fn kind(&self) -> &'static str {
        if self.host == self.target {
            "HOST"
        } else {
            "TARGET"
        }
    }

    /// Looks `base` up under its per-target names first, then as `base` itself.
    fn var(&self, base: &str) -> Option<Setting> {
        let names = [
            format!("{}_{}", base, self.target),
            format!("{}_{}", base, self.target.replace('-', "_")),
            format!("{}_{}", self.kind(), base),
            base.to_string(),
        ];
        // Each name is watched, set or not: setting a more specific one later must rerun too.
        for name in &names {
            println!("cargo:rerun-if-env-changed={name}");
        }
        names
            .into_iter()
            .find_map(|name| env::var(&name).ok().map(|value| Setting { name, value }))
    }

    /// How a message names the variables that choose `base`.
    fn var_names(&self, base: &str) -> String {
        format!(
            "{} (or {}_{}, {}_{})",
            base,
            self.kind(),
            base,
            base,
            self.target
        )
    }

    fn is_msvc(&self) -> bool {
        self.target.contains("msvc")
    }
}

/// A program with its leading arguments, as a variable or a default names it.
struct Tool {
    program: String,
    args: Vec<String>,
    /// The command as the user wrote it, for messages.
    spelled: String,
    /// The variable that named it; `None` for the default.
    origin: Option<String>,
}

impl Tool {
    /// The tool a variable names, or `default`. A value that is an existing path is the program
    /// itself (spaces and all); otherwise its first word is the program and the rest are
    /// arguments, as in `CXX="ccache g++"` or `CXX="clang++ -stdlib=libc++"`.
    fn from_setting(setting: Option<Setting>, default: &str) -> Tool {
        match setting {
            Some(s) if !s.value.trim().is_empty() => {
                let (program, args) = if Path::new(&s.value).exists() {
                    (s.value.clone(), Vec::new())
                } else {
                    let mut words = s.value.split_ascii_whitespace().map(String::from);
                    let program = words.next().unwrap_or_default();
                    (program, words.collect())
                };
                Tool {
                    program,
                    args,
                    spelled: s.value,
                    origin: Some(s.name),
                }
            }
            _ => Tool {
                program: default.to_string(),
                args: Vec::new(),
                spelled: default.to_string(),
                origin: None,
            },
        }
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.args);
        command
    }

    /// "the C++ compiler `g++-10` (from CXX)": the tool as a message names it.
    fn describe(&self, what: &str) -> String {
        match &self.origin {
            Some(name) => format!("the {} `{}` (from {})", what, self.spelled, name),
            None => format!("the {} `{}`", what, self.spelled),
        }
    }
}

const CXX20_COMPILERS: &str =
    "GCC 11 or later, clang 13 or later, or Visual Studio 2019 16.11 or later";

/// Wrappers that run the compiler named after them (`CXX="ccache g++"`).
const WRAPPERS: [&str; 5] = ["ccache", "distcc", "sccache", "icecc", "cachepot"];

fn file_stem(program: &str) -> String {
    Path::new(program)
        .file_stem()
        .and_then(|s| s.to_str())
        .unwrap_or("")
        .to_ascii_lowercase()
}

/// Flags whose objects a proc macro cannot use: the compiler then fails to load the derive and
/// reports only that the crate is missing. Sanitizers and gcov-style profiling need a runtime
/// library the compiler does not have, and link-time optimisation leaves compiler IR instead of
/// machine code in the objects (unless fat objects are asked for too), which the linker rustc
/// uses may not read.
fn unusable_in_proc_macro(flag: &str, fat_lto_objects: bool) -> bool {
    (flag.starts_with("-flto") && !fat_lto_objects)
        || flag.starts_with("-fsanitize=")
        || flag == "--coverage"
        || flag == "-fprofile-arcs"
        || flag.starts_with("-fprofile-generate")
}

/// Takes the flags a proc macro cannot be built with out of `flags`, with a warning naming each
/// and the variable it came from.
fn drop_unusable(flags: &mut Vec<String>, origin: &str) {
    let fat = flags.iter().any(|f| f == "-ffat-lto-objects");
    flags.retain(|flag| {
        let unusable = unusable_in_proc_macro(flag, fat);
        if unusable {
            println!(
                "cargo:warning={} (from {}) is left out of the derive's C++ compile: the compiler \
                 cannot load a proc macro built with it",
                flag, origin
            );
        }
        !unusable
    });
}

/// The C++ compiler and every flag a unit is compiled with but its optimisation level.
struct Compiler {
    tool: Tool,
    /// What follows the level on the command line, CXXFLAGS among them (so that a level there
    /// overrides the unit's).
    flags: Vec<String>,
    /// The command line takes cl.exe's options (cl.exe itself, clang-cl).
    msvc: bool,
}

/// How much the compiler optimises a unit.
#[derive(Clone, Copy)]
enum Level {
    /// The code every derive call spends its time in, per token: optimised (-O1), since the
    /// derive runs inside every build of the user's crate.
    Hot,
    /// The rest, which runs a few times per declaration or field, or only on an error: -Og, which
    /// inlines little and skips the costlier passes. It compiles in about 60% of the time -O1
    /// takes. -O0 compiles faster still but leaves every small inline function a call: at
    /// N = 1000 it cost the derive 147M more instructions, against 16M for -Og.
    Cold,
}

impl Level {
    fn flag(self, msvc: bool) -> &'static str {
        match (self, msvc) {
            (Level::Hot, _) => "-O1",
            (Level::Cold, false) => "-Og",
            (Level::Cold, true) => "-Od",
        }
    }
}

/// The sources the derive spends most of its instructions in, per token of its input and its
/// output: the wire codec, the token trees and their storage, the name index, the template
/// renderer that writes the impls, and the parser of declarations and types; measured with
/// callgrind inside rustc (`bench/run --only instructions`, README.md "Performance"). Also the
/// C entry point, src/lib.cpp: the linker takes each inline function the units share from the
/// first object that defines it, and it loads the entry's object first, then the others in
/// archive order, where the hot units come first. So the calls that remain to small inline
/// functions reach the optimised copies.
const HOT: [&str; 9] = [
    "platform/parse.cpp",
    "platform/quote.cpp",
    "platform/string_index.cpp",
    "platform/syntax.cpp",
    "platform/syntax_type.cpp",
    "platform/token.cpp",
    "platform/vec.cpp",
    "platform/wire.cpp",
    "src/lib.cpp",
];

impl Compiler {
    fn from_env(config: &Config, root: &Path) -> Compiler {
        let default = if config.is_msvc() {
            "cl.exe"
        } else if config.target.contains("windows")
            || config.target.contains("solaris")
            || config.target.contains("illumos")
        {
            "g++"
        } else {
            "c++"
        };
        let mut tool = Tool::from_setting(config.var("CXX"), default);
        if let Some(origin) = &tool.origin {
            drop_unusable(&mut tool.args, origin);
        }
        let mut flags = Vec::new();
        let named = match tool.args.first() {
            Some(next) if WRAPPERS.contains(&file_stem(&tool.program).as_str()) => next.clone(),
            _ => tool.program.clone(),
        };
        let msvc =
            file_stem(&named).ends_with("cl") || tool.args.iter().any(|a| a == "--driver-mode=cl");

        if msvc {
            let static_crt = env::var("CARGO_CFG_TARGET_FEATURE")
                .map_or(false, |f| f.split(',').any(|f| f == "crt-static"));
            let crt = if static_crt { "-MT" } else { "-MD" };
            push(&mut flags, &["-nologo", crt, "-Brepro"]);
        } else {
            push(&mut flags, &["-ffunction-sections", "-fdata-sections"]);
            if !config.target.contains("windows") {
                flags.push("-fPIC".to_string());
            }
        }
        if let Some(setting) = config.var("CXXFLAGS") {
            let mut more = setting
                .value
                .split_ascii_whitespace()
                .map(String::from)
                .collect();
            drop_unusable(&mut more, &setting.name);
            flags.extend(more);
        }
        flags.push("-I".to_string());
        flags.push(root.display().to_string());
        // The core throws nothing and asks no type of its name: without unwind handlers and type
        // information the units compile about 8% faster (the compiler's instructions).
        if msvc {
            push(&mut flags, &["-W4", "/std:c++20", "/GR-", "-D_HAS_EXCEPTIONS=0"]);
        } else {
            push(&mut flags, &["-Wall", "-Wextra", "-std=c++20", "-fno-exceptions", "-fno-rtti"]);
        }
        Compiler { tool, flags, msvc }
    }

    /// Starts compiling `source` into `object` at `level`, the compiler's output going to `log`.
    fn spawn(&self, source: &Path, level: Level, object: &Path, log: &Path) -> io::Result<Child> {
        let out = match File::create(log) {
            Ok(out) => out,
            Err(e) => fail(&format!("cannot write {}: {}", log.display(), e)),
        };
        let mut command = self.tool.command();
        command.arg(level.flag(self.msvc)).args(&self.flags);
        if self.msvc {
            command
                .arg("/c")
                .arg(source)
                .arg(format!("/Fo{}", object.display()));
        } else {
            command.arg("-c").arg(source).arg("-o").arg(object);
        }
        command
            .stdin(Stdio::null())
            .stdout(out.try_clone()?)
            .stderr(out)
            .spawn()
    }

    fn object_ext(&self) -> &'static str {
        if self.msvc {
            "obj"
        } else {
            "o"
        }
    }
}

fn push(args: &mut Vec<String>, more: &[&str]) {
    args.extend(more.iter().map(|s| s.to_string()));
}

/// Sorts paths with an insertion sort. The lists are short, and this script is compiled first
/// in every cold build, before the C++ compile can start: the standard sort's instantiations
/// alone cost more to compile than this whole function.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
}

#[path = "build_script/request_probe.rs"]
mod request_probe;

/// Appends the `.cpp` files of `dir` to `out`, and watches `dir` and every file of it the core
/// is built from: the sources, the headers and the `.def` the wire codec includes.
fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    println!("cargo:rerun-if-changed={}", dir.display());
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail(&format!("cannot read {}: {}", dir.display(), e)),
    };
    let mut found: Vec<PathBuf> = entries
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| {
            matches!(
                p.extension().and_then(|x| x.to_str()),
                Some("cpp" | "hpp" | "def")
            )
        })
        .collect();
    // A stable order keeps the units, and so the build, reproducible.
    sort_paths(&mut found);
    for path in found {
        println!("cargo:rerun-if-changed={}", path.display());
        if path.extension().and_then(|x| x.to_str()) == Some("cpp") {
            out.push(path);
        }
    }
}

/// A unity translation unit: the sources it includes, and the level they are compiled at.
struct Unit {
    level: Level,
    files: Vec<PathBuf>,
}

/// How much more a byte of source costs to compile at the hot level than at the cold one (g++ 12
/// on the core: about 1.8).
const HOT_WEIGHT: u64 = 2;

/// Groups the sources into `count` units, or two when `count` is smaller: each unit holds files
/// of one level, the levels share the units in proportion to their estimated cost, and within a
/// level the files are spread as `split` does.
fn units(root: &Path, files: &[PathBuf], count: usize) -> Vec<Unit> {
    let mut hot = Vec::new();
    let mut cold = Vec::new();
    for file in files {
        let relative = file.strip_prefix(root).unwrap_or(file);
        let name: Vec<String> = relative
            .components()
            .map(|c| c.as_os_str().to_string_lossy().into_owned())
            .collect();
        if HOT.contains(&name.join("/").as_str()) {
            hot.push(file.clone());
        } else {
            cold.push(file.clone());
        }
    }
    if hot.len() != HOT.len() {
        fail("a source build.rs names in HOT is missing from platform/ or src/");
    }
    let cost = |files: &[PathBuf], weight: u64| -> u64 {
        files
            .iter()
            .map(|f| weight * fs::metadata(f).map(|m| m.len()).unwrap_or(0))
            .sum()
    };
    let (hot_cost, cold_cost) = (cost(&hot, HOT_WEIGHT), cost(&cold, 1));
    // The number of hot units that makes the costliest unit cheapest; the fewer on a tie.
    let count = count.max(2);
    let mut hot_units = 1;
    for h in 2..count {
        let worst = |h: usize| (hot_cost / h as u64).max(cold_cost / (count - h) as u64);
        if worst(h) < worst(hot_units) {
            hot_units = h;
        }
    }
    let mut out = Vec::new();
    for (level, files, n) in [
        (Level::Hot, &hot, hot_units),
        (Level::Cold, &cold, count - hot_units),
    ] {
        for files in split(files, n) {
            out.push(Unit { level, files });
        }
    }
    out
}

/// Splits `files` into `count` groups of about equal size: each file, largest first (in path
/// order among equals), goes to the group with the fewest bytes so far.
fn split(files: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    // Plain loops rather than the standard sort, which costs more to compile (see `sort_paths`).
    let mut left: Vec<(u64, &PathBuf)> = Vec::new();
    for file in files {
        left.push((fs::metadata(file).map(|m| m.len()).unwrap_or(0), file));
    }
    let mut groups: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count.max(1)];
    while !left.is_empty() {
        let mut largest = 0;
        for i in 1..left.len() {
            let (size, file) = left[i];
            if size > left[largest].0 || (size == left[largest].0 && file < left[largest].1) {
                largest = i;
            }
        }
        let (size, file) = left.remove(largest);
        let mut smallest = 0;
        for g in 1..groups.len() {
            if groups[g].0 < groups[smallest].0 {
                smallest = g;
            }
        }
        groups[smallest].0 += size;
        groups[smallest].1.push(file.clone());
    }
    let mut out = Vec::new();
    for (_, mut group) in groups {
        if !group.is_empty() {
            sort_paths(&mut group);
            out.push(group);
        }
    }
    out
}

/// A small translation unit that uses what the core needs of C++20 (concepts, `using enum`,
/// `<span>`, `starts_with`, `contains`). Compiled only once a unit has failed, to tell a
/// compiler without C++20 from an error in the sources.
const CXX20_PROBE: &str = r#"#include <set>
#include <span>
#include <string_view>
template <class T>
concept Small = sizeof(T) <= 8;
enum class Kind { open, close };
using enum Kind;
template <Small T>
bool probe(std::span<const T> items, std::string_view text, const std::set<int>& seen) {
  return items.size() > 1 && text.starts_with("r#") && seen.contains(2) && Kind::open != close;
}
template bool probe<int>(std::span<const int>, std::string_view, const std::set<int>&);
"#;

fn write_if_changed(path: &Path, text: &[u8]) {
    // An unchanged file keeps its timestamp.
    if fs::read(path).ok().as_deref() != Some(text) {
        if let Err(e) = fs::write(path, text) {
            fail(&format!("cannot write {}: {}", path.display(), e));
        }
    }
}

fn read_log(path: &Path) -> String {
    fs::read(path)
        .map(|b| String::from_utf8_lossy(&b).into_owned())
        .unwrap_or_default()
}

/// The error for a compiler that could not be started.
fn not_started(config: &Config, compiler: &Compiler, e: &io::Error) -> ! {
    let what = compiler.tool.describe("C++ compiler");
    let set = format!(
        "set {} to a C++20 compiler ({})",
        config.var_names("CXX"),
        CXX20_COMPILERS
    );
    if e.kind() != io::ErrorKind::NotFound {
        fail(&format!("cannot run {}: {}; {}", what, e, set));
    }
    if compiler.tool.origin.is_none() {
        fail(&format!(
            "cannot find {}, which builds the derive's C++ core: install one, or {}",
            what, set
        ));
    }
    fail(&format!("cannot find {}: {}", what, set));
}

/// The units whose compile has started, and the error of the compiler that could not start.
struct Started {
    /// Each unit's source, object and compiler log.
    units: Vec<(PathBuf, PathBuf, PathBuf)>,
    children: Vec<Child>,
    spawn_error: Option<io::Error>,
}

/// Starts compiling each group of sources as one unit, all at once; `finish_units` waits for them.
fn start_units(config: &Config, compiler: &Compiler, groups: &[Unit]) -> Started {
    let mut units = Vec::new();
    let mut children: Vec<Child> = Vec::new();
    let mut spawn_error = None;
    for (i, group) in groups.iter().enumerate() {
        let unit = config.out_dir.join(format!("snagwell_unit{}.cpp", i));
        let object = config
            .out_dir
            .join(format!("snagwell_unit{}.{}", i, compiler.object_ext()));
        let log = config.out_dir.join(format!("snagwell_unit{}.log", i));
        let mut text = Vec::new();
        for file in &group.files {
            writeln!(text, "#include \"{}\"", file.display()).expect("write to memory");
        }
        write_if_changed(&unit, &text);
        match compiler.spawn(&unit, group.level, &object, &log) {
            Ok(child) => children.push(child),
            Err(e) => {
                spawn_error = Some(e);
                break;
            }
        }
        units.push((unit, object, log));
    }
    Started {
        units,
        children,
        spawn_error,
    }
}

/// Waits for the units `start_units` started and returns their objects; ends the script with
/// one message when a unit fails.
fn finish_units(config: &Config, compiler: &Compiler, started: Started) -> Vec<PathBuf> {
    let Started {
        units,
        mut children,
        spawn_error,
    } = started;
    let statuses: Vec<io::Result<ExitStatus>> = children.iter_mut().map(|c| c.wait()).collect();
    if let Some(e) = spawn_error {
        not_started(config, compiler, &e);
    }

    let failed: Vec<usize> = (0..units.len())
        .filter(|&i| !matches!(statuses[i], Ok(s) if s.success()))
        .collect();
    if failed.is_empty() {
        // Warnings reach the user only through `cargo build -vv`, as with any build script.
        for (_, _, log) in &units {
            eprint!("{}", read_log(log));
        }
        return units.into_iter().map(|(_, object, _)| object).collect();
    }

    // A compiler without C++20 fails on every unit with a wall of errors that do not say so;
    // a small test tells that case apart and reports it alone.
    let probe = config.out_dir.join("snagwell_probe.cpp");
    let probe_object = config
        .out_dir
        .join(format!("snagwell_probe.{}", compiler.object_ext()));
    let probe_log = config.out_dir.join("snagwell_probe.log");
    write_if_changed(&probe, CXX20_PROBE.as_bytes());
    let probe_ok = match compiler.spawn(&probe, Level::Cold, &probe_object, &probe_log) {
        Ok(mut child) => matches!(child.wait(), Ok(s) if s.success()),
        Err(e) => not_started(config, compiler, &e),
    };
    if !probe_ok {
        let log = read_log(&probe_log);
        let excerpt: Vec<&str> = log.lines().take(12).collect();
        fail(&format!(
            "{} cannot compile a small C++20 test, so it cannot build the derive's C++ core:\n\
             {}\n\
             Set {} to a C++20 compiler: {}.",
            compiler.tool.describe("C++ compiler"),
            excerpt.join("\n"),
            config.var_names("CXX"),
            CXX20_COMPILERS
        ));
    }
    for &i in &failed {
        eprint!("{}", read_log(&units[i].2));
    }
    let status = match &statuses[failed[0]] {
        Ok(s) => s.to_string(),
        Err(e) => e.to_string(),
    };
    fail(&format!(
        "{} failed on {} ({}); its messages are above",
        compiler.tool.describe("C++ compiler"),
        units[failed[0]].0.display(),
        status
    ));
}

/// Archives `objects` into the static library `name` in OUT_DIR with the target's archiver:
/// lib.exe for MSVC targets, otherwise `ar`, or `llvm-ar` where there is no `ar`.
fn archive(config: &Config, name: &str, objects: &[PathBuf]) {
    let msvc = config.is_msvc();
    let mut tool = Tool::from_setting(config.var("AR"), if msvc { "lib.exe" } else { "ar" });
    let library = if msvc {
        config.out_dir.join(format!("{}.lib", name))
    } else {
        config.out_dir.join(format!("lib{}.a", name))
    };
    let run = |tool: &Tool| {
        // Written afresh, so that no object of an earlier build stays in it.
        let _ = fs::remove_file(&library);
        let mut command = tool.command();
        if msvc {
            command
                .arg(format!("-out:{}", library.display()))
                .arg("-nologo");
        } else {
            // Zero timestamps in the archive on macOS, whose ar records them.
            command.env("ZERO_AR_DATE", "1").arg("crs").arg(&library);
        }
        command.args(objects).status()
    };
    let mut result = run(&tool);
    let not_found =
        |r: &io::Result<ExitStatus>| matches!(r, Err(e) if e.kind() == io::ErrorKind::NotFound);
    if tool.origin.is_none() && !msvc && not_found(&result) {
        // Systems with LLVM and no binutils have only llvm-ar.
        tool = Tool::from_setting(None, "llvm-ar");
        result = run(&tool);
        if not_found(&result) {
            fail(&format!(
                "cannot find an archiver: neither `ar` nor `llvm-ar` is on PATH; install binutils \
                 or LLVM, or set {} to an archiver",
                config.var_names("AR")
            ));
        }
    }
    match result {
        Ok(status) if status.success() => {}
        Ok(status) => fail(&format!(
            "{} failed on {} ({})",
            tool.describe("archiver"),
            library.display(),
            status
        )),
        Err(e) => fail(&format!(
            "cannot run {}: {}; set {} to an archiver",
            tool.describe("archiver"),
            e,
            config.var_names("AR")
        )),
    }
}

/// The C++ standard library the objects need: CXXSTDLIB (empty for none), or the target's own:
/// none for MSVC, which links its own; libc++ on Apple systems and the BSDs that ship it;
/// libc++_shared on Android; libstdc++ elsewhere.
fn cxx_stdlib(config: &Config) -> Option<String> {
    if let Some(setting) = config.var("CXXSTDLIB") {
        return Some(setting.value).filter(|v| !v.is_empty());
    }
    let t = &config.target;
    if config.is_msvc() {
        None
    } else if t.contains("apple") || t.contains("freebsd") || t.contains("openbsd") {
        Some("c++".to_string())
    } else if t.contains("android") {
        Some("c++_shared".to_string())
    } else {
        Some("stdc++".to_string())
    }
}

fn cargo_var(name: &str) -> String {
    env::var(name).unwrap_or_else(|_| fail(&format!("{} is not set: cargo runs this script", name)))
}

fn main() {
    let root = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(cargo_var("OUT_DIR"));
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build_script/request_probe.rs");

    let mut files = Vec::new();
    sources(&root.join("platform"), &mut files);
    sources(&root.join("src"), &mut files);

    let config = Config {
        target: cargo_var("TARGET"),
        host: cargo_var("HOST"),
        out_dir,
    };
    let compiler = Compiler::from_env(&config, &root);
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1);
    // At most eight units: each parses the headers once more (about 0.4 s of CPU), and past eight
    // the largest files bound the wall time. With 15 jobs the core took 1.47 s in six units,
    // 1.25 s in eight and 1.16 s in ten, within the noise of eight (medians of cargo's timings,
    // interleaved runs).
    let started = start_units(&config, &compiler, &units(&root, &files, jobs.clamp(1, 8)));
    // Whether the generated code may implement `provide` (src/lib.rs reads the cfg). The units
    // need nothing from it, so its two rustc runs overlap their compile instead of delaying it.
    request_probe::emit();
    let objects = finish_units(&config, &compiler, started);
    archive(&config, "snagwell_core", &objects);

    println!(
        "cargo:rustc-link-search=native={}",
        config.out_dir.display()
    );
    println!("cargo:rustc-link-lib=static=snagwell_core");
    if let Some(stdlib) = cxx_stdlib(&config) {
        println!("cargo:rustc-link-lib={}", stdlib);
    }
}
