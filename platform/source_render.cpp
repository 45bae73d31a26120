// Lines and columns of a source map and the rendering of diagnostics as rustc prints them.
// Only the command-line tool and the tests use them: build.rs leaves this file out of the
// derive's units (`LEFT_OUT`), whose messages rustc renders itself.
#include "source_map.hpp"

#include <cstddef>
#include <string>

namespace snag {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::uint32_t at_most(std::uint32_t value, std::uint32_t limit) {
  return value < limit ? value : limit;
}

// Display width of source text as rustc draws it: a tab is four columns.
std::size_t display_width(std::string_view s) {
  std::size_t w = 0;
  for (const char c : s) {
    if (c == '\t') {
      w += 4;
    } else if (!is_continuation(c)) {
      ++w;
    }
  }
  return w;
}

std::string expand_tabs(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\t') {
      out += "    ";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

SourceMap::LineCol SourceMap::line_col(std::uint32_t offset) const {
  offset = at_most(offset, static_cast<std::uint32_t>(text_.size()));
  // The line is the number of line starts at or before the offset (the first start is 0).
  std::size_t lo = 0, hi = line_starts_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (line_starts_[mid] <= offset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const auto line = static_cast<std::uint32_t>(lo);
  const std::uint32_t start = line_starts_[line - 1];
  std::uint32_t col = 1;
  for (std::uint32_t i = start; i < offset; ++i) {
    if (!is_continuation(text_[i])) ++col;
  }
  return {line, col};
}

std::string_view SourceMap::line_text(std::uint32_t line) const {
  if (line == 0 || line > line_starts_.size()) return {};
  const std::string_view all(text_);
  const std::uint32_t start = line_starts_[line - 1];
  std::size_t end = all.find('\n', start);
  if (end == std::string_view::npos) end = all.size();
  return all.substr(start, end - start);
}

std::string render_diagnostic(const SourceMap& map, const Message& message) {
  const SourceMap::Range first = map.range(message.start);
  const std::uint32_t size = static_cast<std::uint32_t>(map.text().size());
  const std::uint32_t lo = at_most(first.lo, size);
  std::uint32_t hi = at_most(map.range(message.end).hi, size);
  if (hi < lo) hi = at_most(first.hi, size) > lo ? at_most(first.hi, size) : lo;
  const SourceMap::LineCol at_lo = map.line_col(lo);
  const std::string_view line = map.line_text(at_lo.line);
  const auto line_lo = static_cast<std::uint32_t>(line.data() - map.text().data());
  const std::uint32_t line_hi = line_lo + static_cast<std::uint32_t>(line.size());
  const std::string_view text(map.text());
  const std::size_t before = display_width(text.substr(line_lo, lo - line_lo));
  // A range running past its first line is underlined to the end of that line.
  const std::uint32_t caret_hi = at_most(hi, line_hi);
  const std::size_t width = caret_hi > lo ? display_width(text.substr(lo, caret_hi - lo)) : 0;
  const std::size_t carets = width > 0 ? width : 1;

  const std::string number = std::to_string(at_lo.line);
  const std::string pad(number.size(), ' ');
  std::string out = "error: " + message.text + "\n";
  out += pad + "--> " + map.name() + ":" + number + ":" + std::to_string(at_lo.col) + "\n";
  out += pad + " |\n";
  out += number + " |";
  if (!line.empty()) out += " " + expand_tabs(line);
  out += "\n";
  out += pad + " | " + std::string(before, ' ') + std::string(carets, '^') + "\n";
  return out;
}

}  // namespace snag
