#include "token.hpp"

#include <iterator>
#include <ostream>

namespace snag {

TokenTree TokenTree::ident(std::string_view name, Span span, bool raw) {
  TokenTree t;
  t.kind = TokenKind::Ident;
  t.text = name;
  t.span = span;
  t.raw = raw;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind = TokenKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.kind = TokenKind::Literal;
  t.text = text;
  t.span = span;
  return t;
}

void PrintTo(const TokenText& text, std::ostream* os) { *os << '"' << text.view() << '"'; }

bool TokenTree::is_group(Delimiter d) const {
  return kind == TokenKind::Group && group->delimiter == d;
}

Span TokenTree::first_span() const { return kind == TokenKind::Group ? group->open : span; }
Span TokenTree::last_span() const { return kind == TokenKind::Group ? group->close : span; }

TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span) {
  return make_group(delimiter, std::move(stream), span, span, span);
}

TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close) {
  auto* g = new Group;
  g->delimiter = delimiter;
  g->span = span;
  g->open = open;
  g->close = close;
  g->stream = std::move(stream);
  TokenTree t;
  t.kind = TokenKind::Group;
  t.span = span;
  t.group = GroupPtr::adopt(g);
  return t;
}

void append_path_sep(TokenStream& out, Span span) {
  out.push_back(TokenTree::punct(':', Spacing::Joint, span));
  out.push_back(TokenTree::punct(':', Spacing::Alone, span));
}

void append(TokenStream& out, const TokenStream& tokens) {
  out.insert(out.end(), tokens.begin(), tokens.end());
}

void append(TokenStream& out, TokenRange tokens) {
  out.insert(out.end(), tokens.begin(), tokens.end());
}

void append(TokenStream& out, TokenStream&& tokens) {
  if (out.empty() && out.capacity() < tokens.size()) {
    out.swap(tokens);
  } else {
    out.insert(out.end(), std::make_move_iterator(tokens.begin()),
               std::make_move_iterator(tokens.end()));
  }
  tokens.clear();
}

namespace {

// Appends one tree; `glue` is true when the previous token was joined punctuation, so no space
// may separate the two.
void print_tree(const TokenTree& t, std::string& out, bool& glue) {
  if (!out.empty() && !glue) out.push_back(' ');
  glue = false;
  switch (t.kind) {
    case TokenKind::Ident:
      if (t.raw) out += "r#";
      out += t.text;
      break;
    case TokenKind::Literal:
      out += t.text;
      break;
    case TokenKind::Punct:
      out.push_back(t.ch);
      // A lifetime's quote is always joined to its name.
      glue = t.spacing == Spacing::Joint || t.ch == '\'';
      break;
    case TokenKind::Group: {
      const Group& g = *t.group;
      const char* open = "";
      const char* close = "";
      switch (g.delimiter) {
        case Delimiter::Parenthesis: open = "("; close = ")"; break;
        case Delimiter::Brace: open = "{"; close = "}"; break;
        case Delimiter::Bracket: open = "["; close = "]"; break;
        case Delimiter::None: break;
      }
      out += open;
      bool inner_glue = true;  // the separating space, if any, is already written
      for (const TokenTree& inner : g.stream) print_tree(inner, out, inner_glue);
      out += close;
      break;
    }
  }
}

}  // namespace

void print(TokenRange tokens, std::string& out) {
  bool glue = out.empty();
  for (const TokenTree& t : tokens) print_tree(t, out, glue);
}

void print(const TokenStream& tokens, std::string& out) { print(TokenRange(tokens), out); }

std::string to_string(TokenRange tokens) {
  std::string out;
  print(tokens, out);
  return out;
}

std::string to_string(const TokenStream& tokens) { return to_string(TokenRange(tokens)); }

std::string to_string(const TokenTree& token) {
  std::string out;
  bool glue = true;
  print_tree(token, out, glue);
  return out;
}

Span first_span(TokenRange tokens) {
  return tokens.empty() ? call_site : tokens.front().first_span();
}

Span last_span(TokenRange tokens) {
  return tokens.empty() ? call_site : tokens.back().last_span();
}

Span first_span(const TokenStream& tokens) { return first_span(TokenRange(tokens)); }

Span last_span(const TokenStream& tokens) { return last_span(TokenRange(tokens)); }

}  // namespace snag
