#include "literal.hpp"

#include "utf8.hpp"

namespace snag {

namespace {

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

struct CharRange {
  char32_t lo;
  char32_t hi;
};

// Non-ASCII characters that cannot be part of an identifier: controls, white space, punctuation,
// symbols, arrows, box drawing, emoji, private use. A pragmatic cut of what is not XID: letters of
// every script and combining marks stay identifier characters.
constexpr CharRange kNotIdent[] = {
    {0x80, 0xA9},     {0xAB, 0xB4},     {0xB6, 0xB7},     {0xB8, 0xB9},     {0xBB, 0xBF},
    {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2190, 0x245F},
    {0x2500, 0x2BFF}, {0x2E00, 0x2E7F}, {0x3000, 0x3004}, {0x3008, 0x3020}, {0x3030, 0x3030},
    {0xE000, 0xF8FF}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE6F}, {0xFEFF, 0xFEFF}, {0xFF01, 0xFF0F},
    {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FAFF}, {0xE0000, 0xE007F},
    {0xF0000, 0x10FFFF},
};

bool non_ascii_ident(char32_t c) {
  for (const CharRange& r : kNotIdent) {
    if (c < r.lo) return true;  // the table is sorted
    if (c <= r.hi) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

enum class Mode : std::uint8_t { Str, ByteStr, CStr, Char, Byte };

bool single_quoted(Mode m) { return m == Mode::Char || m == Mode::Byte; }
bool bytes_only(Mode m) { return m == Mode::ByteStr || m == Mode::Byte; }

// Everything known about the literal at the start of a text.
struct Anatomy {
  LiteralScan scan;
  Mode mode = Mode::Str;
  bool raw = false;
  bool number = false;
  bool quoted = false;  // a string, character or byte kind, whose escapes `cook` resolves
  std::size_t body_lo = 0;  // between the quotes, or the digits after a base prefix
  std::size_t body_hi = 0;
  std::size_t suffix = std::string_view::npos;  // where the suffix starts, once known
  int base = 10;
};

LiteralError fault(std::string message, std::size_t lo, std::size_t hi) {
  return LiteralError{std::move(message), static_cast<std::uint32_t>(lo),
                      static_cast<std::uint32_t>(hi)};
}

// An identifier-like suffix at `i`; returns where it ends.
std::size_t eat_suffix(std::string_view t, std::size_t i) {
  Decoded d = decode_utf8(t, i);
  if (d.len == 0 || !is_ident_start(d.c)) return i;
  while (d.len != 0 && is_ident_continue(d.c)) {
    i += d.len;
    d = decode_utf8(t, i);
  }
  return i;
}

// Printable ASCII that needs no escape in a literal's body (the quotes aside).
bool plain_ascii(char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// Resolves the escapes of the body of a quoted literal, appending its value to `out` when given.
// Returns the first fault, as rustc would report it.
std::optional<LiteralError> cook(std::string_view t, const Anatomy& a, std::string* out) {
  const Mode mode = a.mode;
  const std::size_t e = a.body_hi;
  std::size_t i = a.body_lo;
  int count = 0;
  const char* const constant = mode == Mode::Byte ? "byte constant" : "character constant";
  while (i < e) {
    if (single_quoted(mode) && count == 1) {
      return fault("character literal may only contain one codepoint", 0, a.scan.length);
    }
    // A run of printable ASCII other than the backslash stands for itself in every quoted kind
    // but the character ones, whose count of codepoints matters; it is copied at once.
    if (!single_quoted(mode)) {
      std::size_t run = i;
      while (run < e && plain_ascii(t[run])) ++run;
      if (run != i) {
        if (out) out->append(t.substr(i, run - i));
        i = run;
        continue;
      }
    }
    const std::size_t start = i;
    const Decoded d = decode_utf8(t, i);
    if (d.len == 0) return fault("invalid UTF-8 in literal", i, i + 1);
    i += d.len;
    ++count;
    char32_t c = d.c;
    if (c == '\\' && !a.raw) {
      const Decoded n = decode_utf8(t, i);
      if (n.len == 0 || i >= e) return fault("invalid trailing slash in literal", start, i);
      i += n.len;
      switch (n.c) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case '\\': c = '\\'; break;
        case '\'': c = '\''; break;
        case '"': c = '"'; break;
        case '0':
          if (mode == Mode::CStr) {
            return fault("null characters in C string literals are not supported", start, i);
          }
          c = 0;
          break;
        case '\n':
          if (single_quoted(mode)) return fault("unknown character escape: `\\n`", i - 1, i);
          // A line continuation: the line break and the white space after it are no part of
          // the value.
          while (i < e && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
          --count;
          continue;
        case 'x': {
          int value = 0;
          for (int k = 0; k < 2; ++k) {
            if (i >= e) return fault("numeric character escape is too short", start, i);
            if (!is_hex(t[i])) {
              const Decoded bad = decode_utf8(t, i);
              return fault("invalid character in numeric character escape: `" +
                               quoted_char(bad.len ? bad.c : t[i]) + "`",
                           i, i + (bad.len ? bad.len : 1));
            }
            value = value * 16 + hex_value(t[i]);
            ++i;
          }
          if ((mode == Mode::Str || mode == Mode::Char) && value > 0x7F) {
            return fault("out of range hex escape", start, i);
          }
          if (mode == Mode::CStr && value == 0) {
            return fault("null characters in C string literals are not supported", start, i);
          }
          if (out) out->push_back(static_cast<char>(value));
          continue;
        }
        case 'u': {
          if (i >= e || t[i] != '{') return fault("incorrect unicode escape sequence", start, i);
          ++i;
          if (i >= e) return fault("unterminated unicode escape", start, i);
          if (t[i] == '_') return fault("invalid start of unicode escape: `_`", i, i + 1);
          if (t[i] == '}') return fault("empty unicode escape", start, i + 1);
          std::uint32_t value = 0;
          int digits = 0;
          for (;;) {
            if (i >= e) return fault("unterminated unicode escape", start, i);
            const char h = t[i];
            if (h == '}') {
              ++i;
              break;
            }
            if (h == '_') {
              ++i;
              continue;
            }
            if (!is_hex(h)) {
              const Decoded bad = decode_utf8(t, i);
              return fault("invalid character in unicode escape: `" +
                               quoted_char(bad.len ? bad.c : static_cast<unsigned char>(h)) + "`",
                           i, i + (bad.len ? bad.len : 1));
            }
            if (++digits <= 6) value = value * 16 + static_cast<std::uint32_t>(hex_value(h));
            ++i;
          }
          if (digits > 6) return fault("overlong unicode escape", start, i);
          if (bytes_only(mode)) return fault("unicode escape in byte string", start, i);
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return fault("invalid unicode character escape", start, i);
          }
          if (mode == Mode::CStr && value == 0) {
            return fault("null characters in C string literals are not supported", start, i);
          }
          c = value;
          break;
        }
        default: {
          const char* what = bytes_only(mode) ? "unknown byte escape: `" : "unknown character escape: `";
          return fault(what + quoted_char(n.c) + "`", i - n.len, i);
        }
      }
    } else if (single_quoted(mode) && (c == '\n' || c == '\t' || c == '\'' || c == '\r')) {
      return fault(std::string(constant) + " must be escaped: `" + quoted_char(c) + "`", start, i);
    } else if (c == '\r') {
      return fault(a.raw ? "bare CR not allowed in raw string"
                         : "bare CR not allowed in string, use `\\r` instead",
                   start, i);
    } else if (bytes_only(mode) && c >= 0x80) {
      const char* what = mode == Mode::Byte ? "non-ASCII character in byte literal"
                         : a.raw            ? "non-ASCII character in raw byte string literal"
                                            : "non-ASCII character in byte string literal";
      return fault(what, start, i);
    } else if (mode == Mode::CStr && c == 0) {
      return fault("null characters in C string literals are not supported", start, i);
    }
    if (out) encode(c, *out);
  }
  if (single_quoted(mode) && count == 0) return fault("empty character literal", e, e);
  return std::nullopt;
}

// `"..."` and friends; `q` is the index of the opening quote.
Anatomy scan_double_quoted(std::string_view t, std::size_t q, Mode mode, LiteralKind kind) {
  Anatomy a;
  a.mode = mode;
  a.scan.kind = kind;
  a.body_lo = q + 1;
  std::size_t i = q + 1;
  for (;;) {
    if (i >= t.size()) {
      const char* what = mode == Mode::ByteStr ? "unterminated double quote byte string"
                         : mode == Mode::CStr  ? "unterminated C string"
                                               : "unterminated double quote string";
      a.scan.length = t.size();
      a.scan.error = fault(what, q, t.size());
      return a;
    }
    const char c = t[i];
    if (c == '"') break;
    i += (c == '\\' && (char_at(t, i + 1) == '\\' || char_at(t, i + 1) == '"')) ? 2 : 1;
  }
  a.body_hi = i;
  a.suffix = i + 1;
  a.scan.length = eat_suffix(t, a.suffix);
  return a;
}

// `'...'` and `b'...'`, delimited the way rustc finds their end: a one-character body, or up to
// the next quote, stopping early at a comment start or a line break.
Anatomy scan_single_quoted(std::string_view t, std::size_t q, Mode mode, LiteralKind kind) {
  Anatomy a;
  a.mode = mode;
  a.scan.kind = kind;
  a.body_lo = q + 1;
  const Decoded first = decode_utf8(t, q + 1);
  std::size_t i = q + 1;
  bool terminated = false;
  if (first.len != 0 && first.c != '\\' && char_at(t, q + 1 + first.len) == '\'') {
    i = q + 1 + first.len;
    terminated = true;
  } else {
    while (i < t.size()) {
      const char c = t[i];
      if (c == '\'') {
        terminated = true;
        break;
      }
      if (c == '/') break;
      if (c == '\n' && char_at(t, i + 1) != '\'') break;
      if (c == '\\') {
        ++i;
        const Decoded d = decode_utf8(t, i);
        i += d.len ? d.len : 1;
        continue;
      }
      const Decoded d = decode_utf8(t, i);
      i += d.len ? d.len : 1;
    }
  }
  if (!terminated) {
    if (i > t.size()) i = t.size();
    a.scan.length = i;
    a.scan.error = fault(mode == Mode::Byte ? "unterminated byte constant"
                                            : "unterminated character literal",
                         q, i);
    return a;
  }
  a.body_hi = i;
  a.suffix = i + 1;
  a.scan.length = eat_suffix(t, a.suffix);
  return a;
}

// `r#"..."#` and friends; `h` is the index after the `r`.
Anatomy scan_raw(std::string_view t, std::size_t h, Mode mode, LiteralKind kind) {
  Anatomy a;
  a.mode = mode;
  a.raw = true;
  a.scan.kind = kind;
  std::size_t i = h;
  while (i < t.size() && t[i] == '#') ++i;
  const std::size_t hashes = i - h;
  if (i >= t.size()) {
    a.scan.length = t.size();
    a.scan.error = fault("unterminated raw string", 0, t.size());
    return a;
  }
  if (t[i] != '"') {
    const Decoded bad = decode_utf8(t, i);
    a.scan.length = i + (bad.len ? bad.len : 1);
    a.scan.error = fault(
        "found invalid character; only `#` is allowed in raw string delimitation: " +
            quoted_char(bad.len ? bad.c : static_cast<unsigned char>(t[i])),
        0, a.scan.length);
    return a;
  }
  if (hashes > 255) {
    a.scan.length = i + 1;
    a.scan.error = fault("too many `#` symbols: raw strings may be delimited by up to 255 `#` "
                         "symbols, but found " + std::to_string(hashes),
                         0, i);
    return a;
  }
  a.body_lo = i + 1;
  for (std::size_t j = a.body_lo; j < t.size(); ++j) {
    if (t[j] != '"') continue;
    std::size_t k = 0;
    while (k < hashes && char_at(t, j + 1 + k) == '#') ++k;
    if (k == hashes) {
      a.body_hi = j;
      a.suffix = j + 1 + hashes;
      a.scan.length = eat_suffix(t, a.suffix);
      return a;
    }
  }
  a.scan.length = t.size();
  a.scan.error = fault("unterminated raw string", 0, t.size());
  return a;
}

// Decimal digits and `_`; whether a digit was among them.
bool eat_decimal(std::string_view t, std::size_t& i) {
  bool any = false;
  for (; i < t.size() && (is_digit(t[i]) || t[i] == '_'); ++i) any = any || t[i] != '_';
  return any;
}

bool eat_hex(std::string_view t, std::size_t& i) {
  bool any = false;
  for (; i < t.size() && (is_hex(t[i]) || t[i] == '_'); ++i) any = any || t[i] != '_';
  return any;
}

bool float_width_suffix(std::string_view s) {
  return s == "f16" || s == "f32" || s == "f64" || s == "f128";
}

// A number, cut as rustc cuts it: `1.` and `1.5e3` are floats, `1..2` and `1.foo` start with
// the integer `1`, binary and octal digits are checked after the cut.
Anatomy scan_number(std::string_view t) {
  Anatomy a;
  a.number = true;
  std::size_t i = 1;
  bool empty_int = false;
  bool may_be_float = true;
  if (t[0] == '0') {
    switch (char_at(t, 1)) {
      case 'b':
      case 'o':
        a.base = char_at(t, 1) == 'b' ? 2 : 8;
        i = 2;
        empty_int = !eat_decimal(t, i);
        break;
      case 'x':
        a.base = 16;
        i = 2;
        empty_int = !eat_hex(t, i);
        break;
      case '.':
      case 'e':
      case 'E':
        break;
      default:
        if (is_digit(char_at(t, 1)) || char_at(t, 1) == '_') {
          eat_decimal(t, i);
        } else {
          may_be_float = false;
        }
        break;
    }
  } else {
    eat_decimal(t, i);
  }
  a.body_lo = a.base == 10 ? 0 : 2;
  a.body_hi = i;
  bool is_float = false;
  bool empty_exponent = false;
  if (!empty_int && may_be_float) {
    const Decoded after_dot = decode_utf8(t, i + 1);
    if (char_at(t, i) == '.' && char_at(t, i + 1) != '.' && !(after_dot.len && is_ident_start(after_dot.c))) {
      is_float = true;
      ++i;
      if (is_digit(char_at(t, i))) {
        eat_decimal(t, i);
        if (char_at(t, i) == 'e' || char_at(t, i) == 'E') {
          ++i;
          if (char_at(t, i) == '+' || char_at(t, i) == '-') ++i;
          empty_exponent = !eat_decimal(t, i);
        }
      }
    } else if (char_at(t, i) == 'e' || char_at(t, i) == 'E') {
      is_float = true;
      ++i;
      if (char_at(t, i) == '+' || char_at(t, i) == '-') ++i;
      empty_exponent = !eat_decimal(t, i);
    }
  }
  a.suffix = i;
  a.scan.length = eat_suffix(t, i);
  const std::string_view suffix = t.substr(a.suffix, a.scan.length - a.suffix);
  // rustc reads `1f32` as a float; a float suffix on another base is for the parser to refuse.
  if (!is_float && a.base == 10 && float_width_suffix(suffix)) is_float = true;
  a.scan.kind = is_float ? LiteralKind::Float : LiteralKind::Int;
  const std::size_t n = a.scan.length;
  if (empty_int) {
    a.scan.error = fault("no valid digits found for number", 0, n);
  } else if (empty_exponent) {
    a.scan.error = fault("expected at least one digit in exponent", 0, n);
  } else if (is_float && a.base != 10) {
    const char* what = a.base == 16  ? "hexadecimal float literal is not supported"
                       : a.base == 8 ? "octal float literal is not supported"
                                     : "binary float literal is not supported";
    a.scan.error = fault(what, 0, n);
  } else if (a.base == 2 || a.base == 8) {
    for (std::size_t k = a.body_lo; k < a.body_hi; ++k) {
      if (t[k] != '_' && t[k] - '0' >= a.base) {
        a.scan.error = fault("invalid digit for a base " + std::to_string(a.base) + " literal", k,
                             k + 1);
        break;
      }
    }
  }
  return a;
}

// The literal's shape from its first characters, its escapes not yet resolved.
Anatomy shape(std::string_view t) {
  if (t.empty()) return {};
  if (is_digit(t[0])) return scan_number(t);
  Anatomy a;
  switch (const LiteralKind kind = quoted_literal_kind(t, 0)) {
    case LiteralKind::Str: a = scan_double_quoted(t, 0, Mode::Str, kind); break;
    case LiteralKind::Char: a = scan_single_quoted(t, 0, Mode::Char, kind); break;
    case LiteralKind::RawStr: a = scan_raw(t, 1, Mode::Str, kind); break;
    case LiteralKind::ByteStr: a = scan_double_quoted(t, 1, Mode::ByteStr, kind); break;
    case LiteralKind::Byte: a = scan_single_quoted(t, 1, Mode::Byte, kind); break;
    case LiteralKind::RawByteStr: a = scan_raw(t, 2, Mode::ByteStr, kind); break;
    case LiteralKind::CStr: a = scan_double_quoted(t, 1, Mode::CStr, kind); break;
    case LiteralKind::RawCStr: a = scan_raw(t, 2, Mode::CStr, kind); break;
    case LiteralKind::Int:
    case LiteralKind::Float:
    case LiteralKind::Invalid: return {};
  }
  a.quoted = true;
  return a;
}

Anatomy anatomy(std::string_view t) {
  Anatomy a = shape(t);
  if (a.quoted && !a.scan.error) a.scan.error = cook(t, a, nullptr);
  return a;
}

// The anatomy of a text that is exactly one sound literal.
std::optional<Anatomy> whole(std::string_view text) {
  Anatomy a = anatomy(text);
  if (a.scan.length == 0 || a.scan.length != text.size() || a.scan.error) return std::nullopt;
  return a;
}

}  // namespace

bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  // Combining diacritical marks continue an identifier but cannot start one.
  if (c >= 0x300 && c <= 0x36F) return false;
  return non_ascii_ident(c);
}

bool is_ident_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
  }
  // The middle dot, zero-width joiners and connector punctuation continue an identifier; they sit
  // inside the ranges above, since none can start one.
  if (c == 0xB7 || c == 0x200C || c == 0x200D || c == 0x203F || c == 0x2040 || c == 0x2054 ||
      c == 0xFE33 || c == 0xFE34 || c == 0xFE4D || c == 0xFE4E || c == 0xFE4F || c == 0xFF3F) {
    return true;
  }
  return non_ascii_ident(c);
}

LiteralKind quoted_literal_kind(std::string_view t, std::size_t i) {
  const char c1 = char_at(t, i + 1);
  const char c2 = char_at(t, i + 2);
  const bool raw_after_r = c1 == '"' || c1 == '#';
  const bool raw_after_xr = c1 == 'r' && (c2 == '"' || c2 == '#');
  switch (char_at(t, i)) {
    case '"': return LiteralKind::Str;
    case '\'': return LiteralKind::Char;
    case 'r': return raw_after_r ? LiteralKind::RawStr : LiteralKind::Invalid;
    case 'b':
      if (c1 == '"') return LiteralKind::ByteStr;
      if (c1 == '\'') return LiteralKind::Byte;
      return raw_after_xr ? LiteralKind::RawByteStr : LiteralKind::Invalid;
    case 'c':
      if (c1 == '"') return LiteralKind::CStr;
      return raw_after_xr ? LiteralKind::RawCStr : LiteralKind::Invalid;
    default: return LiteralKind::Invalid;
  }
}

LiteralScan scan_literal(std::string_view text) { return anatomy(text).scan; }

LiteralKind literal_kind(std::string_view text) {
  const auto a = whole(text);
  return a ? a->scan.kind : LiteralKind::Invalid;
}

std::optional<std::string> string_value(std::string_view text) {
  // Resolving the escapes once both checks them and gives the value.
  const Anatomy a = shape(text);
  if (a.scan.length == 0 || a.scan.length != text.size() || a.scan.error ||
      (a.scan.kind != LiteralKind::Str && a.scan.kind != LiteralKind::RawStr)) {
    return std::nullopt;
  }
  std::string value;
  value.reserve(a.body_hi - a.body_lo);
  if (cook(text, a, &value)) return std::nullopt;
  return value;
}

namespace {

// The embeddings, overrides and isolates that reorder the text around them. rustc refuses them
// written as they are in a literal (`text_direction_codepoint_in_literal`), and a literal we build
// is checked again where it has no source line, so they are written as escapes: the user's own
// literal is then the only one reported.
bool changes_text_direction(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string string_literal(std::string_view value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < value.size()) {
    const Decoded d = decode_utf8(value, i);
    if (d.len == 0) {
      // Not UTF-8: no string literal can hold the byte, so it becomes U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const char32_t c = d.c;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || changes_text_direction(c)) {
          out += "\\u{";
          int shift = 20;
          while (shift > 0 && (c >> shift) == 0) shift -= 4;
          for (; shift >= 0; shift -= 4) out.push_back(digits[(c >> shift) & 0xF]);
          out.push_back('}');
        } else {
          out.append(value.substr(i, d.len));
        }
        break;
    }
    i += d.len;
  }
  out.push_back('"');
  return out;
}

std::optional<IntLiteral> int_literal(std::string_view text) {
  const auto a = whole(text);
  if (!a || a->scan.kind != LiteralKind::Int) return std::nullopt;
  IntLiteral lit;
  const auto base = static_cast<std::uint64_t>(a->base);
  for (std::size_t k = a->body_lo; k < a->body_hi; ++k) {
    const char c = text[k];
    if (c == '_') continue;
    const auto digit = static_cast<std::uint64_t>(hex_value(c));
    if (lit.value > (UINT64_MAX - digit) / base) lit.overflow = true;
    lit.value = lit.value * base + digit;
  }
  lit.suffix = std::string(text.substr(a->suffix));
  return lit;
}

std::string_view literal_suffix(std::string_view text) {
  const Anatomy a = anatomy(text);
  if (a.scan.length == 0 || a.scan.length != text.size() || a.suffix > text.size()) return {};
  return text.substr(a.suffix);
}

}  // namespace snag
