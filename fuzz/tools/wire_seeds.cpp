// Writes the wire encoding of each declaration in the Rust source files given, as the shim would
// send its tokens: `wire_seeds OUT_DIR FILE.rs...` writes OUT_DIR/<name>_<k>.bin for the k-th
// top-level struct, enum or union of each file. Files that do not lex are skipped with a note. `$[ ... ]` in a file becomes an invisible group around its contents, as
// tokens substituted by `macro_rules!` arrive.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/wire.hpp"

namespace {

snag::TokenStream invisible_groups(const snag::TokenStream& tokens) {
  snag::TokenStream out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const snag::TokenTree& t = tokens[i];
    if (t.is_punct('$') && i + 1 < tokens.size() && tokens[i + 1].is_group(snag::Delimiter::Bracket)) {
      const snag::Group& g = *tokens[i + 1].group;
      out.push_back(snag::make_group(snag::Delimiter::None, invisible_groups(g.stream), g.span,
                                     g.open, g.close));
      ++i;
    } else if (t.is_group()) {
      const snag::Group& g = *t.group;
      out.push_back(snag::make_group(g.delimiter, invisible_groups(g.stream), g.span, g.open,
                                     g.close));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// The top-level runs that declare a struct, enum or union, each cut after its body.
std::vector<snag::TokenStream> declarations(const snag::TokenStream& tokens) {
  std::vector<snag::TokenStream> runs;
  snag::TokenStream current;
  bool declares = false;
  for (const snag::TokenTree& t : tokens) {
    current.push_back(t);
    if (t.is_ident("struct") || t.is_ident("enum") || t.is_ident("union")) declares = true;
    if (t.is_punct(';') || t.is_group(snag::Delimiter::Brace)) {
      if (declares) runs.push_back(std::move(current));
      current.clear();
      declares = false;
    }
  }
  return runs;
}

}  // namespace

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
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    std::size_t k = 0;
    for (const snag::TokenStream& declaration : declarations(invisible_groups(*tokens))) {
      std::vector<std::uint8_t> bytes = snag::encode(declaration);
      std::ofstream out(out_dir + "/" + name + "_" + std::to_string(k++) + ".bin",
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  return 0;
}
