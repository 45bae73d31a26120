// snagwell-expand, run as a program: which declarations it expands and in what order, what it
// hands the derive, diagnostics rendered at the places rustc names, usage and exit statuses;
// and the process helper it starts programs with.
// The build writes the command that starts the expander (under the emulator, in a cross build
// run by one) into the file SNAGWELL_CLI_COMMAND names.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/lexer.hpp"
#include "src/expand.hpp"
#include "src/lib.hpp"
#include "tools/process.hpp"

namespace {

using snag::process::TempFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  return snag::process::read_file(path).value_or("");
}

// The arguments that start the expander, the emulator's first when there is one.
const std::vector<std::string>& cli_command() {
  static const std::vector<std::string> command = [] {
    std::vector<std::string> args;
    std::string line;
    for (std::stringstream lines(slurp(SNAGWELL_CLI_COMMAND)); std::getline(lines, line);) {
      if (!line.empty()) args.push_back(line);
    }
    return args;
  }();
  return command;
}

// Runs the tool with `args` and `input` on standard input, with PATH set to `path` (by default
// empty, so that no rustfmt is found), or with this process's PATH when `path` is nothing.
Outcome run(const std::vector<std::string>& args, const std::string& input = "",
            const std::optional<std::string>& path = std::string()) {
  const TempFile in(input), out, err;
  snag::process::Command command;
  command.argv = cli_command();
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.stdin_path = in.path();
  command.stdout_path = out.path();
  command.stderr_path = err.path();
  command.path_variable = path;
  Outcome r;
  r.status = snag::process::run(command);
  r.out = slurp(out.path());
  r.err = slurp(err.path());
  return r;
}

const char* const kFixture = R"(use std::io;

/// A read failure.
#[derive(Debug, snagwell::Error)]
#[error("read {path}")]
pub struct ReadError {
    path: String,
    #[source]
    io: io::Error,
}

mod inner {
    #[derive(Clone)]
    struct NotAnError;

    fn f() {
        #[derive(Error, Debug)]
        enum Deep<T: Into<u8>> {
            #[error("a")]
            A,
            #[error("b {0}")]
            B(T),
        }
    }
}

macro_rules! m {
    ($n:ident) => {
        #[derive(Error)]
        struct $n;
    };
}

#[derive(Debug)]
#[derive(Clone, ::other_crate::Error)]
#[error("unit")]
#[derive(Copy)]
pub(crate) struct Unit;
)";

// What the derive makes of `text`, printed: the tool must give the same for the declaration.
// Lexed with a source map, as the tool lexes, since where two tokens' spans differ the output
// can differ too (a field placeholder's binding is put in parentheses at the format string).
std::string derived(const std::string& text) {
  snag::SourceMap map("derived.rs", text);
  auto tokens = snag::lex(map);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens.ok() ? snag::to_string(snagwell::derive_error(*tokens)) : std::string();
}

TEST(Cli, ExpandsEveryDeclarationInSourceOrder) {
  ASSERT_FALSE(cli_command().empty()) << "no command in " SNAGWELL_CLI_COMMAND;
  ASSERT_TRUE(std::filesystem::exists(cli_command().back())) << cli_command().back();
  TempFile file(kFixture);
  const Outcome r = run({"--raw", file.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each declaration is handed over from its first outer attribute (doc comments included) to
  // its end, without the derive attributes up to the one naming `Error`; macro bodies and
  // declarations without the derive are left alone.
  const std::string expected =
      "// derive(Error) for ReadError\n" +
      derived("/// A read failure.\n#[error(\"read {path}\")]\npub struct ReadError {\n"
              "    path: String,\n    #[source]\n    io: io::Error,\n}") +
      "\n// derive(Error) for Deep\n" +
      derived("enum Deep<T: Into<u8>> { #[error(\"a\")] A, #[error(\"b {0}\")] B(T), }") +
      "\n// derive(Error) for Unit\n" + derived("#[error(\"unit\")] #[derive(Copy)] pub(crate) struct Unit;") +
      "\n";
  EXPECT_EQ(r.out, expected);

  // From standard input, and without rustfmt on PATH, the output is the same.
  const Outcome piped = run({"-"}, kFixture);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, expected);
}

// `--no-provide` expands as for a compiler without `std::error::Request`: the backtrace field
// is still checked and captured by `From`, but no `provide` is written.
TEST(Cli, NoProvideLeavesProvideOut) {
  TempFile file(
      "#[derive(Debug, Error)]\n#[error(\"io\")]\n"
      "pub struct E { #[from] io: std::io::Error, backtrace: std::backtrace::Backtrace }\n");
  const Outcome with = run({"--raw", file.path()});
  const Outcome without = run({"--raw", "--no-provide", file.path()});
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_NE(with.out.find("fn provide"), std::string::npos) << with.out;
  EXPECT_EQ(without.out.find("fn provide"), std::string::npos) << without.out;
  EXPECT_NE(without.out.find("capture"), std::string::npos) << without.out;
}

// `--spans` prints a token a line with where its span lies: fixed tokens at the derive's `Error`,
// the type's name where it is written, a positional field's binding at the format string.
TEST(Cli, SpansShowWhereEachTokenPoints) {
  TempFile file("#[derive(Debug, Error)]\n#[error(\"bad {0}\")]\npub struct E(u8);\n");
  const Outcome r = run({"--spans", file.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string& out = r.out;
  EXPECT_EQ(out.rfind("// derive(Error) for E\n# @1:17-1:22\n[ @1:17-1:22 group @1:17-1:22\n", 0),
            0u)
      << out;
  for (const char* line : {"\nE @3:12-3:13\n", "\n: @1:17-1:22 joint\n: @1:17-1:22\n",
                           "\n_0 @2:9-2:18\n", "\n\"bad {_0}\" @2:9-2:18\n",
                           "\n( @2:9-2:18 group @2:9-2:18\n) @2:9-2:18\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
  // The same tokens as `--raw` prints, one a line.
  std::string texts;
  std::size_t at = out.find('\n') + 1;
  for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    texts += line.substr(0, line.rfind(" @", line.find(" group @")));
  }
  std::string raw = run({"--raw", file.path()}).out;
  raw = raw.substr(raw.find('\n') + 1);
  std::erase(raw, ' ');
  std::erase(raw, '\n');
  std::erase(texts, ' ');
  EXPECT_EQ(texts, raw);
}

TEST(Cli, FormatsWithRustfmtWhenOnPath) {
  const std::string rustfmt = snag::process::find_program("rustfmt");
  if (rustfmt.empty()) GTEST_SKIP() << "no rustfmt on PATH";
  TempFile file(kFixture);
  const Outcome r = run({file.path()}, "", std::nullopt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("// derive(Error) for ReadError\n#[automatically_derived]\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nimpl std::error::Error for ReadError {\n"), std::string::npos) << r.out;

  // The whole output goes through rustfmt in one call, and reads as if each declaration's code
  // had been formatted on its own.
  const Outcome raw = run({"--raw", file.path()});
  std::string expected, line;
  for (std::stringstream lines(raw.out); std::getline(lines, line);) {
    if (line.rfind("// derive(Error) for ", 0) == 0) {
      expected += line + "\n";
    } else {
      const TempFile code(line), formatted;
      snag::process::Command format;
      format.argv = {rustfmt, "--edition", "2021", "--emit", "stdout"};
      format.stdin_path = code.path();
      format.stdout_path = formatted.path();
      ASSERT_EQ(snag::process::run(format), 0) << line;
      expected += slurp(formatted.path());
    }
  }
  EXPECT_EQ(r.out, expected);
}

// A directory with a stand-in for rustfmt: it logs its arguments, one call a line, fails on an
// input holding `FAILME`, and otherwise prints its input with every line marked `fmt| `. A shell
// script, which runs natively even when the tests run under an emulator; on Windows, a program
// built for the purpose (test/fake_rustfmt).
class FakeRustfmt {
 public:
  FakeRustfmt() : dir_(reserved_.path() + ".d") {
    namespace fs = std::filesystem;
    fs::create_directory(dir_);
#ifdef _WIN32
    fs::copy_file(SNAGWELL_FAKE_RUSTFMT, fs::path(dir_) / "rustfmt.exe");
#else
    const TempFile script_text(
        "#!/bin/sh\n"
        "PATH=/usr/bin:/bin\n"
        "echo \"$*\" >> '" + log() + "'\n"
        "input=$(cat)\n"
        "case $input in *FAILME*) exit 1 ;; esac\n"
        "printf '%s\\n' \"$input\" | sed 's/^/fmt| /'\n");
    const fs::path script = fs::path(dir_) / "rustfmt";
    fs::copy_file(script_text.path(), script);
    fs::permissions(script, fs::perms::owner_all);
#endif
  }
  ~FakeRustfmt() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  std::string log() const { return dir_ + "/calls"; }
  void clear_log() const { std::filesystem::remove(log()); }

 private:
  TempFile reserved_;  // holds the directory's name for it
  std::string dir_;
};

// Every line of `text` marked as the stand-in marks what it formats.
std::string marked(const std::string& text) {
  std::string out, line;
  for (std::stringstream lines(text); std::getline(lines, line);) out += "fmt| " + line + "\n";
  return out;
}

TEST(Cli, RustfmtRunsOnceOverTheOutputForTheEdition) {
  FakeRustfmt fake;
  TempFile file(kFixture);
  const std::string raw = run({"--raw", file.path()}).out;
  for (const auto& [args, edition] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{file.path()}, "2021"},
           {{"--edition", "2015", file.path()}, "2015"},
           {{file.path(), "--edition=2018"}, "2018"},
           {{"--edition", "2024", file.path()}, "2024"},
       }) {
    fake.clear_log();
    const Outcome r = run(args, "", fake.dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, marked(raw)) << edition;
    EXPECT_EQ(slurp(fake.log()), "--edition " + edition + " --emit stdout\n");
  }
  // `--raw` calls no rustfmt at all.
  fake.clear_log();
  EXPECT_EQ(run({"--raw", file.path()}, "", fake.dir()).out, raw);
  EXPECT_EQ(slurp(fake.log()), "");
}

TEST(Cli, RustfmtFailingOnTheWholeFormatsEachDeclaration) {
  FakeRustfmt fake;
  TempFile file(
      "#[derive(Error)]\n#[error(\"fine\")]\nstruct A;\n"
      "#[derive(Error)]\n#[error(\"FAILME\")]\nstruct B;\n"
      "#[derive(Error)]\nstruct C<T>\n");
  const Outcome raw = run({"--raw", file.path()});
  const Outcome r = run({file.path()}, "", fake.dir());
  EXPECT_EQ(r.status, 1);  // the diagnostic of C
  // A is formatted, B printed as it is, C, which did not parse, has no code to format.
  std::vector<std::string> lines;
  std::string line;
  for (std::stringstream s(raw.out); std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << raw.out;
  EXPECT_EQ(r.out, lines[0] + "\n" + marked(lines[1]) + lines[2] + "\n" + lines[3] + "\n" +
                       lines[4] + "\n");
  EXPECT_NE(r.err.find("warning: rustfmt failed on the output as a whole; formatting each "
                       "declaration on its own\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: rustfmt failed on the code derived for `B` in `" + file.path() +
                       "`; it is printed unformatted\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("for `A`"), std::string::npos) << r.err;
  // One call over the whole, then one for each declaration with code.
  const std::string calls = slurp(fake.log());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 3) << calls;
}

TEST(Cli, SeveralFilesEachUnderItsName) {
  TempFile good("#[derive(Error)]\n#[error(\"a\")]\nstruct A;\n");
  TempFile none("fn main() {}\n");
  TempFile bad("#[derive(Error)]\n#[error(transparent)]\nstruct B;\n");
  const std::string a = derived("#[error(\"a\")]\nstruct A;");
  auto b_tokens = snag::lex("#[error(transparent)] struct B;");
  ASSERT_TRUE(b_tokens.ok());
  // The items only: the tool prints the diagnostic, not its compile_error! form.
  const std::string b = snag::to_string(snagwell::expand(*b_tokens).tokens);

  // The files in the order given, headed as `head` heads them; the worst status wins.
  const Outcome r = run({"--raw", good.path(), none.path(), bad.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "// ==> " + good.path() + " <==\n// derive(Error) for A\n" + a + "\n\n" +
                       "// ==> " + none.path() + " <==\n\n" +
                       "// ==> " + bad.path() + " <==\n// derive(Error) for B\n" +
                       b + "\n");
  // The diagnostic names the file it is in.
  EXPECT_EQ(r.err.rfind("error: #[error(transparent)] requires exactly one field\n --> " +
                            bad.path() + ":2:1\n",
                        0),
            0u)
      << r.err;

  // An unreadable file is reported and the others still expanded; standard input is `<stdin>`.
  const Outcome missing = run({"--raw", "/nonexistent/x.rs", "-", good.path()}, "fn f() {}\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "error: couldn't read `/nonexistent/x.rs`: No such file or directory\n");
  EXPECT_EQ(missing.out, "// ==> <stdin> <==\n\n// ==> " + good.path() +
                             " <==\n// derive(Error) for A\n" + a + "\n");
}

TEST(Cli, DerivesDiagnosticsRenderedLikeRustc) {
  TempFile file(
      "#[derive(Debug, Error)]\n"
      "#[error(transparent)]\n"
      "struct Two {\n"
      "    a: A,\n"
      "    b: B,\n"
      "}\n"
      "\n"
      "#[derive(Debug, snagwell::Error)]\n"
      "struct Open<T>\n");
  const Outcome r = run({"--raw", file.path()});
  EXPECT_EQ(r.status, 1);
  const std::string at = file.path();
  EXPECT_EQ(r.err.substr(0, r.err.find("\n\n") + 2),
            "error: #[error(transparent)] requires exactly one field\n"
            " --> " + at + ":2:1\n"
            "  |\n"
            "2 | #[error(transparent)]\n"
            "  | ^^^^^^^^^^^^^^^^^^^^^\n\n");
  // A declaration cut short fails to parse at its end, which is the call site: rustc puts that
  // at the `Error` path of the derive list.
  EXPECT_NE(r.err.find(" --> " + at + ":8:17\n"
                       "  |\n"
                       "8 | #[derive(Debug, snagwell::Error)]\n"
                       "  |                 ^^^^^^^^^^^^^^^\n"),
            std::string::npos)
      << r.err;
  // The fallback implementations still go to standard output, the compile errors do not.
  EXPECT_NE(r.out.find("// derive(Error) for Two\n"), std::string::npos);
  EXPECT_EQ(r.out.find("compile_error"), std::string::npos) << r.out;
}

// Each argument reaches the expander as it was given, blanks, quotes and backslashes included:
// on Windows a command line is one string that the child splits again. The expander names each
// file it cannot read.
TEST(Cli, ArgumentsArriveAsGiven) {
  for (const std::string arg : {"two words", "say \"hi\"", "ends\\", "ends in \\",
                                "\\\"", "tab\there", "a\\\\\"b c", ""}) {
    const Outcome r = run({"--raw", "--", arg});
    EXPECT_EQ(r.status, 2) << arg;
    const std::string expected = "error: couldn't read `" + arg + "`: ";
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Cli, LexerErrorsAndUsage) {
  const Outcome lexed = run({"-"}, "fn f() {\n    let s = \"abc\n}\n");
  EXPECT_EQ(lexed.status, 1);
  EXPECT_EQ(lexed.out, "");
  EXPECT_EQ(lexed.err,
            "error: unterminated double quote string\n"
            " --> <stdin>:2:13\n"
            "  |\n"
            "2 |     let s = \"abc\n"
            "  |             ^^^^\n\n");

  // Bad usage: status 2 and one line that says what is wrong; nothing is read.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "no input file (`-` reads standard input)"},
           {{"--bogus", "x.rs"}, "unknown option `--bogus`"},
           {{"x.rs", "-r"}, "unknown option `-r`"},
           {{"x.rs", "--edition"}, "`--edition` needs a value: 2015, 2018, 2021 or 2024"},
           {{"--edition", "2019", "x.rs"},
            "invalid edition `2019`: expected 2015, 2018, 2021 or 2024"},
           {{"--edition=", "x.rs"}, "invalid edition ``: expected 2015, 2018, 2021 or 2024"},
       }) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, "error: " + message + "; see `snagwell-expand --help`\n");
    EXPECT_EQ(r.out, "");
  }
  // After `--`, everything is a file.
  const Outcome dashes = run({"--", "--raw"});
  EXPECT_EQ(dashes.status, 2);
  EXPECT_EQ(dashes.err, "error: couldn't read `--raw`: No such file or directory\n");

  // Help and version win over everything else on the line.
  for (const char* flag : {"--help", "-h"}) {
    const Outcome help = run({"x.rs", flag, "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: snagwell-expand", 0), 0u) << help.out;
    for (const char* option :
         {"--raw ", "--spans ", "--edition YEAR ", "-V, --version ", "-h, --help ", "-- "}) {
      EXPECT_NE(help.out.find("\n  " + std::string(option)), std::string::npos) << option;
    }
  }
  // The version is the derive crate's, from its manifest.
  const std::string manifest = slurp(SNAGWELL_SOURCE_DIR "/Cargo.toml");
  const std::size_t version_at = manifest.find("\nversion = \"", manifest.find("[package]"));
  ASSERT_NE(version_at, std::string::npos);
  const std::size_t value = version_at + 12;
  const std::string version = manifest.substr(value, manifest.find('"', value) - value);
  for (const char* flag : {"--version", "-V"}) {
    const Outcome r = run({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "snagwell-expand " + version + "\n");
  }
  const Outcome missing = run({"/nonexistent/x.rs"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "error: couldn't read `/nonexistent/x.rs`: No such file or directory\n");
  EXPECT_EQ(run({std::filesystem::temp_directory_path().string()}).status, 2);

  // Nothing to expand is no error.
  const Outcome none = run({"-"}, "fn main() {}\n#[derive(Debug)] struct S;\n");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

#ifndef _WIN32
// A program started with some of this process's standard descriptors closed still gets its
// files on 0, 1 and 2: opening them then takes those very numbers, which must stay open in the
// child.
TEST(Process, ChildGetsItsFilesWhereTheParentHasNoStandardDescriptors) {
  for (const int closed : {1, 3}) {  // standard input alone, then all three
    const TempFile in("from the file\n"), out, err;
    snag::process::Command command;
    command.argv = {"/bin/sh", "-c", "cat; echo to stderr >&2"};
    command.stdin_path = in.path();
    command.stdout_path = out.path();
    command.stderr_path = err.path();
    // Kept above the standard numbers, so that closing one frees it for the files.
    int saved[3];
    for (int fd = 0; fd < closed; ++fd) {
      saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      ASSERT_GE(saved[fd], 10);
    }
    for (int fd = 0; fd < closed; ++fd) close(fd);
    const int status = snag::process::run(command);
    for (int fd = 0; fd < closed; ++fd) {
      dup2(saved[fd], fd);
      close(saved[fd]);
    }
    EXPECT_EQ(status, 0) << closed;
    EXPECT_EQ(slurp(out.path()), "from the file\n") << closed;
    EXPECT_EQ(slurp(err.path()), "to stderr\n") << closed;
  }
}
#endif

}  // namespace
