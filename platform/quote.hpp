// Quote templates: generation code written as Rust text with holes, lexed once and rendered many
// times. `#name` interpolates a value. Every fixed token, group delimiters included, gets the span
// the caller names; interpolated tokens keep their own. A list of values is written by its own
// loop, calling a template per element, so a template has no repetitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "token.hpp"
#include "vec.hpp"

namespace snag {

// Something that appends its own tokens to a stream: an object with `to_tokens(TokenStream&)`
// (a type, a where clause, a member), or a callable object taking the stream (a lambda; a
// function is no object to refer to).
template <class T>
concept WritesTokens =
    std::is_object_v<T> && (requires(const T& value, TokenStream& out) { value.to_tokens(out); } ||
                            std::is_invocable_v<const T&, TokenStream&>);

// A reference to such a value, so that one is written straight into the stream being built (a
// template's group, a `match` body) instead of into a stream of its own that is then copied. The
// value must outlive the reference: pass a temporary only to the call that writes it.
class TokenWriter {
 public:
  template <WritesTokens T>
  TokenWriter(const T& value) : value_(&value), write_(&write<T>) {}  // NOLINT: implicit

  void operator()(TokenStream& out) const { write_(value_, out); }

 private:
  template <class T>
  static void write(const void* value, TokenStream& out) {
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_invocable_v<const T&, TokenStream&>) {
      v(out);
    } else {
      v.to_tokens(out);
    }
  }

  const void* value_;
  void (*write_)(const void*, TokenStream&);
};

// A value for the holes named `name`. A stream passed as an rvalue is moved into the output when
// the template names it exactly once, so a large generated stream is not copied a second time;
// it is copied otherwise.
struct QuoteArg {
  std::string_view name;
  const TokenTree* tree = nullptr;                   // set for a single tree, always copied
  const TokenStream* tokens = nullptr;
  TokenStream* owned_tokens = nullptr;               // set for an rvalue stream
  const TokenWriter* writer = nullptr;               // set for a value that writes itself

  QuoteArg(std::string_view n, const TokenTree& t) : name(n), tree(&t) {}
  QuoteArg(std::string_view n, const TokenStream& t) : name(n), tokens(&t) {}
  QuoteArg(std::string_view n, TokenStream&& t) : name(n), tokens(&t), owned_tokens(&t) {}
  // Written at every use, straight into the stream being rendered.
  QuoteArg(std::string_view n, const TokenWriter& w) : name(n), writer(&w) {}
};

// Templates are written by this program, so a template that does not lex, or a hole that a
// rendering gives no value for, is a bug in it: every rendering of such a template writes
// nothing and reports an internal error naming the template (`report_internal_error`), which the
// entry points report instead of the output and every test that reaches the template fails on,
// instead of leaving `#name` in the generated code.
class Template {
 public:
  explicit Template(std::string_view text);

  void render(TokenStream& out, Span span, std::initializer_list<QuoteArg> args) const;
  void render(TokenStream& out, std::initializer_list<QuoteArg> args) const {
    render(out, call_site, args);
  }

 private:
  struct Piece;
  struct Renderer;

  // How often a hole name occurs. A hole's slot is its name's index here, in the order of first
  // appearance.
  struct HoleUse {
    std::string name;
    unsigned total = 0;
  };

  std::uint32_t slot_of(std::string_view name);
  Vec<Piece> compile(const TokenStream& tokens);

  void fail(std::string_view what) const;

  std::string text_;  // for the message of `fail`
  bool lexes_ = true;
  Vec<Piece> pieces_;
  std::size_t top_level_trees_ = 0;
  Vec<HoleUse> holes_;
};

// One step of rendering, made once when the template is built so that rendering looks values up
// by slot, never by name.
struct Template::Piece {
  enum class Kind : std::uint8_t { Tree, Hole, Group };
  Kind kind = Kind::Tree;
  // Tree: the fixed tree. Group: the group as written, for its delimiter.
  TokenTree tree;
  std::uint32_t slot = 0;  // Hole
  Vec<Piece> body;         // Group: the contents
};

}  // namespace snag
