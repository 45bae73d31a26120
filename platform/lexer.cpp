#include "lexer.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "literal.hpp"
#include "parse.hpp"
#include "utf8.hpp"
#include "vec.hpp"

namespace snag {

namespace {

// The white space of the language (Unicode Pattern_White_Space).
constexpr bool is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
         c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

// Characters that lex as punctuation; a run of them without space between is joined.
bool is_op_char(char c) { return c != '\'' && is_punct_char(c); }

// The ASCII white space by table, for the lexer's main loop: multi-byte characters are not in
// it, so they take the general path through decoding.
struct SpaceTable {
  bool space[256] = {};
  constexpr SpaceTable() {
    for (char32_t c = 0; c < 0x80; ++c) space[c] = is_whitespace(c);
  }
};
constexpr SpaceTable space_table;

bool ascii_space(char c) { return space_table.space[static_cast<unsigned char>(c)]; }

// The offset of the first byte of `t` that is not valid UTF-8, or npos. Runs of ASCII, most of
// any source, are passed over eight bytes at a time.
std::size_t invalid_utf8_at(std::string_view t) {
  std::size_t k = 0;
  while (k < t.size()) {
    if (t.size() - k >= 8) {
      std::uint64_t word;
      std::memcpy(&word, t.data() + k, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        k += 8;
        continue;
      }
    }
    const Decoded d = decode_utf8(t, k);
    if (d.len == 0) return k;
    k += d.len;
  }
  return std::string_view::npos;
}

// `r#` and the start of an identifier: a raw identifier (or, after `'`, a raw lifetime), never
// the start of a raw string.
bool raw_ident_at(std::string_view t, std::size_t i) {
  return char_at(t, i) == 'r' && char_at(t, i + 1) == '#' &&
         is_ident_start(decode_utf8(t, i + 2).c);
}

// Whether a literal starts at `i`, told from its first characters as rustc's lexer tells it: a
// digit, or the prefix and quote of a quoted literal (the codec's table), except `r#` where a
// raw identifier starts. (A `'` is told apart from a lifetime later, by what follows its name.)
bool starts_literal(std::string_view t, std::size_t i) {
  if (t[i] >= '0' && t[i] <= '9') return true;
  switch (quoted_literal_kind(t, i)) {
    case LiteralKind::Invalid:
    case LiteralKind::Char: return false;
    case LiteralKind::RawStr: return !raw_ident_at(t, i);
    default: return true;
  }
}

enum class Comment : std::uint8_t { None, Line, Block, OuterDoc, InnerDoc };

// What kind of comment starts at `i`, if any: `///` and `/**` are outer doc comments, `//!` and
// `/*!` inner ones, but `////`, `/***` and `/**/` are ordinary comments, as in rustc.
Comment comment_at(std::string_view t, std::size_t i, bool* block) {
  if (char_at(t, i) != '/') return Comment::None;
  const char c1 = char_at(t, i + 1);
  const char c2 = char_at(t, i + 2);
  const char c3 = char_at(t, i + 3);
  if (c1 == '/') {
    *block = false;
    if (c2 == '!') return Comment::InnerDoc;
    if (c2 == '/' && c3 != '/') return Comment::OuterDoc;
    return Comment::Line;
  }
  if (c1 == '*') {
    *block = true;
    if (c2 == '!') return Comment::InnerDoc;
    if (c2 == '*' && c3 != '*' && c3 != '/') return Comment::OuterDoc;
    return Comment::Block;
  }
  return Comment::None;
}

// The end of the block comment opening at `i` (after its `*/`), or npos when it never closes.
std::size_t block_comment_end(std::string_view t, std::size_t i) {
  std::size_t depth = 1;
  std::size_t j = i + 2;
  while (j < t.size()) {
    if (t[j] == '/' && char_at(t, j + 1) == '*') {
      ++depth;
      j += 2;
    } else if (t[j] == '*' && char_at(t, j + 1) == '/') {
      j += 2;
      if (--depth == 0) return j;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// A first line `#!...` is a shebang unless what follows `#!` (past white space and ordinary
// comments) is `[`, which makes it an inner attribute. Returns where lexing starts.
std::size_t skip_shebang(std::string_view t) {
  if (t.substr(0, 2) != "#!") return 0;
  std::size_t j = 2;
  while (j < t.size()) {
    const Decoded d = decode_utf8(t, j);
    if (d.len != 0 && is_whitespace(d.c)) {
      j += d.len;
      continue;
    }
    bool block = false;
    const Comment kind = comment_at(t, j, &block);
    if (kind == Comment::Line) {
      const std::size_t nl = t.find('\n', j);
      j = nl == std::string_view::npos ? t.size() : nl;
    } else if (kind == Comment::Block) {
      j = block_comment_end(t, j);
      if (j == std::string_view::npos) j = t.size();
    } else {
      break;
    }
  }
  if (char_at(t, j) == '[') return 0;
  const std::size_t nl = t.find('\n');
  return nl == std::string_view::npos ? t.size() : nl;
}

// The lexer proper. Groups are built with an explicit stack, so nesting costs no recursion; the
// depth is bounded all the same, since everything downstream walks the trees recursively.
//
// The tokens of every open group wait in one buffer, innermost last; a closing delimiter moves
// its group's tokens into a stream of their own, sized exactly. So a group costs one allocation
// for its stream however many tokens it holds.
class Lexer {
 public:
  Lexer(std::string_view text, SourceMap* map) : t_(text), map_(map) {}

  Result<TokenStream> run();

 private:
  struct Frame {
    Delimiter delimiter = Delimiter::None;
    std::size_t open_lo = 0;
    Span open = call_site;
    std::size_t first = 0;  // where the group's tokens start in `pending_`
  };

  Span span(std::size_t lo, std::size_t hi) {
    return map_ ? map_->add(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi))
                : call_site;
  }
  Error error(std::string message, std::size_t lo, std::size_t hi) {
    return Error(std::move(message), span(lo, hi));
  }
  TokenStream& out() { return pending_; }

  std::optional<Error> token(char c, Decoded d);
  std::optional<Error> comment(Comment kind, bool block);
  std::optional<Error> literal();
  std::optional<Error> quote();
  std::optional<Error> ident(bool raw);
  std::optional<Error> open(Delimiter d);
  std::optional<Error> close(Delimiter d, char ch);
  std::size_t ident_end(std::size_t j) const;

  std::string_view t_;
  SourceMap* map_;
  std::size_t i_ = 0;
  Vec<Frame> stack_;
  TokenStream pending_;
};

std::size_t Lexer::ident_end(std::size_t j) const {
  for (;;) {
    const Decoded d = decode_utf8(t_, j);
    if (d.len == 0 || !is_ident_continue(d.c)) return j;
    j += d.len;
  }
}

// Comments vanish; a doc comment becomes the attribute rustc hands to macros in its place:
// `#[doc = "text"]`, or `#![doc = "text"]` for an inner one, all tokens with the comment's span.
std::optional<Error> Lexer::comment(Comment kind, bool block) {
  const std::size_t lo = i_;
  std::size_t end;
  std::size_t body_lo = lo + 3;
  std::size_t body_hi;
  if (block) {
    end = block_comment_end(t_, lo);
    if (end == std::string_view::npos) {
      const bool doc = kind == Comment::OuterDoc || kind == Comment::InnerDoc;
      return error(doc ? "unterminated block doc-comment" : "unterminated block comment", lo,
                   lo + 2);
    }
    body_hi = end - 2;
  } else {
    end = t_.find('\n', lo);
    if (end == std::string_view::npos) end = t_.size();
    body_hi = end;
  }
  i_ = end;
  if (kind != Comment::OuterDoc && kind != Comment::InnerDoc) return std::nullopt;
  const std::string_view body = t_.substr(body_lo, body_hi - body_lo);
  if (const std::size_t cr = body.find('\r'); cr != std::string_view::npos) {
    return error(block ? "bare CR not allowed in block doc-comment"
                       : "bare CR not allowed in doc-comment",
                 body_lo + cr, body_lo + cr + 1);
  }
  const Span s = span(lo, end);
  out().push_back(TokenTree::punct('#', Spacing::Alone, s));
  if (kind == Comment::InnerDoc) out().push_back(TokenTree::punct('!', Spacing::Alone, s));
  TokenStream inner;
  inner.push_back(TokenTree::ident("doc", s));
  inner.push_back(TokenTree::punct('=', Spacing::Alone, s));
  inner.push_back(TokenTree::literal(string_literal(body), s));
  out().push_back(make_group(Delimiter::Bracket, std::move(inner), s));
  return std::nullopt;
}

std::optional<Error> Lexer::literal() {
  const LiteralScan scan = scan_literal(t_.substr(i_));
  if (scan.length == 0) return error("unknown start of token: " + quoted_char(t_[i_]), i_, i_ + 1);
  if (scan.error) return error(scan.error->message, i_ + scan.error->lo, i_ + scan.error->hi);
  out().push_back(TokenTree::literal(t_.substr(i_, scan.length), span(i_, i_ + scan.length)));
  i_ += scan.length;
  return std::nullopt;
}

// `'` starts a lifetime or label (`'a`, `'r#a`: a quote joined to an identifier, as macros see
// it) or a character literal; rustc tells them apart by what follows the name.
std::optional<Error> Lexer::quote() {
  const std::size_t lo = i_;
  const Decoded c1 = decode_utf8(t_, lo + 1);
  const Decoded c2 = decode_utf8(t_, lo + 1 + c1.len);
  const bool starts_with_digit = c1.len != 0 && c1.c >= '0' && c1.c <= '9';
  const bool can_be_lifetime =
      c1.len != 0 && !(c2.len != 0 && c2.c == '\'') && (is_ident_start(c1.c) || starts_with_digit);
  if (!can_be_lifetime) return literal();
  bool raw = false;
  std::size_t name_lo = lo + 1;
  std::size_t end;
  if (raw_ident_at(t_, lo + 1)) {
    raw = true;
    name_lo = lo + 3;
    end = ident_end(lo + 3);
  } else {
    end = ident_end(lo + 1 + c1.len);
    if (char_at(t_, end) == '\'') return literal();
  }
  if (starts_with_digit) return error("lifetimes cannot start with a number", lo, end);
  out().push_back(TokenTree::punct('\'', Spacing::Joint, span(lo, lo + 1)));
  out().push_back(TokenTree::ident(t_.substr(name_lo, end - name_lo),
                                   span(raw ? lo + 1 : name_lo, end), raw));
  i_ = end;
  return std::nullopt;
}

// An identifier, or with `raw` one written `r#name`.
std::optional<Error> Lexer::ident(bool raw) {
  const std::size_t lo = i_;
  const std::size_t name_lo = raw ? lo + 2 : lo;
  const std::size_t end = ident_end(name_lo);
  const std::string_view name = t_.substr(name_lo, end - name_lo);
  if (raw && !has_raw_form(name)) {
    return error("`" + std::string(name) + "` cannot be a raw identifier", lo, end);
  }
  out().push_back(TokenTree::ident(name, span(lo, end), raw));
  i_ = end;
  return std::nullopt;
}

std::optional<Error> Lexer::open(Delimiter d) {
  const Span s = span(i_, i_ + 1);
  if (stack_.size() > max_depth) {
    return Error("delimiters nested too deeply: more than " + std::to_string(max_depth) +
                     " levels",
                 s);
  }
  Frame f;
  f.delimiter = d;
  f.open_lo = i_;
  f.open = s;
  f.first = pending_.size();
  stack_.push_back(f);
  ++i_;
  return std::nullopt;
}

std::optional<Error> Lexer::close(Delimiter d, char ch) {
  const auto what = [ch] { return std::string("`") + ch + "`"; };
  if (stack_.size() == 1) return error("unexpected closing delimiter: " + what(), i_, i_ + 1);
  if (stack_.back().delimiter != d) {
    // rustc points at the delimiter left open.
    return Error("mismatched closing delimiter: " + what(), stack_.back().open);
  }
  const Frame f = stack_.back();
  stack_.pop_back();
  TokenStream tokens;
  tokens.reserve(pending_.size() - f.first);
  for (std::size_t k = f.first; k < pending_.size(); ++k) tokens.push_back(std::move(pending_[k]));
  pending_.resize(f.first);
  const Span close_span = span(i_, i_ + 1);
  const Span whole = span(f.open_lo, i_ + 1);
  out().push_back(make_group(d, std::move(tokens), whole, f.open, close_span));
  ++i_;
  return std::nullopt;
}

// Lexes what starts at `i_`, white space aside: a comment, a delimiter or a token. `c` is the
// byte there, `d` the character it starts.
std::optional<Error> Lexer::token(char c, Decoded d) {
  bool block = false;
  const Comment kind = comment_at(t_, i_, &block);
  if (kind != Comment::None) return comment(kind, block);
  switch (c) {
    case '(': return open(Delimiter::Parenthesis);
    case '[': return open(Delimiter::Bracket);
    case '{': return open(Delimiter::Brace);
    case ')': return close(Delimiter::Parenthesis, c);
    case ']': return close(Delimiter::Bracket, c);
    case '}': return close(Delimiter::Brace, c);
    default: break;
  }
  if (starts_literal(t_, i_)) return literal();
  if (c == '\'') return quote();
  if (raw_ident_at(t_, i_)) return ident(true);
  if (is_ident_start(d.c)) return ident(false);
  if (is_op_char(c)) {
    // Joined when the next character is punctuation too, not the start of a comment.
    const char n = char_at(t_, i_ + 1);
    const bool comment_next =
        n == '/' && (char_at(t_, i_ + 2) == '/' || char_at(t_, i_ + 2) == '*');
    const Spacing spacing = is_op_char(n) && !comment_next ? Spacing::Joint : Spacing::Alone;
    out().push_back(TokenTree::punct(c, spacing, span(i_, i_ + 1)));
    ++i_;
    return std::nullopt;
  }
  return error("unknown start of token: " + quoted_char(d.c), i_, i_ + d.len);
}

Result<TokenStream> Lexer::run() {
  if (t_.size() >= UINT32_MAX) return Error("source text too large", call_site);
  if (const std::size_t bad = invalid_utf8_at(t_); bad != std::string_view::npos) {
    return error("stream did not contain valid UTF-8", bad, bad + 1);
  }
  stack_.emplace_back();
  // Room for a token every four bytes, as in most source; denser text grows the buffer.
  pending_.reserve(t_.size() / 4 + 8);
  i_ = skip_shebang(t_);
  while (i_ < t_.size()) {
    const char c = t_[i_];
    if (ascii_space(c)) {
      ++i_;
      continue;
    }
    const Decoded d = decode_utf8(t_, i_);
    if (d.len > 1 && is_whitespace(d.c)) {
      i_ += d.len;
      continue;
    }
    if (std::optional<Error> err = token(c, d)) return std::move(*err);
  }
  if (stack_.size() > 1) {
    return error("this file contains an unclosed delimiter", t_.size(), t_.size());
  }
  return std::move(pending_);
}

}  // namespace

Result<TokenStream> lex(SourceMap& map) { return Lexer(map.text(), &map).run(); }

Result<TokenStream> lex(std::string_view text) {
  if (needs_normalising(text)) {
    const std::string normal = normalise(text);
    return Lexer(normal, nullptr).run();
  }
  return Lexer(text, nullptr).run();
}

}  // namespace snag
