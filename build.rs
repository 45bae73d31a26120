// Compiles the C++ core (platform/ and src/) into a static library linked into the proc-macro.
//
// The derive is compiled inside the first build of every crate that uses it, so the build is made
// short: the sources are compiled as a few unity translation units (each header is parsed once
// per unit instead of once per file), at the same time as far as cargo's jobserver grants, and
// without debug information. The code is still optimised, since the derive then runs inside
// every build of the user's crate.
//
// The script drives the compiler itself and reads the variables C and C++ build scripts
// commonly honour: CXX, CXXFLAGS, CXXSTDLIB and AR, each also as `<VAR>_<target>`,
// `<VAR>_<target_with_underscores>` and HOST_<VAR> (TARGET_<VAR> when the target is not the
// host), the most specific first. Cargo reruns the script when any of them changes. Its only
// build dependency, on Windows hosts alone, is the `cc` crate, for finding Visual Studio.
use std::env;
use std::ffi::OsString;
use std::fs::{self, File};
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, ExitStatus, Stdio};

#[path = "build_script/jobs.rs"]
mod jobs;
#[path = "build_script/msvc.rs"]
mod msvc;
#[path = "build_script/request_probe.rs"]
mod request_probe;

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
    /// The variable that named it; `None` for the default or a tool found by a search.
    origin: Option<String>,
    /// Variables its commands get beside the build script's own (those of a Visual Studio).
    env: Vec<(OsString, OsString)>,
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
                // The compiler behind a wrapper (`CXX="ccache ./bin/c++"`) runs inside OUT_DIR too.
                let mut args = args;
                if WRAPPERS.contains(&file_stem(&program).as_str()) {
                    if let Some(compiler) = args.first_mut() {
                        *compiler = absolute_if_relative(std::mem::take(compiler));
                    }
                }
                Tool {
                    program: absolute_if_relative(program),
                    args,
                    spelled: s.value,
                    origin: Some(s.name),
                    env: Vec::new(),
                }
            }
            _ => Tool::named(default),
        }
    }

    fn named(program: &str) -> Tool {
        Tool {
            program: program.to_string(),
            args: Vec::new(),
            spelled: program.to_string(),
            origin: None,
            env: Vec::new(),
        }
    }

    fn found(found: msvc::Found) -> Tool {
        let program = found.program.display().to_string();
        Tool {
            spelled: program.clone(),
            program,
            args: Vec::new(),
            origin: None,
            env: found.env,
        }
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.args);
        command.envs(self.env.iter().map(|(k, v)| (k, v)));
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

/// A program named by a relative path (`CXX=./tools/c++`) as an absolute one: the compiler
/// runs inside OUT_DIR, and the path was meant from where cargo runs this script. A bare name is
/// looked up on PATH and stays as it is.
fn absolute_if_relative(program: String) -> String {
    let path = Path::new(&program);
    if path.is_absolute() || path.components().count() < 2 {
        return program;
    }
    match env::current_dir() {
        Ok(dir) => dir.join(path).display().to_string(),
        Err(_) => program,
    }
}

/// The compilers that can build the core, for messages: for an MSVC target only those that
/// produce objects its linker takes.
fn cxx20_compilers(config: &Config) -> &'static str {
    if config.is_msvc() {
        "Visual Studio 2019 16.11 or later (cl.exe), or clang-cl 13 or later"
    } else {
        "GCC 11 or later, clang 13 or later, or Visual Studio 2019 16.11 or later"
    }
}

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
    /// What follows the level on the command line, in this order (so that a level in CXXFLAGS
    /// overrides the unit's): the target's flags, the user's, then the include path and the
    /// warnings, and last the language standard.
    target_flags: Vec<String>,
    user_flags: Option<UserFlags>,
    common_flags: Vec<String>,
    standard: &'static str,
    /// The command line takes cl.exe's options (cl.exe itself, clang-cl).
    msvc: bool,
}

/// The flags of CXXFLAGS (or one of its per-target names) and the variable that supplied them.
struct UserFlags {
    var: String,
    value: String,
    flags: Vec<String>,
}

/// Which of its flags a compile gets: all (a unit), or fewer to tell what makes a unit fail.
#[derive(Clone, Copy, PartialEq)]
enum FlagSet {
    All,
    WithoutUser,
    WithoutUserAndStandard,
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
    /// cl.exe has no level between none and full: /O1 is its full optimisation for size, /O2
    /// for speed. The hot code gets /O2, the speed gcc's -O1 is there for. The cold code gets
    /// /O1 rather than /Od, which leaves every small inline function a call, the cost -O0 showed
    /// with gcc; for code that runs a few times per declaration, size serves as well as speed.
    fn flag(self, msvc: bool) -> &'static str {
        match (self, msvc) {
            (Level::Hot, false) => "-O1",
            (Level::Cold, false) => "-Og",
            (Level::Hot, true) => "-O2",
            (Level::Cold, true) => "-O1",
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

/// Sources of platform/ and src/ the derive never calls, left out of the units: the lines,
/// columns and rustc-style rendering of a source map (`platform/source_render.cpp`), which only
/// the command-line tool and the tests use, since rustc renders the derive's messages itself.
/// The rest of the source map stays in: lexing a template goes through it.
const LEFT_OUT: [&str; 1] = ["platform/source_render.cpp"];

impl Compiler {
    fn from_env(config: &Config, root: &Path) -> Compiler {
        let mut tool = compiler_tool(config);
        if let Some(origin) = &tool.origin {
            drop_unusable(&mut tool.args, origin);
        }
        let named = match tool.args.first() {
            Some(next) if WRAPPERS.contains(&file_stem(&tool.program).as_str()) => next.clone(),
            _ => tool.program.clone(),
        };
        let msvc =
            file_stem(&named).ends_with("cl") || tool.args.iter().any(|a| a == "--driver-mode=cl");
        if msvc && config.is_msvc() && tool.origin.is_some() {
            // cl.exe named by its path still needs its installation's INCLUDE and LIB.
            tool.env = msvc::environment(&config.target, "cl.exe");
        }
        wrap_in_rustc_wrapper(&mut tool);

        let mut target_flags = Vec::new();
        if msvc {
            let static_crt = env::var("CARGO_CFG_TARGET_FEATURE")
                .map_or(false, |f| f.split(',').any(|f| f == "crt-static"));
            let crt = if static_crt { "-MT" } else { "-MD" };
            // -Gw puts each global in its own section, as -fdata-sections does (functions
            // already are with -O1 and -O2).
            push(&mut target_flags, &["-nologo", crt, "-Brepro", "-Gw"]);
        } else {
            push(
                &mut target_flags,
                &["-ffunction-sections", "-fdata-sections"],
            );
            if !config.target.contains("windows") {
                target_flags.push("-fPIC".to_string());
            }
        }
        let user_flags = config.var("CXXFLAGS").map(|setting| {
            let mut flags = setting
                .value
                .split_ascii_whitespace()
                .map(String::from)
                .collect();
            drop_unusable(&mut flags, &setting.name);
            UserFlags {
                var: setting.name,
                value: setting.value,
                flags,
            }
        });
        let mut common_flags = vec!["-I".to_string(), root.display().to_string()];
        // The core throws nothing and asks no type of its name: without unwind handlers and type
        // information the units compile about 8% faster (the compiler's instructions).
        let standard = if msvc {
            push(&mut common_flags, &["-W4", "/GR-", "-D_HAS_EXCEPTIONS=0"]);
            "/std:c++20"
        } else {
            push(
                &mut common_flags,
                &["-Wall", "-Wextra", "-fno-exceptions", "-fno-rtti"],
            );
            "-std=c++20"
        };
        Compiler {
            tool,
            target_flags,
            user_flags,
            common_flags,
            standard,
            msvc,
        }
    }

    /// Starts compiling `source`, a file of `dir`, into `object` at `level` with the flags of
    /// `set`, the compiler's output going to `<source>.log` there. The compiler runs inside
    /// `dir` and gets both by their relative names, so that no path of the target directory
    /// reaches the command line or the preprocessed text: a compiler cache hits from any
    /// target directory.
    fn spawn(
        &self,
        dir: &Path,
        source: &str,
        object: &str,
        level: Level,
        set: FlagSet,
    ) -> io::Result<Child> {
        let log = dir.join(format!("{}.log", source));
        let out = match File::create(&log) {
            Ok(out) => out,
            Err(e) => fail(&format!("cannot write {}: {}", log.display(), e)),
        };
        let mut command = self.tool.command();
        command.arg(level.flag(self.msvc)).args(&self.target_flags);
        if let (Some(user), FlagSet::All) = (&self.user_flags, set) {
            command.args(&user.flags);
        }
        command.args(&self.common_flags);
        if set != FlagSet::WithoutUserAndStandard {
            command.arg(self.standard);
        }
        if self.msvc {
            command.arg("/c").arg(source).arg(format!("/Fo{}", object));
        } else {
            command.arg("-c").arg(source).arg("-o").arg(object);
        }
        command
            .current_dir(dir)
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

/// The C++ compiler a variable names, or the target's default: Visual Studio's cl.exe, found
/// as `msvc` does, for an MSVC target; g++ where `c++` may be missing; c++ elsewhere.
fn compiler_tool(config: &Config) -> Tool {
    let setting = config.var("CXX");
    if config.is_msvc() {
        msvc::watch();
        if setting.is_none() {
            return match msvc::find(&config.target, "cl.exe") {
                Some(found) => Tool::found(found),
                None => no_visual_studio(config),
            };
        }
    }
    let default = if config.target.contains("windows")
        || config.target.contains("solaris")
        || config.target.contains("illumos")
    {
        "g++"
    } else {
        "c++"
    };
    Tool::from_setting(setting, default)
}

fn no_visual_studio(config: &Config) -> ! {
    fail(&format!(
        "cannot find Visual Studio's C++ compiler `cl.exe`, which builds the derive's C++ core \
         for {}: install Visual Studio 2019 16.11 or later, or its Build Tools, with the \
         \"Desktop development with C++\" workload, then build again (from any shell), or build \
         from its Developer Command Prompt.{} To use a compiler installed elsewhere, set {} to \
         cl.exe or clang-cl.",
        config.target,
        msvc::hint(&config.target, "cl.exe"),
        config.var_names("CXX")
    ));
}

/// Runs the compiler through the wrapper RUSTC_WRAPPER names when that is a compiler cache
/// that also serves C++ (sccache, cachepot), as other build scripts do; not when CXX already
/// starts with a wrapper of its own.
fn wrap_in_rustc_wrapper(tool: &mut Tool) {
    if WRAPPERS.contains(&file_stem(&tool.program).as_str()) {
        return;
    }
    println!("cargo:rerun-if-env-changed=RUSTC_WRAPPER");
    let wrapper = match env::var("RUSTC_WRAPPER") {
        Ok(w) if matches!(file_stem(&w).as_str(), "sccache" | "cachepot") => w,
        _ => return,
    };
    let compiler = std::mem::replace(&mut tool.program, wrapper);
    tool.args.insert(0, compiler);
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

/// `file`'s path from the package root `root`, with `/` between its parts on every host.
fn package_path(root: &Path, file: &Path) -> String {
    let mut name = String::new();
    for part in file.strip_prefix(root).unwrap_or(file).iter() {
        if !name.is_empty() {
            name.push('/');
        }
        name.push_str(&part.to_string_lossy());
    }
    name
}

/// A unity translation unit: the sources it includes, and the level they are compiled at.
struct Unit {
    level: Level,
    files: Vec<PathBuf>,
}

/// How much more a byte of source costs to compile at the hot level than at the cold one (g++ 12
/// on the core: about 1.8).
const HOT_WEIGHT: u64 = 2;

/// The units below `MANY_FROM_JOBS` jobs and from there on. The count follows the job count in
/// two tiers only, so that a compiler cache filled at one job count serves the others of its
/// tier: -j1 to -j3 build two units, -j4 and more (-j4, -j8, -j16 alike) eight. Two cost the
/// least CPU and the least wall time where only two compiles run at once; eight are what many
/// cores need, since the largest of them is the declaration parser's `syntax_type.cpp` alone,
/// and no grouping can make the critical path shorter than its largest file. Clean
/// `cargo build -p snagwell-derive`, wall and user+sys (medians of five, interleaved, two runs,
/// shared 15-core machine):
///
///   units   -j4 wall   CPU      -j8 wall   CPU      -j15 wall  CPU
///   2       3.01 s     5.65 s   2.89 s     5.58 s   2.93 s     5.73 s
///   4       2.44 s     6.80 s   2.35 s     6.85 s   2.34 s     6.84 s
///   6       2.94 s     7.69 s                       2.00 s     7.79 s
///   7                                               1.96 s     8.09 s
///   8       2.76 s     8.40 s   1.85 s     8.45 s   1.85 s     8.52 s
///
/// Four units are the fastest at -j4, but from -j8 on eight are 0.5 s faster; the tier that
/// holds -j4 and -j8 alike takes eight. In cc1plus instructions (callgrind,
/// `bench/compile_cost.py --jobs N`): 8,115M and 6,744M for the two units, 14,859M in all;
/// 24,404M for the eight, the largest 3,463M.
const FEW_UNITS: usize = 2;
const MANY_UNITS: usize = 8;
const MANY_FROM_JOBS: usize = 4;

/// The number of units for a build at `jobs` jobs (cargo's NUM_JOBS).
fn unit_count(jobs: usize) -> usize {
    if jobs < MANY_FROM_JOBS {
        FEW_UNITS
    } else {
        MANY_UNITS
    }
}

/// Groups the sources into `count` units, or two when `count` is smaller: each unit holds files
/// of one level, the levels share the units in proportion to their estimated cost, and within a
/// level the files are spread as `split` does.
fn units(root: &Path, files: &[PathBuf], count: usize) -> Vec<Unit> {
    let mut hot = Vec::new();
    let mut cold = Vec::new();
    for file in files {
        if HOT.contains(&package_path(root, file).as_str()) {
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

/// A small file in plain C++ with one header of the standard library: it tells a compiler that
/// cannot compile C++ at all (a broken install, missing headers) from one without C++20.
const BASIC_PROBE: &str = r#"#include <string>
unsigned long probe(const std::string& text) { return text.size(); }
"#;

/// The error for a compiler that could not be started.
fn not_started(config: &Config, compiler: &Compiler, e: &io::Error) -> ! {
    let what = compiler.tool.describe("C++ compiler");
    let set = format!(
        "set {} to a C++20 compiler ({})",
        config.var_names("CXX"),
        cxx20_compilers(config)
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

/// The file names of unit `i` inside OUT_DIR: its source and its object.
fn unit_names(compiler: &Compiler, i: usize) -> (String, String) {
    (
        format!("snagwell_unit{}.cpp", i),
        format!("snagwell_unit{}.{}", i, compiler.object_ext()),
    )
}

/// Writes each unit's source into OUT_DIR: one `#include` line per file, by its path from the
/// package root (which the compiler gets with -I), so that no absolute path is in the unit.
fn write_units(config: &Config, compiler: &Compiler, root: &Path, groups: &[Unit]) {
    for (i, group) in groups.iter().enumerate() {
        let mut text = Vec::new();
        for file in &group.files {
            writeln!(text, "#include \"{}\"", package_path(root, file)).expect("write to memory");
        }
        write_if_changed(&config.out_dir.join(unit_names(compiler, i).0), &text);
    }
}

/// Compiles the units, as many at once as `slots` admit, and returns their objects; ends the
/// script with one message when a unit fails. `meanwhile` runs while they compile.
fn compile_units(
    config: &Config,
    compiler: &Compiler,
    groups: &[Unit],
    slots: &mut jobs::Slots,
    meanwhile: fn(),
) -> Vec<PathBuf> {
    let dir = &config.out_dir;
    let helper = std::thread::spawn(meanwhile);
    let outcome = jobs::run(slots, groups.len(), &mut |i| {
        let (source, object) = unit_names(compiler, i);
        compiler.spawn(dir, &source, &object, groups[i].level, FlagSet::All)
    });
    if helper.join().is_err() {
        fail("the rustc probe run beside the C++ compile panicked; its message is above");
    }
    if let Some(e) = outcome.start_error {
        not_started(config, compiler, &e);
    }
    let log = |i: usize| dir.join(format!("{}.log", unit_names(compiler, i).0));
    let mut failed = Vec::new();
    for (i, status) in outcome.statuses.iter().enumerate() {
        if !matches!(status, Some(Ok(s)) if s.success()) {
            failed.push(i);
        }
    }
    if failed.is_empty() {
        // Warnings reach the user only through `cargo build -vv`, as with any build script.
        let mut objects = Vec::new();
        for i in 0..groups.len() {
            eprint!("{}", read_log(&log(i)));
            objects.push(dir.join(unit_names(compiler, i).1));
        }
        return objects;
    }
    explain_failure(config, compiler);
    for &i in &failed {
        eprint!("{}", read_log(&log(i)));
    }
    let status = match &outcome.statuses[failed[0]] {
        Some(Ok(s)) => s.to_string(),
        Some(Err(e)) => e.to_string(),
        None => "not run".to_string(),
    };
    fail(&format!(
        "{} failed on {} ({}); its messages are above",
        compiler.tool.describe("C++ compiler"),
        dir.join(unit_names(compiler, failed[0]).0).display(),
        status
    ));
}

/// Compiles `text` as a small test with the flags of `set`; its log when that fails.
fn probe(
    config: &Config,
    compiler: &Compiler,
    name: &str,
    text: &str,
    set: FlagSet,
) -> Option<String> {
    let source = format!("{}.cpp", name);
    write_if_changed(&config.out_dir.join(&source), text.as_bytes());
    let object = format!("{}.{}", name, compiler.object_ext());
    let passed = match compiler.spawn(&config.out_dir, &source, &object, Level::Cold, set) {
        Ok(mut child) => matches!(child.wait(), Ok(s) if s.success()),
        Err(e) => not_started(config, compiler, &e),
    };
    if passed {
        return None;
    }
    let log = read_log(&config.out_dir.join(format!("{}.log", source)));
    let mut first = String::new();
    for line in log.lines().take(12) {
        if !first.is_empty() {
            first.push('\n');
        }
        first.push_str(line);
    }
    Some(first)
}

/// After a unit has failed, ends the script with the cause when small tests find one: a
/// compiler that cannot compile C++ or has no C++20 (each without the user's flags), or a flag
/// of the user's that breaks a compile which passes without it. Returns when all pass: then the
/// unit's own messages tell what went wrong.
fn explain_failure(config: &Config, compiler: &Compiler) {
    let what = compiler.tool.describe("C++ compiler");
    if let Some(log) = probe(
        config,
        compiler,
        "snagwell_probe",
        CXX20_PROBE,
        FlagSet::WithoutUser,
    ) {
        if let Some(log) = probe(
            config,
            compiler,
            "snagwell_basic_probe",
            BASIC_PROBE,
            FlagSet::WithoutUserAndStandard,
        ) {
            fail(&format!(
                "{} cannot compile a small C++ file that includes <string>, so it cannot build \
                 the derive's C++ core:\n{}\n{}",
                what,
                log,
                installation_advice(config, compiler)
            ));
        }
        fail(&format!(
            "{} cannot compile a small C++20 test, so it cannot build the derive's C++ core:\n\
             {}\n\
             Set {} to a C++20 compiler: {}.",
            what,
            log,
            config.var_names("CXX"),
            cxx20_compilers(config)
        ));
    }
    if let Some(user) = &compiler.user_flags {
        if let Some(log) = probe(
            config,
            compiler,
            "snagwell_flags_probe",
            CXX20_PROBE,
            FlagSet::All,
        ) {
            fail(&format!(
                "{} cannot compile a small C++20 test with the flags of {} (`{}`), and can \
                 without them:\n{}\n\
                 Correct or unset {}.",
                what, user.var, user.value, log, user.var
            ));
        }
    }
}

fn installation_advice(config: &Config, compiler: &Compiler) -> String {
    if compiler.msvc {
        format!(
            "cl.exe needs the INCLUDE and LIB of a Visual Studio installation: build from a \
             Developer Command Prompt, or unset {} so that the build finds Visual Studio itself.",
            config.var_names("CXX")
        )
    } else {
        format!(
            "Check that the compiler and its C++ standard library headers are installed (for \
             clang, those of libstdc++ or libc++), or set {} to another compiler: {}.",
            config.var_names("CXX"),
            cxx20_compilers(config)
        )
    }
}

/// Archives `objects` into the static library `name` in OUT_DIR with the target's archiver:
/// lib.exe for MSVC targets (Visual Studio's, found as cl.exe is), otherwise `ar`, or `llvm-ar`
/// where there is no `ar`.
fn archive(config: &Config, name: &str, objects: &[PathBuf]) {
    let msvc = config.is_msvc();
    let setting = config.var("AR");
    let mut tool = match (setting, msvc) {
        (None, true) => msvc::find(&config.target, "lib.exe")
            .map(Tool::found)
            .unwrap_or_else(|| Tool::named("lib.exe")),
        (setting, _) => Tool::from_setting(setting, if msvc { "lib.exe" } else { "ar" }),
    };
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
        tool = Tool::named("llvm-ar");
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
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1);
    // Before any file is opened, so that the descriptors of the jobserver are still its own.
    let mut slots = jobs::Slots::from_env(jobs);
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build_script");

    let mut files = Vec::new();
    sources(&root.join("platform"), &mut files);
    sources(&root.join("src"), &mut files);
    files.retain(|file| !LEFT_OUT.contains(&package_path(&root, file).as_str()));

    let config = Config {
        target: cargo_var("TARGET"),
        host: cargo_var("HOST"),
        out_dir,
    };
    let compiler = Compiler::from_env(&config, &root);
    let groups = units(&root, &files, unit_count(jobs));
    write_units(&config, &compiler, &root, &groups);
    // Whether the generated code may implement `provide` (src/lib.rs reads the cfg). The units
    // need nothing from it, so its two rustc runs overlap their compile instead of delaying it.
    let objects = compile_units(&config, &compiler, &groups, &mut slots, request_probe::emit);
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
