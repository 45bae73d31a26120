// The source map of the command-line tool and the tests, and the rendering of diagnostics as
// rustc prints them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diag.hpp"
#include "token.hpp"
#include "vec.hpp"

namespace snag {

// rustc reads a source file without its byte-order mark and with every CRLF turned into LF;
// its lines, columns and literal values are those of the normalised text, and so are ours.
bool needs_normalising(std::string_view text);
std::string normalise(std::string_view text);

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
  // line_col, line_text and render_diagnostic are in source_render.cpp, which the derive's
  // build leaves out: only the command-line tool and the tests render source positions.
  LineCol line_col(std::uint32_t offset) const;
  // The text of a 1-based line, without its line break.
  std::string_view line_text(std::uint32_t line) const;

 private:
  std::string name_;
  std::string text_;
  Vec<Range> ranges_;
  Vec<std::uint32_t> line_starts_;
};

// Renders a message like rustc: `error: MESSAGE`, `--> FILE:LINE:COL`, the line and carets.
std::string render_diagnostic(const SourceMap& map, const Message& message);

}  // namespace snag
