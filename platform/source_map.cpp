#include "source_map.hpp"

#include <cstddef>
#include <utility>

namespace snag {

bool needs_normalising(std::string_view text) {
  return text.find('\r') != std::string_view::npos || text.substr(0, 3) == "\xEF\xBB\xBF";
}

std::string normalise(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

SourceMap::SourceMap(std::string name, std::string text)
    : name_(std::move(name)), text_(needs_normalising(text) ? normalise(text) : std::move(text)) {
  // The lexer adds a span or so per token, and source has a token every few bytes.
  ranges_.reserve(text_.size() / 4 + 8);
  ranges_.push_back({});
  line_starts_.push_back(0);
  // A line break at the very end starts no line: rustc puts the end of the file on the last one.
  const std::string_view all(text_);
  for (std::size_t nl = all.find('\n'); nl != std::string_view::npos && nl + 1 < all.size();
       nl = all.find('\n', nl + 1)) {
    line_starts_.push_back(static_cast<std::uint32_t>(nl + 1));
  }
}

Span SourceMap::add(std::uint32_t lo, std::uint32_t hi) {
  ranges_.push_back({lo, hi});
  return static_cast<Span>(ranges_.size() - 1);
}

SourceMap::Range SourceMap::range(Span span) const {
  return span < ranges_.size() ? ranges_[span] : Range{};
}

}  // namespace snag
