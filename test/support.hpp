// Helpers shared by the unit tests: lexing fixtures and placing diagnostics in their source.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/diag.hpp"
#include "platform/lexer.hpp"
#include "platform/source_map.hpp"
#include "platform/token.hpp"

namespace snag_test {

inline snag::TokenStream lex_ok(const std::string& text) {
  auto tokens = snag::lex(text);
  EXPECT_TRUE(tokens.ok()) << "fixture does not lex: " << text;
  return tokens.ok() ? tokens.value() : snag::TokenStream{};
}

// Fixtures write an invisible group, as `macro_rules!` substitution produces it, as `$[ ... ]`.
inline snag::TokenStream invisible(const snag::TokenStream& in) {
  using snag::Delimiter;
  snag::TokenStream out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const snag::TokenTree& t = in[i];
    if (t.is_punct('$') && i + 1 < in.size() && in[i + 1].is_group(Delimiter::Bracket)) {
      const snag::Group& g = *in[i + 1].group;
      out.push_back(make_group(Delimiter::None, invisible(g.stream), g.span, g.open, g.close));
      ++i;
    } else if (t.is_group()) {
      const snag::Group& g = *t.group;
      out.push_back(make_group(g.delimiter, invisible(g.stream), g.span, g.open, g.close));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// The `.rs` files under SNAGWELL_CORPUS_DIR (default: Debian's packaged crate sources), sorted;
// `root` is set to the directory searched. Empty when there is no such directory.
inline std::vector<std::filesystem::path> corpus_files(std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("SNAGWELL_CORPUS_DIR");
  root = env && *env ? env : "/usr/share/cargo/registry";
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && it->path().extension() == ".rs") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The normalised text of `text`'s tokens, for comparing expected output written as Rust.
inline std::string normalised(const std::string& text) { return snag::to_string(lex_ok(text)); }

struct Found {
  std::string message;
  std::string covered;  // the source text from the start span to the end span
};

inline std::string position(const snag::SourceMap& map, std::uint32_t offset) {
  auto lc = map.line_col(offset);
  return std::to_string(lc.line) + ":" + std::to_string(lc.col);
}

// The messages of `diagnostics`, with the source text each one's span covers in `map`.
inline std::vector<Found> diagnostics(const snag::SourceMap& map,
                                      const snag::Vec<snag::Message>& diagnostics) {
  std::vector<Found> found;
  for (const snag::Message& m : diagnostics) {
    const auto lo = map.range(m.start).lo;
    const auto hi = map.range(m.end).hi;
    found.push_back({m.text, lo <= hi ? map.text().substr(lo, hi - lo) : "<reversed span>"});
  }
  return found;
}

}  // namespace snag_test
