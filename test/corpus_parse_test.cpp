// Every struct, enum and union declaration of a directory of real crates parses with the item
// parser. The directory is SNAGWELL_CORPUS_DIR, by default the packaged crate sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "test/support.hpp"
#include "platform/parse.hpp"
#include "platform/syntax.hpp"

namespace {

using namespace snag;
namespace fs = std::filesystem;

struct Failure {
  std::string where;  // file:line:col
  std::string message;
};

struct Tally {
  std::size_t files = 0;
  std::size_t unlexable = 0;
  std::size_t declarations = 0;
  std::vector<std::string> lex_failures;
  std::vector<Failure> failures;
};

struct Walker {
  const SourceMap& map;
  Tally& tally;

  std::string position(Span span) const {
    auto lc = map.line_col(map.range(span).lo);
    return map.name() + ":" + std::to_string(lc.line) + ":" + std::to_string(lc.col);
  }

  // At an item position: skip inner attributes (the head of a file or module), then look past
  // outer attributes and a visibility for `struct`, `enum` or `union NAME`.
  void try_item(const TokenTree* at, const TokenTree* end, Span end_span) {
    Cursor c(at, end, end_span);
    while (c.peek_punct("#") && c.peek_punct("!", 1) && c.peek(2) &&
           c.peek(2)->is_group(Delimiter::Bracket)) {
      c.advance(3);
    }
    Cursor item = c.fork();
    while (c.peek_punct("#") && c.peek(1) && c.peek(1)->is_group(Delimiter::Bracket)) {
      c.advance(2);
    }
    if (!parse_visibility(c).ok()) return;
    bool declaration = c.peek_ident("struct") || c.peek_ident("enum");
    if (c.peek_ident("union") && c.peek(1) && c.peek(1)->is_ident() && c.peek(2)) {
      const TokenTree& after = *c.peek(2);
      declaration = after.is_punct('<') || after.is_group(Delimiter::Brace) ||
                    after.is_ident("where");
    }
    if (!declaration) return;
    ++tally.declarations;
    auto parsed = parse_derive_input(item);
    // A body too deep to read counts as a failure too, though the head parsed.
    if (!parsed.ok() || parsed->body_too_deep) {
      const Message& m = parsed.ok() ? parsed->body_too_deep->messages()[0]
                                     : parsed.error().messages()[0];
      tally.failures.push_back({position(m.start), m.text});
    }
  }

  // Walks one level of tokens. Items start at the head of a brace group (or the file), after
  // `;` and after a brace group. Groups are walked too, since blocks inside expressions can
  // hold items; the bodies of macro definitions and invocations are not, as their tokens follow
  // the macro's own grammar (metavariables, `struct Flags: u32` and the like).
  void walk(const TokenStream& tokens, bool item_start, Span end_span) {
    const TokenTree* base = tokens.data();
    const TokenTree* end = base + tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TokenTree& t = tokens[i];
      if (item_start) try_item(base + i, end, end_span);
      item_start = false;
      if (t.is_punct(';')) {
        item_start = true;
      } else if (t.is_group()) {
        bool macro_body = i >= 1 && tokens[i - 1].is_punct('!') && i >= 2 &&
                          tokens[i - 2].is_ident();
        bool macro_rules_body = i >= 3 && tokens[i - 1].is_ident() &&
                                tokens[i - 2].is_punct('!') && tokens[i - 3].is_ident("macro_rules");
        if (!macro_body && !macro_rules_body) {
          walk(t.group->stream, t.is_group(Delimiter::Brace), t.group->close);
        }
        item_start = t.is_group(Delimiter::Brace);
      } else if (t.is_punct('#') && i + 1 < tokens.size() &&
                 tokens[i + 1].is_group(Delimiter::Bracket)) {
        // An attribute of an item tried above, or of a statement or expression: its brackets
        // are no item position.
        ++i;
      }
    }
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Corpus, EveryDeclarationParses) {
  fs::path root;
  const std::vector<fs::path> files = snag_test::corpus_files(root);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << root;

  Tally tally;
  for (const fs::path& path : files) {
    ++tally.files;
    SourceMap map(path.string(), read_file(path));
    auto tokens = lex(map);
    if (!tokens.ok()) {
      ++tally.unlexable;
      tally.lex_failures.push_back(path.string() + ": " + tokens.error().messages()[0].text);
      continue;
    }
    Walker{map, tally}.walk(*tokens, true, call_site);
  }

  std::printf("corpus %s: %zu files, %zu not lexed, %zu declarations, %zu failed to parse\n",
              root.string().c_str(), tally.files, tally.unlexable, tally.declarations,
              tally.failures.size());
  for (const std::string& f : tally.lex_failures) std::printf("  not lexed: %s\n", f.c_str());
  for (const Failure& f : tally.failures) {
    ADD_FAILURE() << f.where << ": " << f.message;
  }
}

}  // namespace
