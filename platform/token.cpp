#include "token.hpp"

#include "vec.hpp"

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


// Deleting a group deletes its trees, and with them the groups only they held: as nested
// destructor calls, one level of the stack per level of nesting, which a stream nested a hundred
// thousand deep (the compiler accepts that) would overflow. Instead, groups whose last share goes
// are chained through `next_to_destroy` and deleted one at a time, each after its trees have let
// go of their groups, so that no destructor meets a group left to delete.
void GroupPtr::destroy(const Group* group) noexcept {
  // The last share is gone, so nothing else can see the group: it is ours to take apart.
  Group* pending = const_cast<Group*>(group);
  pending->next_to_destroy = nullptr;
  while (pending != nullptr) {
    Group* g = pending;
    pending = g->next_to_destroy;
    for (TokenTree& t : g->stream) {
      Group* inner = const_cast<Group*>(t.group.group_);
      t.group.group_ = nullptr;
      if (inner != nullptr && inner->refs.decrement()) {
        inner->next_to_destroy = pending;
        pending = inner;
      }
    }
    delete g;
  }
}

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
    // Grown once, geometrically, as the copying appends grow through insert.
    const std::size_t want = out.size() + tokens.size();
    if (out.capacity() < want) out.reserve(want > 2 * out.capacity() ? want : 2 * out.capacity());
    for (TokenTree& t : tokens) out.push_back(std::move(t));
  }
  tokens.clear();
}

void print(TokenRange tokens, std::string& out) {
  // One level of nesting: the trees still to print and the delimiter that closes them. Groups
  // are entered on an explicit stack, so that printing takes no recursion however deep they nest.
  struct Level {
    const TokenTree* next;
    const TokenTree* end;
    const char* close;
  };
  Level level{tokens.begin(), tokens.end(), ""};
  Vec<Level> outer;  // the levels around the current one
  // Whether the previous token was joined punctuation (or an opening delimiter), so that no space
  // may separate it from the next.
  bool glue = out.empty();
  for (;;) {
    if (level.next == level.end) {
      if (outer.empty()) return;
      out += level.close;
      level = outer.back();
      outer.pop_back();
      glue = false;
      continue;
    }
    const TokenTree& t = *level.next++;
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
        outer.push_back(level);
        level = Level{g.stream.data(), g.stream.data() + g.stream.size(), close};
        glue = true;
        break;
      }
    }
  }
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
  print(TokenRange(&token, &token + 1), out);
  return out;
}

Span first_span(TokenRange tokens) {
  return tokens.empty() ? call_site : tokens.front().first_span();
}

Span last_span(TokenRange tokens) {
  return tokens.empty() ? call_site : tokens.back().last_span();
}

}  // namespace snag
