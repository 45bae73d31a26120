// Small text helpers the lexer, the literal codec and the wire codec share: UTF-8 decoding and
// the way rustc quotes a character in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace snag {

// One decoded character; `len` is 0 past the end or on a malformed UTF-8 sequence.
struct Decoded {
  char32_t c = 0;
  std::size_t len = 0;
};

inline Decoded decode_utf8(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {};
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t n = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (s.size() - i < n) return {};
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, n};
}

// The character at `i`, or NUL past the end.
inline char char_at(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// A character as rustc quotes it in a message: printable ASCII as is, anything else escaped.
inline std::string quoted_char(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (char32_t v = c; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), digits[v & 0xF]);
  return "\\u{" + hex + "}";
}

}  // namespace snag
