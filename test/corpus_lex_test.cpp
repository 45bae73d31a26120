// Every `.rs` file of a directory of real crates lexes; printing its tokens and lexing the text
// again gives the same tokens; and every token's span covers the source text it came from. The
// directory is SNAGWELL_CORPUS_DIR, by default the packaged crate sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "test/support.hpp"

namespace {

using namespace snag;
namespace fs = std::filesystem;

// The first difference between two token streams (kind, text, spacing, delimiters; not spans),
// or an empty string.
std::string first_difference(const TokenStream& a, const TokenStream& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    const bool same = x.kind == y.kind && x.text == y.text && x.raw == y.raw && x.ch == y.ch &&
                      (x.kind != TokenKind::Punct || x.spacing == y.spacing) &&
                      (x.kind != TokenKind::Group || x.group->delimiter == y.group->delimiter);
    if (!same) return "`" + to_string(x) + "` became `" + to_string(y) + "`";
    if (x.is_group()) {
      std::string inner = first_difference(x.group->stream, y.group->stream);
      if (!inner.empty()) return inner;
    }
  }
  if (a.size() != b.size()) return "token count " + std::to_string(a.size()) + " became " +
                                    std::to_string(b.size());
  return {};
}

struct Tally {
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  std::vector<std::string> failures;
};

std::string position(const SourceMap& map, Span span) {
  const auto lc = map.line_col(map.range(span).lo);
  return map.name() + ":" + std::to_string(lc.line) + ":" + std::to_string(lc.col);
}

// Counts the tokens and checks that each span covers the token's own text: an identifier's name
// (with `r#` when raw), a literal as written, a punctuation character, a group's delimiters. The
// tokens standing for a doc comment cover the comment instead.
void check_spans(const SourceMap& map, const TokenStream& tokens, Tally& tally) {
  const std::string_view text(map.text());
  const auto source = [&](Span s) {
    const auto r = map.range(s);
    return r.lo <= r.hi && r.hi <= text.size() ? text.substr(r.lo, r.hi - r.lo) : "<bad range>";
  };
  for (const TokenTree& t : tokens) {
    ++tally.tokens;
    const std::string_view covered = source(t.kind == TokenKind::Group ? t.group->open : t.span);
    if (covered.substr(0, 2) == "//" || covered.substr(0, 2) == "/*") continue;
    std::string expected;
    switch (t.kind) {
      case TokenKind::Ident: expected = (t.raw ? "r#" : "") + std::string(t.text); break;
      case TokenKind::Literal: expected = t.text; break;
      case TokenKind::Punct: expected = std::string(1, t.ch); break;
      case TokenKind::Group: {
        const char* open = t.group->delimiter == Delimiter::Parenthesis ? "("
                           : t.group->delimiter == Delimiter::Bracket   ? "["
                                                                        : "{";
        expected = open;
        break;
      }
    }
    if (covered != expected && tally.failures.size() < 20) {
      tally.failures.push_back(position(map, t.first_span()) + ": span covers `" +
                               std::string(covered) + "`, token is `" + expected + "`");
    }
    if (t.is_group()) check_spans(map, t.group->stream, tally);
  }
}

TEST(CorpusLex, LexPrintLexAgain) {
  fs::path root;
  const std::vector<fs::path> files = snag_test::corpus_files(root);
  if (files.empty()) GTEST_SKIP() << "no corpus of .rs files at " << root;

  Tally tally;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    SourceMap map(path.string(), buffer.str());
    ++tally.files;
    tally.bytes += map.text().size();
    auto tokens = lex(map);
    if (!tokens.ok()) {
      tally.failures.push_back(position(map, tokens.error().messages()[0].start) + ": " +
                               tokens.error().messages()[0].text);
      continue;
    }
    check_spans(map, *tokens, tally);
    const std::string printed = to_string(*tokens);
    auto again = lex(printed);
    if (!again.ok()) {
      tally.failures.push_back(path.string() + ": printed text does not lex: " +
                               again.error().messages()[0].text);
      continue;
    }
    const std::string difference = first_difference(*tokens, *again);
    if (!difference.empty()) tally.failures.push_back(path.string() + ": " + difference);
  }

  std::cout << "corpus " << root.string() << ": " << tally.files << " files, " << tally.bytes
            << " bytes, " << tally.tokens << " tokens\n";
  for (std::size_t i = 0; i < tally.failures.size() && i < 20; ++i) {
    ADD_FAILURE() << tally.failures[i];
  }
  EXPECT_EQ(tally.failures.size(), 0u);
}

}  // namespace
