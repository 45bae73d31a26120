// snagwell-expand, run as a program: which declarations it expands and in what order, what it
// hands the derive, diagnostics rendered at the places rustc names, usage and exit statuses.
// The binary is looked for beside the test executable; the test is skipped when it is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "src/lib.hpp"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string binary() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "snagwell-expand";
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempFile {
 public:
  explicit TempFile(const std::string& contents = "") {
    char name[] = "/tmp/snagwell-cli-test-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      if (write(fd, contents.data(), contents.size()) < 0) path_.clear();
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the tool with `args` and `input` on standard input, in this process's environment or,
// unless `environment` is set, in one whose PATH is empty, so that rustfmt is not found.
Outcome run(const std::vector<std::string>& args, const std::string& input = "",
        bool environment = false) {
  const std::string exe = binary();
  TempFile in(input), out, err;
  Outcome r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fds[3] = {open(in.path().c_str(), O_RDONLY), open(out.path().c_str(), O_WRONLY),
                        open(err.path().c_str(), O_WRONLY)};
    for (int k = 0; k < 3; ++k) dup2(fds[k], k);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char empty_path[] = "PATH=";
    char* bare[] = {empty_path, nullptr};
    execve(exe.c_str(), argv.data(), environment ? environ : bare);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out.path());
  r.err = slurp(err.path());
  return r;
}

#define REQUIRE_BINARY()                                                   \
  if (binary().empty()) GTEST_SKIP() << "snagwell-expand is not built beside the tests"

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
std::string derived(const std::string& text) {
  auto tokens = snag::lex(text);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens.ok() ? snag::to_string(snagwell::derive_error(*tokens)) : std::string();
}

TEST(Cli, ExpandsEveryDeclarationInSourceOrder) {
  REQUIRE_BINARY();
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

TEST(Cli, FormatsWithRustfmtWhenOnPath) {
  REQUIRE_BINARY();
  const char* env_path = std::getenv("PATH");
  std::string dir;
  for (std::stringstream s(env_path ? env_path : ""); std::getline(s, dir, ':');) {
    if (access((dir + "/rustfmt").c_str(), X_OK) == 0) break;
    dir.clear();
  }
  if (dir.empty()) GTEST_SKIP() << "no rustfmt on PATH";
  TempFile file(kFixture);
  const Outcome r = run({file.path()}, "", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("// derive(Error) for ReadError\n#[automatically_derived]\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nimpl std::error::Error for ReadError {\n"), std::string::npos) << r.out;
}

TEST(Cli, DerivesDiagnosticsRenderedLikeRustc) {
  REQUIRE_BINARY();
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

TEST(Cli, LexerErrorsAndUsage) {
  REQUIRE_BINARY();
  const Outcome lexed = run({"-"}, "fn f() {\n    let s = \"abc\n}\n");
  EXPECT_EQ(lexed.status, 1);
  EXPECT_EQ(lexed.out, "");
  EXPECT_EQ(lexed.err,
            "error: unterminated double quote string\n"
            " --> <stdin>:2:13\n"
            "  |\n"
            "2 |     let s = \"abc\n"
            "  |             ^^^^\n\n");

  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: snagwell-expand", 0), 0u) << help.out;

  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"--bogus", "x.rs"}).status, 2);
  EXPECT_EQ(run({"a.rs", "b.rs"}).status, 2);
  const Outcome missing = run({"/nonexistent/x.rs"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "error: couldn't read `/nonexistent/x.rs`: No such file or directory\n");
  EXPECT_EQ(run({"/tmp"}).status, 2);

  // Nothing to expand is no error.
  const Outcome none = run({"-"}, "fn main() {}\n#[derive(Debug)] struct S;\n");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

}  // namespace
