// Literal codec: what a literal token's text means, and new literal texts from values.
#pragma once

#include <cstddef>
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

// The kind of quoted literal whose prefix and opening quote (or first `#` of a raw one) start at
// `i` of `text`, told from those first characters alone: `"`, `'`, `r"`, `r#`, `b"`, `b'`,
// `br"`, `br#`, `c"`, `cr"`, `cr#`; Invalid when none does. The one table of literal prefixes:
// the lexer tells a literal's start by it and the codec its kind. (`r#name` reads as a raw
// string's start here; the lexer tells raw identifiers apart first.)
LiteralKind quoted_literal_kind(std::string_view text, std::size_t i);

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

// What is wrong with a literal, and where: a byte range of the literal's text.
struct LiteralError {
  std::string message;
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
};

// The literal at the start of `text`, as the lexer cuts it out of source text: its kind, its
// length in bytes (suffix included) and its first fault (an unknown escape, a missing closing
// quote, a digit the base does not allow...). A length of 0 means no literal starts there.
// A quote starts a character literal here; telling one from a lifetime is the lexer's business.
struct LiteralScan {
  LiteralKind kind = LiteralKind::Invalid;
  std::size_t length = 0;
  std::optional<LiteralError> error;
};
LiteralScan scan_literal(std::string_view text);

// Characters of identifiers, and so of literal suffixes: ASCII letters, digits and `_`, and
// non-ASCII characters other than white space, punctuation and symbols.
bool is_ident_start(char32_t c);
bool is_ident_continue(char32_t c);

}  // namespace snag
