#include "quote.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "lexer.hpp"

namespace snag {

namespace {

bool starts_hole(const TokenStream& tokens, std::size_t i) {
  return i + 1 < tokens.size() && tokens[i].is_punct('#') &&
         (tokens[i + 1].is_ident() || tokens[i + 1].is_group(Delimiter::Parenthesis));
}

// Punctuation written right before a hole (`self.#member`) is joined to the `#` in the text, but
// not to whatever fills the hole.
void unjoin_before_holes(TokenStream& tokens) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    TokenTree& t = tokens[i];
    if (t.is_punct() && t.spacing == Spacing::Joint && starts_hole(tokens, i + 1)) {
      t.spacing = Spacing::Alone;
    }
    if (t.is_group()) {
      const Group& g = *t.group;
      TokenStream stream = g.stream;
      unjoin_before_holes(stream);
      t.group = make_group(g.delimiter, std::move(stream), g.span, g.open, g.close).group;
    }
  }
}

// A repetition `#( body )*` or `#( body ) SEP *` whose `#` is at `i`: how many trees after the
// `#` it takes (2 or 3; 0 when none starts there) and its separator.
struct Repetition {
  std::size_t skip = 0;
  const TokenTree* sep = nullptr;
};

Repetition repetition_at(const TokenStream& tokens, std::size_t i) {
  Repetition r;
  if (i + 2 >= tokens.size() || !tokens[i].is_punct('#') ||
      !tokens[i + 1].is_group(Delimiter::Parenthesis)) {
    return r;
  }
  if (tokens[i + 2].is_punct('*')) {
    r.skip = 2;
  } else if (i + 3 < tokens.size() && tokens[i + 3].is_punct('*')) {
    r.sep = &tokens[i + 2];
    r.skip = 3;
  }
  return r;
}

}  // namespace

Template::Template(std::string_view text) {
  auto tokens = lex(text);
  if (tokens.ok()) tokens_ = std::move(tokens.value());
  unjoin_before_holes(tokens_);
  count_holes(tokens_, 0);
}

// Walks the template as the renderer does: `#name` is a hole, `#( body )*` and `#( body ) SEP *`
// repeat their body.
void Template::count_holes(const TokenStream& tokens, unsigned depth) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenTree& t = tokens[i];
    if (t.is_punct('#') && i + 1 < tokens.size()) {
      const TokenTree& next = tokens[i + 1];
      if (next.is_ident()) {
        HoleUse* use = nullptr;
        for (HoleUse& h : holes_) {
          if (h.name == next.text) use = &h;
        }
        if (!use) use = &holes_.emplace_back(HoleUse{next.text});
        ++use->total;
        use->depth = std::max(use->depth, depth);
        ++i;
        continue;
      }
      if (Repetition r = repetition_at(tokens, i); r.skip != 0) {
        count_holes(next.group->stream, depth + 1);
        i += r.skip;
        continue;
      }
    }
    if (t.is_group()) count_holes(t.group->stream, depth);
  }
}

bool Template::moves(std::string_view name, bool list) const {
  for (const HoleUse& h : holes_) {
    if (h.name == name) return h.total == 1 && h.depth == (list ? 1u : 0u);
  }
  return false;
}

namespace {

const QuoteArg* find(std::initializer_list<QuoteArg> args, std::string_view name) {
  for (const QuoteArg& a : args) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

struct Renderer {
  const Template& self;
  std::initializer_list<QuoteArg> args;
  Span span;
  // Inside a repetition: the index of the element that holes naming lists stand for.
  std::size_t index = 0;
  bool repeating = false;

  // The length of the lists a repetition body names (the first one found decides).
  std::size_t repetition_length(const TokenStream& body) const {
    for (std::size_t i = 0; i < body.size(); ++i) {
      const TokenTree& t = body[i];
      if (t.is_punct('#') && i + 1 < body.size() && body[i + 1].is_ident()) {
        const QuoteArg* a = find(args, body[i + 1].text);
        if (a && a->list) return a->list->size();
      } else if (t.is_group()) {
        std::size_t n = repetition_length(t.group->stream);
        if (n != static_cast<std::size_t>(-1)) return n;
      }
    }
    return static_cast<std::size_t>(-1);
  }

  void render(const TokenStream& tokens, TokenStream& out) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TokenTree& t = tokens[i];
      if (t.is_punct('#') && i + 1 < tokens.size()) {
        const TokenTree& next = tokens[i + 1];
        if (next.is_ident()) {
          if (const QuoteArg* a = find(args, next.text)) {
            if (a->tokens) {
              if (a->owned_tokens && self.moves(a->name, false)) {
                append(out, std::move(*a->owned_tokens));
              } else {
                append(out, *a->tokens);
              }
            } else if (repeating && index < a->list->size()) {
              if (a->owned_list && self.moves(a->name, true)) {
                append(out, std::move((*a->owned_list)[index]));
              } else {
                append(out, (*a->list)[index]);
              }
            }
            ++i;
            continue;
          }
        } else if (Repetition r = repetition_at(tokens, i); r.skip != 0) {
          const TokenStream& body = next.group->stream;
          std::size_t n = repetition_length(body);
          if (n == static_cast<std::size_t>(-1)) n = 0;
          Renderer inner{self, args, span, 0, true};
          for (std::size_t k = 0; k < n; ++k) {
            if (k != 0 && r.sep) out.push_back(fixed(*r.sep));
            inner.index = k;
            inner.render(body, out);
          }
          i += r.skip;
          continue;
        }
      }
      if (t.is_group()) {
        const TokenStream& body = t.group->stream;
        TokenStream inner;
        // At least the fixed tokens; a body that is one hole takes over the value's buffer.
        if (body.size() > 2) inner.reserve(body.size());
        render(body, inner);
        out.push_back(make_group(t.group->delimiter, std::move(inner), span));
      } else {
        out.push_back(fixed(t));
      }
    }
  }

  TokenTree fixed(const TokenTree& t) const {
    TokenTree copy = t;
    copy.span = span;
    return copy;
  }
};

}  // namespace

void Template::render(TokenStream& out, Span span, std::initializer_list<QuoteArg> args) const {
  // Room for the fixed top-level trees at least, growing geometrically so that rendering many
  // times into one stream stays linear.
  const std::size_t want = out.size() + tokens_.size();
  if (out.capacity() < want) out.reserve(std::max(want, 2 * out.capacity()));
  Renderer r{*this, args, span};
  r.render(tokens_, out);
}

}  // namespace snag
