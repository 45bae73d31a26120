// Parse cursor: a pointer pair over one level of a token stream. Copying it is forking a parse;
// assigning a fork back is committing it. Nothing here allocates to look ahead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "diag.hpp"
#include "token.hpp"
#include "vec.hpp"

namespace snag {

// Deepest nesting of groups and types the parsers accept; deeper input is an error, not a stack
// overflow.
inline constexpr std::size_t max_depth = 256;

class Cursor {
 public:
  Cursor() = default;
  // `end_span` is where "unexpected end of input" is reported: the closing delimiter of the group
  // the tokens came from, or the call site.
  explicit Cursor(const TokenStream& tokens, Span end_span = call_site)
      : pos_(tokens.data()), end_(tokens.data() + tokens.size()), end_span_(end_span) {}
  Cursor(const TokenTree* begin, const TokenTree* end, Span end_span)
      : pos_(begin), end_(end), end_span_(end_span) {}
  // The contents of a group token.
  static Cursor inside(const TokenTree& group) {
    return Cursor(group.group->stream, group.group->close);
  }

  bool eof() const { return pos_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  // The n-th tree ahead, or nullptr past the end.
  const TokenTree* peek(std::size_t n = 0) const { return n < remaining() ? pos_ + n : nullptr; }
  // The n-th tree ahead as a token: `macro_rules!` hands a substituted fragment (`$x:literal`,
  // `$t:ty`, ...) over wrapped in an invisible group, and such a group holding one tree stands
  // for that tree. Any other tree is itself; nullptr past the end. Every peek at an identifier,
  // punctuation or a literal looks through this, so a fragment reads as if it had been written.
  const TokenTree* peek_token(std::size_t n = 0) const {
    return n < remaining() ? as_token(pos_ + n) : nullptr;
  }
  const TokenTree& next() { return *pos_++; }
  void advance(std::size_t n = 1) { pos_ += n; }
  Cursor fork() const { return *this; }
  void advance_to(const Cursor& fork) { pos_ = fork.pos_; }
  const TokenTree* position() const { return pos_; }
  const TokenTree* end() const { return end_; }
  Span end_span() const { return end_span_; }
  // Where an error at the current position is reported.
  Span span() const { return eof() ? end_span_ : pos_->first_span(); }

  // `p` is a run of punctuation characters, each joined to the next (the last may be either).
  bool peek_punct(std::string_view p, std::size_t offset = 0) const;
  bool eat_punct(std::string_view p);
  // A non-raw identifier spelled `name`.
  bool peek_ident(std::string_view name, std::size_t offset = 0) const;
  bool eat_ident(std::string_view name);
  // A lifetime: `'` joined to an identifier, or an invisible group holding just that (a
  // `$l:lifetime` fragment, one tree wide).
  bool peek_lifetime(std::size_t offset = 0) const;
  // Consumes the lifetime next, if any, and returns its quote; the name is the tree after it.
  const TokenTree* eat_lifetime();

  // The tokens between `start` (an earlier fork of this cursor) and the current position, in
  // the stream the cursor walks.
  TokenRange since(const Cursor& start) const { return TokenRange(start.pos_, pos_); }
  TokenRange rest() const { return TokenRange(pos_, end_); }

  // "MESSAGE" at the current token, or "unexpected end of input, MESSAGE" at the end.
  Error error(std::string_view message) const;

 private:
  // `peek_token` of a tree known to be there; inline for the trees that are no group, which
  // nearly every peek meets.
  static const TokenTree* as_token(const TokenTree* t) {
    return t->kind == TokenKind::Group ? through_group(t) : t;
  }
  static const TokenTree* through_group(const TokenTree* group);

  const TokenTree* pos_ = nullptr;
  const TokenTree* end_ = nullptr;
  Span end_span_ = call_site;
};

// Records the names of what a parse looked for at one position, so that a failure can say
// "expected string literal or `transparent`".
class Lookahead {
 public:
  explicit Lookahead(const Cursor& cursor) : cursor_(cursor) {}
  // Returns `matched`, remembering `name` when it is false.
  bool check(bool matched, std::string_view name);
  bool peek_punct(std::string_view p);         // named "`p`"
  bool peek_ident(std::string_view keyword);   // named "`keyword`"
  Error error() const;

 private:
  Cursor cursor_;
  Vec<std::string> expected_;
};

// The number of tokens of a literal that starts with `t`, `next` being the token after it: a
// literal token, `true`, `false`, or `-` and a number; 0 for none (or a null `t`). The caller
// says how it peeks: through invisible groups (`Cursor::peek_token`) or not (`Cursor::peek`).
inline std::size_t literal_length(const TokenTree* t, const TokenTree* next) {
  if (t == nullptr) return 0;
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) return 1;
  // A numeric literal, and only a numeric one, starts with a digit.
  const bool number = next != nullptr && next->is_literal() && !next->text.empty() &&
                      next->text[0] >= '0' && next->text[0] <= '9';
  return t->is_punct('-') && number ? 2 : 0;
}

// The strict and reserved keywords of the language (not `_`, not weak keywords like `union`),
// as tokens.def lists them.
bool is_keyword(std::string_view word);

// The keywords a crate of the 2015 edition may still use as names: `async`, `await`, `dyn` and
// `try` became keywords in 2018. The tokens do not tell which edition wrote them.
bool is_name_in_2015(std::string_view word);

}  // namespace snag
