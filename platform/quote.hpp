// Quote templates: generation code written as Rust text with holes, lexed once and rendered many
// times. `#name` interpolates a value; `#( ... )*` and `#( ... ),*` repeat their contents once per
// element of the lists named inside (all such lists must have one length), with the separator
// between repetitions. Every fixed token, group delimiters included, gets the span the caller
// names; interpolated tokens keep their own.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "token.hpp"

namespace snag {

struct QuoteArg {
  std::string_view name;
  const TokenStream* tokens = nullptr;
  const std::vector<TokenStream>* list = nullptr;

  QuoteArg(std::string_view n, const TokenStream& t) : name(n), tokens(&t) {}
  QuoteArg(std::string_view n, const std::vector<TokenStream>& l) : name(n), list(&l) {}
};

class Template {
 public:
  // `text` must lex; templates are written by this program, so a malformed one is a bug that
  // renders as nothing rather than a crash.
  explicit Template(std::string_view text);

  void render(TokenStream& out, Span span, std::initializer_list<QuoteArg> args) const;
  void render(TokenStream& out, std::initializer_list<QuoteArg> args) const {
    render(out, call_site, args);
  }

 private:
  TokenStream tokens_;
};

}  // namespace snag
