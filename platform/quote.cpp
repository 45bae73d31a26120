#include "quote.hpp"

#include <cstddef>
#include <utility>

#include "internal_error.hpp"
#include "lexer.hpp"
#include "vec.hpp"

namespace snag {

namespace {

bool starts_hole(const TokenStream& tokens, std::size_t i) {
  return i + 1 < tokens.size() && tokens[i].is_punct('#') && tokens[i + 1].is_ident();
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

}  // namespace

Template::Template(std::string_view text) : text_(text) {
  auto lexed = lex(text);
  if (!lexed.ok()) {
    lexes_ = false;
    return;
  }
  TokenStream tokens = std::move(lexed.value());
  unjoin_before_holes(tokens);
  top_level_trees_ = tokens.size();
  pieces_ = compile(tokens);
}

void Template::fail(std::string_view what) const {
  std::string message = "template `";
  message += text_;
  message += "` ";
  message += what;
  report_internal_error(std::move(message));
}

std::uint32_t Template::slot_of(std::string_view name) {
  for (std::size_t i = 0; i < holes_.size(); ++i) {
    if (holes_[i].name == name) return static_cast<std::uint32_t>(i);
  }
  holes_.push_back(HoleUse{std::string(name)});
  return static_cast<std::uint32_t>(holes_.size() - 1);
}

// `#name` is a hole; every other tree is fixed, groups holding pieces of their own. Counts each
// hole's uses on the way.
Vec<Template::Piece> Template::compile(const TokenStream& tokens) {
  Vec<Piece> pieces;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenTree& t = tokens[i];
    Piece p;
    if (t.is_punct('#') && i + 1 < tokens.size() && tokens[i + 1].is_ident()) {
      p.kind = Piece::Kind::Hole;
      p.slot = slot_of(tokens[i + 1].text);
      ++holes_[p.slot].total;
      i += 1;
    } else if (t.is_group()) {
      p.kind = Piece::Kind::Group;
      p.tree = t;
      p.body = compile(t.group->stream);
    } else {
      p.tree = t;
    }
    pieces.push_back(std::move(p));
  }
  return pieces;
}

// The values of one rendering, looked up once per slot.
struct Template::Renderer {
  const Template& self;
  const QuoteArg* const* values;  // by slot; null when no value of that name is given
  Span span;

  // Every slot has a value: `Template::render` checked.
  void hole(const Piece& p, TokenStream& out) const {
    const QuoteArg* a = values[p.slot];
    const HoleUse& use = self.holes_[p.slot];
    if (a->writer) {
      (*a->writer)(out);
    } else if (a->tree) {
      out.push_back(*a->tree);
    } else if (a->owned_tokens && use.total == 1) {
      append(out, std::move(*a->owned_tokens));
    } else {
      append(out, *a->tokens);
    }
  }

  void render(const Vec<Piece>& pieces, TokenStream& out) const {
    for (const Piece& p : pieces) {
      switch (p.kind) {
        case Piece::Kind::Tree:
          out.push_back(fixed(p.tree));
          break;
        case Piece::Kind::Hole:
          hole(p, out);
          break;
        case Piece::Kind::Group: {
          TokenStream inner;
          // At least the fixed trees; a body that is one hole takes over the value's buffer.
          const std::size_t written = p.tree.group->stream.size();
          if (written > 2) inner.reserve(written);
          render(p.body, inner);
          out.push_back(make_group(p.tree.group->delimiter, std::move(inner), span));
          break;
        }
      }
    }
  }

  TokenTree fixed(const TokenTree& t) const {
    TokenTree copy = t;
    copy.span = span;
    return copy;
  }
};

void Template::render(TokenStream& out, Span span, std::initializer_list<QuoteArg> args) const {
  if (!lexes_) {
    fail("does not lex");
    return;
  }
  // Each slot's value: the argument at the slot's own position when the caller lists them in
  // the template's order, as most do, else the first of that name.
  constexpr std::size_t inline_slots = 16;
  const QuoteArg* inline_values[inline_slots] = {};
  Vec<const QuoteArg*> many;
  const QuoteArg** values = inline_values;
  if (holes_.size() > inline_slots) {
    many.resize(holes_.size());
    values = many.data();
  }
  for (std::size_t slot = 0; slot < holes_.size(); ++slot) {
    const std::string& name = holes_[slot].name;
    if (slot < args.size() && args.begin()[slot].name == name) {
      values[slot] = &args.begin()[slot];
      continue;
    }
    for (const QuoteArg& a : args) {
      if (a.name == name) {
        values[slot] = &a;
        break;
      }
    }
    if (values[slot] == nullptr) {
      fail("has no value for #" + name);
      return;
    }
  }

  // Room for the fixed top-level trees at least, growing geometrically so that rendering many
  // times into one stream stays linear.
  const std::size_t want = out.size() + top_level_trees_;
  if (out.capacity() < want) out.reserve(want > 2 * out.capacity() ? want : 2 * out.capacity());
  Renderer r{*this, values, span};
  r.render(pieces_, out);
}

}  // namespace snag
