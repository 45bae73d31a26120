// The literal codec: kinds, string values, new string literals, integer values with overflow,
// suffixes, and cutting a literal out of longer text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/literal.hpp"

namespace {

using namespace snag;

// literal_kind judges the whole text, so anything left after the literal makes it Invalid: `1..2`
// is Invalid here, although scan_literal cuts a sound `1` from its start. A suffix belongs to the
// literal and can decide the kind: `1f32` is a Float, but in `0x1f32` the `f` is a hex digit and
// the kind stays Int. A sign is no part of a literal.
TEST(Literal, Kind) {
  const struct {
    const char* text;
    LiteralKind kind;
  } rows[] = {
      {"\"a\"", LiteralKind::Str},          {"\"a\"suffix", LiteralKind::Str},
      {"r\"a\"", LiteralKind::RawStr},      {"r#\"a\"#", LiteralKind::RawStr},
      {"b\"a\"", LiteralKind::ByteStr},     {"br\"a\"", LiteralKind::RawByteStr},
      {"c\"a\"", LiteralKind::CStr},        {"cr#\"a\"#", LiteralKind::RawCStr},
      {"'a'", LiteralKind::Char},           {"'\\u{1F600}'", LiteralKind::Char},
      {"b'a'", LiteralKind::Byte},          {"1", LiteralKind::Int},
      {"1u8", LiteralKind::Int},            {"0x1F_u8", LiteralKind::Int},
      {"0x1f32", LiteralKind::Int},         {"1.0", LiteralKind::Float},
      {"1.", LiteralKind::Float},           {"1e5", LiteralKind::Float},
      {"1f32", LiteralKind::Float},         {"2.5E-3f64", LiteralKind::Float},
      // Not one sound literal.
      {"", LiteralKind::Invalid},           {"a", LiteralKind::Invalid},
      {"\"a", LiteralKind::Invalid},        {"\"a\" b", LiteralKind::Invalid},
      {"1..2", LiteralKind::Invalid},       {"1.foo", LiteralKind::Invalid},
      {"'ab'", LiteralKind::Invalid},       {"\"\\q\"", LiteralKind::Invalid},
      {"-1", LiteralKind::Invalid},         {"r#a", LiteralKind::Invalid},
      {"0x", LiteralKind::Invalid},         {"1e", LiteralKind::Invalid},
  };
  for (const auto& r : rows) EXPECT_EQ(literal_kind(r.text), r.kind) << r.text;
}

// An empty value and a missing one are different results. `""` decodes to an empty string, while a
// bad escape, a byte or C string, a character and a number all give nullopt. Raw strings are
// decoded without reading escapes, so `r"a\n"` yields a backslash and an `n`.
TEST(Literal, StringValue) {
  const struct {
    const char* text;
    std::optional<std::string> value;
  } rows[] = {
      {R"("abc")", "abc"},
      {R"("")", ""},
      {R"("a\"b\\c")", "a\"b\\c"},
      {R"("\n\r\t\0\'\"")", std::string("\n\r\t\0'\"", 6)},
      {R"("\x41\x7F")", "A\x7F"},
      {R"("\u{48}\u{e9}\u{1F600}\u{10_FFFF}")", "H\u00e9\U0001F600\U0010FFFF"},
      {"\"a\\\n   b\"", "ab"},          // a line continuation drops the break and the indent
      {"\"a\\\n\n \t b\"", "ab"},       // ... every line break and space after it
      {"\"two\nlines\"", "two\nlines"},  // a line break written in the literal stays
      {"\"é\"", "é"},
      {R"("x"suffix)", "x"},
      {R"(r"a\n")", "a\\n"},
      {R"(r#"a"b"#)", "a\"b"},
      {R"(r##"x"#y"##)", "x\"#y"},
      {R"("plain run {0}\t then \u{41} more")", "plain run {0}\t then A more"},  // runs and escapes
      // Malformed, or no (raw) string literal.
      {R"("\q")", std::nullopt},
      {R"("a long plain run and then \q")", std::nullopt},  // a fault after a run
      {R"("\x80")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {"\"a\rb\"", std::nullopt},
      {R"("a)", std::nullopt},
      {R"(b"a")", std::nullopt},
      {R"(c"a")", std::nullopt},
      {"'a'", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(string_value(r.text), r.value) << r.text;
}

TEST(Literal, StringLiteral) {
  const struct {
    // Held as std::string and not as a C string, because one row contains a zero byte and is built
    // with its length of 4; a plain pointer would end the value there.
    std::string value;
    const char* text;
  } rows[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\n\r\t\0", 4), R"("\n\r\t\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},  // a C1 control
      // Characters that reorder the text around them, written as escapes; U+200F, a mark that
      // rustc lets stand in a literal, stays as it is.
      {"a\u202Eb\u2066c\u2069", R"("a\u{202e}b\u{2066}c\u{2069}")"},
      {"\u202A\u202D\u2067\u200F", "\"\\u{202a}\\u{202d}\\u{2067}\u200F\""},
      {"it's {x}", R"("it's {x}")"},
      {"é \U0001F600", "\"é \U0001F600\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},  // not UTF-8: the replacement character
  };
  for (const auto& r : rows) {
    EXPECT_EQ(string_literal(r.value), r.text) << r.value;
    // The lone byte FF is written as the replacement character, which reads back as the three
    // bytes EF BF BD, so this row can't make the round trip that the others must.
    if (r.value != "\xFF") {
      EXPECT_EQ(string_value(string_literal(r.value)), r.value) << r.value;
    }
  }
}

TEST(Literal, IntLiteral) {
  const struct {
    const char* text;
    std::uint64_t value;
    // When this is set the value column is filler and isn't compared. The limit is 64 bits:
    // 18446744073709551615 still fits, and one more sets the flag.
    bool overflow;
    const char* suffix;
  } rows[] = {
      {"0", 0, false, ""},
      {"42", 42, false, ""},
      {"1_000_000", 1000000, false, ""},
      {"0x1F_u8", 31, false, "u8"},
      {"0x1f32", 0x1f32, false, ""},
      {"0o17", 15, false, ""},
      {"0b1010", 10, false, ""},
      {"1usize", 1, false, "usize"},
      {"1_u8", 1, false, "u8"},
      {"18446744073709551615", UINT64_MAX, false, ""},
      {"0xFFFF_FFFF_FFFF_FFFF", UINT64_MAX, false, ""},
      {"18446744073709551616", 0, true, ""},
      {"0x1_0000_0000_0000_0000u128", 0, true, "u128"},
  };
  for (const auto& r : rows) {
    const auto lit = int_literal(r.text);
    // Overflow is no failure: the result is still there, with its suffix, and just the flag tells
    // that the value can't be used. The assertion also guards the dereferences below.
    ASSERT_TRUE(lit.has_value()) << r.text;
    if (!r.overflow) {
      EXPECT_EQ(lit->value, r.value) << r.text;
    }
    EXPECT_EQ(lit->overflow, r.overflow) << r.text;
    EXPECT_EQ(lit->suffix, r.suffix) << r.text;
  }
  // Digits with a float suffix are refused as well as true floats, and so are a radix prefix
  // without digits, a digit outside its radix (`0b2`, `0o8`), a trailing space and a leading sign.
  for (const char* text : {"1.0", "1e5", "1f32", "1f64", "1.", "0x", "0b2", "0o8", "\"1\"", "a",
                           "1 ", "", "-1", "'1'"}) {
    EXPECT_FALSE(int_literal(text).has_value()) << text;
  }
}

// An empty suffix has two meanings: a literal without one, such as `1e5`, whose `e5` is the
// exponent, or a text that is no literal, such as `a` or an unclosed string. In `1_` the
// underscore counts as part of the digits.
TEST(Literal, Suffix) {
  const struct {
    const char* text;
    const char* suffix;
  } rows[] = {
      {"\"a\"suf", "suf"}, {"r#\"a\"#x", "x"},  {"'a'c", "c"},    {"b'a'u8", "u8"},
      {"1u8", "u8"},       {"1.0f64", "f64"},   {"1e5", ""},      {"0x1F_u8", "u8"},
      {"1f32", "f32"},     {"\"a\"", ""},        {"1_", ""},       {"0b1_i64", "i64"},
      {"a", ""},           {"\"a", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(literal_suffix(r.text), r.suffix) << r.text;
}

// Cutting the literal at the start of a longer text, as the lexer does.
TEST(Literal, ScanCutsOneLiteral) {
  const struct {
    const char* text;
    // Counted in bytes from the start of the text. Zero says that no literal starts there, and the
    // kind is then left unchecked.
    std::size_t length;
    LiteralKind kind;
  } rows[] = {
      {"\"a\" b", 3, LiteralKind::Str},       {"1..2", 1, LiteralKind::Int},
      {"1.foo", 1, LiteralKind::Int},         {"1.5.x", 3, LiteralKind::Float},
      {"1.)", 2, LiteralKind::Float},         {"'a' '", 3, LiteralKind::Char},
      {"r#\"x\"# y", 6, LiteralKind::RawStr}, {"b'x'+", 4, LiteralKind::Byte},
      {"\"a\\\"b\" c", 6, LiteralKind::Str},  {"0xffu8+1", 6, LiteralKind::Int},
      {"a", 0, LiteralKind::Invalid},         {"-1", 0, LiteralKind::Invalid},
  };
  for (const auto& r : rows) {
    const LiteralScan scan = scan_literal(r.text);
    EXPECT_EQ(scan.length, r.length) << r.text;
    if (r.length != 0) {
      EXPECT_EQ(scan.kind, r.kind) << r.text;
    }
    // Finding no literal is not a fault either: `a` and `-1` give length 0 and no error.
    EXPECT_FALSE(scan.error.has_value()) << r.text;
  }
  // A fault names the bytes at fault.
  const LiteralScan bad = scan_literal(R"("a\qb" x)");
  ASSERT_TRUE(bad.error.has_value());
  // The scan goes on past the bad escape to the closing quote, so the length covers all six bytes
  // of the literal and a caller could resume behind it.
  EXPECT_EQ(bad.length, 6u);
  EXPECT_EQ(bad.error->message, "unknown character escape: `q`");
  // The range is half open and leaves out the backslash: the quote, `a` and the backslash are
  // bytes 0 to 2, so `q` is 3 up to 4.
  EXPECT_EQ(bad.error->lo, 3u);
  EXPECT_EQ(bad.error->hi, 4u);
  const LiteralScan open = scan_literal("\"abc");
  ASSERT_TRUE(open.error.has_value());
  EXPECT_EQ(open.error->message, "unterminated double quote string");
  // Without a closing quote the fault reaches the end of the text, here 4 bytes.
  EXPECT_EQ(open.error->hi, 4u);
}

}  // namespace
