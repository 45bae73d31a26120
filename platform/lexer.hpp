// Lexer: Rust source text to tokens, for the command-line tool, the templates and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diag.hpp"
#include "token.hpp"

namespace snag {

// The host of the command-line tool and of the tests: span handles index byte ranges of one
// source text. Handle 0 is the call site, whose range the user of the map may set.
class SourceMap {
 public:
  struct Range {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
  };
  struct LineCol {
    std::uint32_t line = 1;  // 1-based
    std::uint32_t col = 1;   // 1-based, counted in characters as rustc counts them
  };

  SourceMap(std::string name, std::string text);

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  Span add(std::uint32_t lo, std::uint32_t hi);
  Range range(Span span) const;
  void set_call_site(Range range) { ranges_[0] = range; }
  LineCol line_col(std::uint32_t offset) const;
  // The text of a 1-based line, without its line break.
  std::string_view line_text(std::uint32_t line) const;

 private:
  std::string name_;
  std::string text_;
  std::vector<Range> ranges_;
  std::vector<std::uint32_t> line_starts_;
};

// Lexes `map.text()`, registering a span per token. Comments are dropped; doc comments become
// `#[doc = "..."]` (or `#![doc = "..."]`) attributes, as rustc presents them to macros.
Result<TokenStream> lex(SourceMap& map);

// Lexes text whose tokens all get the call-site span (templates, tests).
Result<TokenStream> lex(std::string_view text);

// Renders an error like rustc: `error: MESSAGE`, `--> FILE:LINE:COL`, the line and carets.
std::string render_diagnostic(const SourceMap& map, const Message& message);

}  // namespace snag
