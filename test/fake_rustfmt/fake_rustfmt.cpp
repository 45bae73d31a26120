// A stand-in for rustfmt that the expander's tests put on its PATH on Windows, where the shell
// script they use elsewhere cannot run. It does what that script does: it appends its arguments
// to the file `calls` beside itself, one call a line, fails on an input holding `FAILME`, and
// otherwise prints its input's lines each marked `fmt| ` (the trailing line ends dropped, as the
// shell's `$(cat)` drops them).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/process.hpp"

int main(int argc, char** argv) {
  snag::process::binary_stdio();
  if (argc < 1) return 2;
  std::string call;
  for (int i = 1; i < argc; ++i) call += (i > 1 ? " " : "") + std::string(argv[i]);
  std::ofstream(std::filesystem::path(argv[0]).parent_path() / "calls",
                std::ios::app | std::ios::binary)
      << call << "\n";
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (input.find("FAILME") != std::string::npos) return 1;
  while (!input.empty() && input.back() == '\n') input.pop_back();
  std::string line;
  for (std::stringstream lines(input); std::getline(lines, line);) {
    std::cout << "fmt| " << line << "\n";
  }
  if (input.empty()) std::cout << "fmt| \n";
  return 0;
}
