// The internal parsers of declarations (syntax.cpp: generics, where clauses, visibility, fields,
// variants) and of types (syntax_type.cpp: types, paths, bounds, generic arguments, attributes).
// The two halves call each other (a field has a type, a type's `for<...>` has generics), so what
// they share and what one defines for the other is declared here once. Nothing but those two
// files includes this header.
//
// The internal parsers take the nesting depth of the construct they parse; every recursion goes
// through `type`, `bound` or `generics`, which refuse to go past `max_depth`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syntax.hpp"

namespace snag::syntax_parts {

using Depth = std::size_t;
using TypePtr = Shared<Type>;

enum class PathStyle : std::uint8_t {
  Type,  // `Vec<T>`, `Fn(A) -> B`
  Expr,  // `Vec::<T>::new`: arguments only after `::`
  Mod,   // attribute and visibility paths: identifiers only, keywords allowed
};

// Small helpers both halves use, with internal linkage as helpers of one file have: each half
// gets its own copy and compiles it as it would a helper of its own (a unity unit that holds both
// halves reads this header once, so they are defined once there too).
namespace {

constexpr std::string_view too_deep_message = "nesting too deep";

Error too_deep(const Cursor& c) { return c.error(too_deep_message); }

// A word no edition lets name an item, field or parameter. A crate of a later edition cannot
// have one of `is_name_in_2015`'s words as a name here (the compiler parses the item before the
// derive sees it), so reading them as names misreads no later crate.
bool is_reserved(std::string_view word) {
  return word == "_" || (is_keyword(word) && !is_name_in_2015(word));
}

// An identifier that may name an item, field or parameter.
bool is_name(const TokenTree* t) {
  return t && t->is_ident() && (t->raw || !is_reserved(t->text));
}

// A `:` that is not the start of `::`.
bool peek_colon(const Cursor& c) { return c.peek_punct(":") && !c.peek_punct("::"); }

// A `=` that is not the start of `==` or `=>`.
bool peek_eq(const Cursor& c) {
  return c.peek_punct("=") && !c.peek_punct("==") && !c.peek_punct("=>");
}

bool peek_group(const Cursor& c, Delimiter d, std::size_t offset = 0) {
  const TokenTree* t = c.peek(offset);
  return t && t->is_group(d);
}

// Fails unless the cursor has consumed its whole group.
Status expect_end(const Cursor& c) {
  if (!c.eof()) return c.error("unexpected token");
  return Ok{};
}

}  // namespace

// Defined in syntax_type.cpp.
bool can_begin_bound(const Cursor& c);
Status bounds(Cursor& c, Depth depth, bool allow_plus);
Result<Path> plain_path(Cursor& c, Depth depth, PathStyle style);
Status bound_lifetimes(Cursor& c, Depth depth);
Result<Type> type(Cursor& c, Depth depth, bool allow_plus);
Result<Vec<GenericArgument>> generic_args(Cursor& c, Depth depth);

// Defined in syntax.cpp.
Result<Generics> generics(Cursor& c, Depth depth);

}  // namespace snag::syntax_parts
