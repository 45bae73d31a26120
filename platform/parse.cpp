#include "parse.hpp"

#include <array>

#include "vec.hpp"

namespace snag {

namespace {

// The trees an invisible group stands for: its own, or, when it holds nothing but another
// invisible group (a fragment handed on through several macros), those of the innermost one.
TokenRange fragment(const TokenTree& group) {
  const TokenStream* s = &group.group->stream;
  while (s->size() == 1 && (*s)[0].is_group(Delimiter::None)) s = &(*s)[0].group->stream;
  return TokenRange(*s);
}

bool is_lifetime(const TokenTree* quote, const TokenTree* name) {
  // The quote's spacing is not checked: a `'` token can only ever begin a lifetime or a label.
  return quote && quote->is_punct('\'') && name && name->is_ident();
}

}  // namespace

// The rest of `as_token`, for a group.
const TokenTree* Cursor::through_group(const TokenTree* group) {
  if (group->group->delimiter == Delimiter::None) {
    const TokenRange inside = fragment(*group);
    if (inside.size() == 1) return &inside.front();
  }
  return group;
}

bool Cursor::peek_punct(std::string_view p, std::size_t offset) const {
  if (p.empty() || remaining() < offset + p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const TokenTree& t = *as_token(pos_ + offset + i);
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
  const TokenTree* t = peek_token(offset);
  return t && t->is_ident(name);
}

bool Cursor::eat_ident(std::string_view name) {
  if (!peek_ident(name)) return false;
  advance();
  return true;
}

bool Cursor::peek_lifetime(std::size_t offset) const {
  const TokenTree* t = peek(offset);
  if (t && t->kind == TokenKind::Group && t->group->delimiter == Delimiter::None) {
    const TokenRange inside = fragment(*t);
    return inside.size() == 2 && is_lifetime(&inside[0], &inside[1]);
  }
  return is_lifetime(t, peek(offset + 1));
}

const TokenTree* Cursor::eat_lifetime() {
  if (!peek_lifetime()) return nullptr;
  const TokenTree& t = next();
  if (!t.is_group()) {
    advance();
    return &t;
  }
  return fragment(t).begin();
}

Error Cursor::error(std::string_view message) const {
  if (eof()) {
    std::string text = "unexpected end of input, ";
    text += message;
    return Error(std::move(text), end_span_);
  }
  return Error(std::string(message), pos_->first_span(), pos_->last_span());
}

namespace {

bool contains(const Vec<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

bool Lookahead::check(bool matched, std::string_view name) {
  if (!matched && !contains(expected_, name)) {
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

namespace {

// Spelled alike, compared in place: keywords are a few bytes long, too short for a call to pay.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The keywords, listed by length in tokens.def, and where those of each length start: the
// keywords of length n are keywords[keyword_start[n]] up to keywords[keyword_start[n + 1]].
constexpr std::string_view keywords[] = {
#define TOKEN_KEYWORD(word) word,
#include "tokens.def"
};
constexpr std::size_t longest_keyword = 8;
constexpr auto keyword_start = [] {
  std::array<std::size_t, longest_keyword + 2> start{};
  std::size_t i = 0;
  for (std::size_t length = 0; length < start.size(); ++length) {
    start[length] = i;
    while (i < std::size(keywords) && keywords[i].size() == length) ++i;
  }
  return start;
}();
static_assert(keyword_start.back() == std::size(keywords),
              "tokens.def lists the keywords by length, none longer than longest_keyword");

}  // namespace

bool is_keyword(std::string_view word) {
  // Most identifiers are ruled out by their length and first letter without comparing further.
  if (word.size() > longest_keyword) return false;
  for (std::size_t i = keyword_start[word.size()]; i < keyword_start[word.size() + 1]; ++i) {
    const std::string_view k = keywords[i];
    if (k[0] == word[0] && same(k, word)) return true;
  }
  return false;
}

bool is_name_in_2015(std::string_view word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try";
}

}  // namespace snag
