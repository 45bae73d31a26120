#include "parse.hpp"

#include <algorithm>
#include <array>

namespace snag {

bool Cursor::peek_punct(std::string_view p, std::size_t offset) const {
  if (p.empty() || remaining() < offset + p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const TokenTree& t = pos_[offset + i];
    if (!t.is_punct(p[i])) return false;
    if (i + 1 < p.size() && t.spacing != Spacing::Joint) return false;
  }
  return true;
}

bool Cursor::eat_punct(std::string_view p) {
  if (!peek_punct(p)) return false;
  advance(p.size());
  return true;
}

bool Cursor::peek_ident(std::string_view name, std::size_t offset) const {
  const TokenTree* t = peek(offset);
  return t && t->is_ident(name);
}

bool Cursor::eat_ident(std::string_view name) {
  if (!peek_ident(name)) return false;
  advance();
  return true;
}

bool Cursor::peek_lifetime(std::size_t offset) const {
  // The quote's spacing is not checked: a `'` token can only ever begin a lifetime or a label.
  const TokenTree* q = peek(offset);
  const TokenTree* name = peek(offset + 1);
  return q && q->is_punct('\'') && name && name->is_ident();
}

Error Cursor::error(std::string_view message) const {
  if (eof()) {
    std::string text = "unexpected end of input, ";
    text += message;
    return Error(std::move(text), end_span_);
  }
  return Error(std::string(message), pos_->first_span(), pos_->last_span());
}

bool Lookahead::check(bool matched, std::string_view name) {
  if (!matched && std::find(expected_.begin(), expected_.end(), name) == expected_.end()) {
    expected_.emplace_back(name);
  }
  return matched;
}

bool Lookahead::peek_punct(std::string_view p) {
  std::string name = "`";
  name += p;
  name += '`';
  return check(cursor_.peek_punct(p), name);
}

bool Lookahead::peek_ident(std::string_view keyword) {
  std::string name = "`";
  name += keyword;
  name += '`';
  return check(cursor_.peek_ident(keyword), name);
}

bool Lookahead::peek_string_literal() {
  // A plain or raw string literal; byte and C strings are other kinds of literal.
  const TokenTree* t = cursor_.peek();
  bool matched = false;
  if (t && t->is_literal() && !t->text.empty()) {
    const std::string& s = t->text;
    matched = s[0] == '"' || (s[0] == 'r' && s.size() > 1 && (s[1] == '"' || s[1] == '#'));
  }
  return check(matched, "string literal");
}

Error Lookahead::error() const {
  if (expected_.empty()) {
    if (cursor_.eof()) return Error("unexpected end of input", cursor_.end_span());
    return cursor_.error("unexpected token");
  }
  std::string text;
  if (expected_.size() == 1) {
    text = "expected " + expected_[0];
  } else if (expected_.size() == 2) {
    text = "expected " + expected_[0] + " or " + expected_[1];
  } else {
    text = "expected one of: ";
    for (std::size_t i = 0; i < expected_.size(); ++i) {
      if (i != 0) text += ", ";
      text += expected_[i];
    }
  }
  return cursor_.error(text);
}

bool is_keyword(std::string_view word) {
  // Strict keywords, then the reserved ones, of the 2021 edition; kept sorted for the search.
  static constexpr std::array<std::string_view, 51> keywords = {
      "Self",     "abstract", "as",     "async",  "await",   "become", "box",    "break",
      "const",    "continue", "crate",  "do",     "dyn",     "else",   "enum",   "extern",
      "false",    "final",    "fn",     "for",    "if",      "impl",   "in",     "let",
      "loop",     "macro",    "match",  "mod",    "move",    "mut",    "override", "priv",
      "pub",      "ref",      "return", "self",   "static",  "struct", "super",  "trait",
      "true",     "try",      "type",   "typeof", "unsafe",  "unsized", "use",   "virtual",
      "where",    "while",    "yield",
  };
  static_assert(std::is_sorted(keywords.begin(), keywords.end()));
  return std::binary_search(keywords.begin(), keywords.end(), word);
}

}  // namespace snag
