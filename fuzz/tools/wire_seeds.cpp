// Writes the wire encoding of each Rust source file given, as the shim would send its tokens:
// `wire_seeds OUT_DIR FILE.rs...` writes OUT_DIR/<name>.bin per file. Files that do not lex are
// skipped with a note.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/wire.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wire_seeds OUT_DIR FILE.rs...\n";
    return 2;
  }
  std::string out_dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    snag::SourceMap map(path, text);
    auto tokens = snag::lex(map);
    if (!tokens.ok()) {
      std::cerr << "skipped (does not lex): " << path << "\n";
      continue;
    }
    std::vector<std::uint8_t> bytes = snag::encode(*tokens);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    std::ofstream out(out_dir + "/" + name + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
