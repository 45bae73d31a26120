#include "src/ast.hpp"

#include <string>

#include "platform/vec.hpp"
#include "src/generics.hpp"

namespace snagwell {

using snag::Result;

Field::Field() = default;
Field::Field(Field&&) noexcept = default;
Field& Field::operator=(Field&&) noexcept = default;
Field::~Field() = default;

Variant::Variant() = default;
Variant::Variant(Variant&&) noexcept = default;
Variant& Variant::operator=(Variant&&) noexcept = default;
Variant::~Variant() = default;

Struct::Struct() = default;
Struct::Struct(Struct&&) noexcept = default;
Struct& Struct::operator=(Struct&&) noexcept = default;
Struct::~Struct() = default;

Enum::Enum() = default;
Enum::Enum(Enum&&) noexcept = default;
Enum& Enum::operator=(Enum&&) noexcept = default;
Enum::~Enum() = default;

Input::Input() = default;
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;
Input::~Input() = default;

Member Member::from_ident(const TokenTree& ident) {
  Member m;
  m.named = true;
  m.ident = ident;
  return m;
}

Member Member::from_index(std::uint32_t index, Span span) {
  Member m;
  m.index = index;
  m.span = span;
  return m;
}

TokenTree Member::token() const {
  if (named) return ident;
  return TokenTree::literal(std::to_string(index), span);
}

TokenTree Member::binding() const {
  if (named) return named_field_binding(ident);
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about `"_" + std::to_string(..)`.
  std::string name = "_";
  name += std::to_string(index);
  return TokenTree::ident(name, span);
}

bool operator==(const Member& a, const Member& b) {
  if (a.named != b.named) return false;
  if (a.named) return a.ident.text == b.ident.text && a.ident.raw == b.ident.raw;
  return a.index == b.index;
}

namespace {

Result<Field> field_from_parsed(std::uint32_t position, const snag::Field& node,
                                const ParamsInScope& scope, Span default_span) {
  Field f;
  f.node = &node;
  SNAG_TRY_ASSIGN(f.attrs, get(node.attrs));
  f.member = node.ident ? Member::from_ident(*node.ident) : Member::from_index(position, default_span);
  f.ty = &node.ty;
  f.contains_type_param = scope.intersects(node.ty);
  return f;
}

Result<snag::Vec<Field>> multiple_from_parsed(const snag::Fields& fields,
                                                const ParamsInScope& scope, Span default_span) {
  snag::Vec<Field> out;
  out.reserve(fields.fields.size());
  std::uint32_t position = 0;
  for (const snag::Field& node : fields.fields) {
    SNAG_TRY_ASSIGN(Field f, field_from_parsed(position++, node, scope, default_span));
    out.push_back(std::move(f));
  }
  return out;
}

Result<Variant> variant_from_parsed(const snag::Variant& node, const ParamsInScope& scope,
                                    Span enum_span) {
  Variant v;
  v.node = &node;
  SNAG_TRY_ASSIGN(v.attrs, get(node.attrs));
  Span default_span = span(v.attrs).value_or(enum_span);
  v.ident = node.ident;
  SNAG_TRY_ASSIGN(v.fields, multiple_from_parsed(node.fields, scope, default_span));
  return v;
}

Result<Input> struct_from_parsed(const snag::DeriveInput& node) {
  Input input;
  input.kind = Input::Kind::Struct;
  Struct& s = input.struct_item;
  s.node = &node;
  SNAG_TRY_ASSIGN(s.attrs, get(node.attrs));
  ParamsInScope scope(node.generics);
  Span default_span = span(s.attrs).value_or(snag::call_site);
  SNAG_TRY_ASSIGN(s.fields, multiple_from_parsed(node.fields, scope, default_span));
  s.ident = node.ident;
  s.generics = &node.generics;
  return input;
}

Result<Input> enum_from_parsed(const snag::DeriveInput& node) {
  Input input;
  input.kind = Input::Kind::Enum;
  Enum& e = input.enum_item;
  e.node = &node;
  SNAG_TRY_ASSIGN(e.attrs, get(node.attrs));
  ParamsInScope scope(node.generics);
  Span default_span = span(e.attrs).value_or(snag::call_site);
  e.variants.reserve(node.variants.size());
  for (const snag::Variant& vnode : node.variants) {
    SNAG_TRY_ASSIGN(Variant variant, variant_from_parsed(vnode, scope, default_span));
    // An enum's display or transparent attribute stands for every variant that has none.
    if (!variant.attrs.display) {
      if (e.attrs.display) {
        variant.attrs.display = e.attrs.display;
      } else if (!variant.attrs.transparent) {
        variant.attrs.transparent = e.attrs.transparent;
      }
    }
    e.variants.push_back(std::move(variant));
  }
  e.ident = node.ident;
  e.generics = &node.generics;
  return input;
}

}  // namespace

Result<Input> from_parsed(const snag::DeriveInput& node) {
  switch (node.kind) {
    case snag::DeriveInput::Kind::Struct:
      return struct_from_parsed(node);
    case snag::DeriveInput::Kind::Enum:
      return enum_from_parsed(node);
    case snag::DeriveInput::Kind::Union:
      break;
  }
  return snag::Error::spanning("union as errors are not supported", node.tokens);
}

}  // namespace snagwell
