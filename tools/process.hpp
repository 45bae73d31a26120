// Running another program and the files it reads and writes, on POSIX systems and on Windows:
// the expander starts rustfmt through it, and its test starts the expander.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snag::process {

// A new file in the system's temporary directory, holding `contents`, under a name no other file
// had; removed when this goes. `path()` is empty when it could not be created or written.
class TempFile {
 public:
  explicit TempFile(std::string_view contents = {});
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The whole of the file at `path`, read as bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// The path of the program `name` in the directories of `search` (a PATH value: `:`-separated,
// `;` on Windows, where the name gets `.exe`), or empty when none holds it.
std::string find_program(std::string_view name, std::string_view search);

// The same, searching this process's PATH.
std::string find_program(std::string_view name);

// One program to run: `argv[0]` is its path (no search is made), standard input, output and
// error come from and go to the files named (the null device when a name is empty), and the
// child inherits this process's environment, with PATH set to `path_variable` when that is given.
struct Command {
  std::vector<std::string> argv;
  std::string stdin_path;
  std::string stdout_path;
  std::string stderr_path;
  std::optional<std::string> path_variable;
};

// Runs `command` to its end: its exit status, or -1 when it could not be started or did not exit
// on its own (a signal). On POSIX systems a program that cannot be executed (no such file, not
// executable) is reported as exit status 127, as a shell reports it.
int run(const Command& command);

// Standard input, output and error as bytes: on Windows they otherwise turn "\n" into "\r\n" on
// the way out and stop reading at ^Z; elsewhere they already are.
void binary_stdio();

}  // namespace snag::process
