// Literal codec: what a literal token's text means, and new literal texts from values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snag {

enum class LiteralKind : std::uint8_t {
  Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Char, Byte, Int, Float, Invalid
};

// The kind of a literal from its text as written (suffixes allowed).
LiteralKind literal_kind(std::string_view text);

// The value of a string literal (`"..."` with escapes resolved, or `r#"..."#`), without its suffix.
// Nothing when the text is no (raw) string literal or an escape is malformed.
std::optional<std::string> string_value(std::string_view text);

// The text of an ordinary string literal whose value is `value`, escaped as needed.
std::string string_literal(std::string_view value);

// An integer literal: its value (decimal, `0x`, `0o`, `0b`, `_` separators) and suffix.
struct IntLiteral {
  std::uint64_t value = 0;
  bool overflow = false;  // the value does not fit in 64 bits
  std::string suffix;     // `u8`, `usize`, ... or empty
};

// Nothing when the text is no integer literal.
std::optional<IntLiteral> int_literal(std::string_view text);

// The suffix of any literal (after the closing quote, or after the digits of a number).
std::string_view literal_suffix(std::string_view text);

}  // namespace snag
