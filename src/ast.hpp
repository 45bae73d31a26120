// Input model: the typed picture of one declaration, with the helper attributes of every item.
// Records borrow from the parsed declaration, which outlives them.
#pragma once

#include <cstdint>

#include "platform/vec.hpp"
#include "src/attr.hpp"

namespace snagwell {

class ParamsInScope;

// How a field is addressed: by name, or by position with the span it is reported under.
struct Member {
  bool named = false;
  TokenTree ident;           // named
  std::uint32_t index = 0;   // positional
  Span span = snag::call_site;  // positional

  static Member from_ident(const TokenTree& ident);
  static Member from_index(std::uint32_t index, Span span);
  // The identifier, or the unsuffixed integer literal of the index with its span.
  TokenTree token() const;
  // The local a generated pattern binds the field to, which the code that uses the field names:
  // a named field's `named_field_binding`, `_` and the index for a positional one, with the
  // member's span.
  TokenTree binding() const;
  void to_tokens(TokenStream& out) const { out.push_back(token()); }
  // Equality ignores spans.
  friend bool operator==(const Member& a, const Member& b);
};

struct Field {
  const snag::Field* node = nullptr;
  Attrs attrs;
  Member member;
  const snag::Type* ty = nullptr;
  bool contains_type_param = false;
};

struct Variant {
  const snag::Variant* node = nullptr;
  Attrs attrs;
  TokenTree ident;
  snag::Vec<Field> fields;
};

struct Struct {
  const snag::DeriveInput* node = nullptr;
  Attrs attrs;
  TokenTree ident;
  const snag::Generics* generics = nullptr;
  snag::Vec<Field> fields;
};

struct Enum {
  const snag::DeriveInput* node = nullptr;
  Attrs attrs;
  TokenTree ident;
  const snag::Generics* generics = nullptr;
  snag::Vec<Variant> variants;
};

// One declaration: a struct or an enum, as `kind` says; the record of the other kind stays empty.
struct Input {
  enum class Kind : std::uint8_t { Struct, Enum };
  Kind kind = Kind::Struct;
  Struct struct_item;
  Enum enum_item;

  bool is_struct() const { return kind == Kind::Struct; }
};

snag::Result<Input> from_parsed(const snag::DeriveInput& node);

}  // namespace snagwell
