/*
 * Builds the input model from a parsed declaration. `from_parsed` picks the struct or enum path by
 * kind; both read the attributes, name and generics through `item_from_parsed`, then build the
 * fields against one `ParamsInScope` made from the generics. Attributes are read before fields,
 * because their span becomes the default for positional fields. The result keeps pointers into the
 * parsed node, so the node must outlive it.
 */
#include "src/ast.hpp"

#include <string>

#include "platform/vec.hpp"
#include "src/generics.hpp"

namespace snagwell {

using snag::Result;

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
  // Index 3 gives `_3`. `parse_token_expr` makes the same name from the shorthand `.3`, so the two
  // must change together, or format arguments would name a local that the pattern does not bind.
  name += std::to_string(index);
  return TokenTree::ident(name, span);
}

bool operator==(const Member& a, const Member& b) {
  if (a.named != b.named) return false;
  // Rawness counts as well as text, so `r#x` and `x` are different members here.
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
  // Settled once here; the bounds code in expand.cpp adds a bound for a field only when this is
  // true.
  f.contains_type_param = scope.intersects(node.ty);
  return f;
}

Result<snag::Vec<Field>> multiple_from_parsed(const snag::Fields& fields,
                                                const ParamsInScope& scope, Span default_span) {
  snag::Vec<Field> out;
  out.reserve(fields.fields.size());
  std::uint32_t position = 0;
  for (const snag::Field& node : fields.fields) {
    // The position advances for named fields too, though only unnamed ones store it. It equals the
    // index in `out`, which is how placeholder traits refer to fields.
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
  // Needs the attributes read above. A variant with neither a format string nor `transparent`
  // falls back to the enum's span, so its positional fields point at the enum's own attribute if
  // there is one.
  Span default_span = span(v.attrs).value_or(enum_span);
  v.ident = node.ident;
  SNAG_TRY_ASSIGN(v.fields, multiple_from_parsed(node.fields, scope, default_span));
  return v;
}

// What a struct and an enum read alike from the declaration: its attributes, name and generics.
// Gives the span its positional fields are reported under when nothing nearer names one.
template <class Item>
Result<Span> item_from_parsed(Item& item, const snag::DeriveInput& node) {
  item.node = &node;
  SNAG_TRY_ASSIGN(item.attrs, get(node.attrs));
  item.ident = node.ident;
  item.generics = &node.generics;
  return span(item.attrs).value_or(snag::call_site);
}

Result<Input> struct_from_parsed(const snag::DeriveInput& node) {
  Input input;
  input.kind = Input::Kind::Struct;
  Struct& s = input.struct_item;
  SNAG_TRY_ASSIGN(const Span default_span, item_from_parsed(s, node));
  ParamsInScope scope(node.generics);
  SNAG_TRY_ASSIGN(s.fields, multiple_from_parsed(node.fields, scope, default_span));
  return input;
}

Result<Input> enum_from_parsed(const snag::DeriveInput& node) {
  Input input;
  input.kind = Input::Kind::Enum;
  Enum& e = input.enum_item;
  SNAG_TRY_ASSIGN(const Span default_span, item_from_parsed(e, node));
  ParamsInScope scope(node.generics);
  e.variants.reserve(node.variants.size());
  for (const snag::Variant& vnode : node.variants) {
    SNAG_TRY_ASSIGN(Variant variant, variant_from_parsed(vnode, scope, default_span));
    // An enum's display or transparent attribute stands for every variant that has none.
    if (!variant.attrs.display) {
      // Copied, not moved: later variants may need it too, and the shorthand is afterwards
      // rewritten in each copy against that variant's own fields.
      if (e.attrs.display) {
        variant.attrs.display = e.attrs.display;
      } else if (!variant.attrs.transparent) {
        // Reached only when the enum has no display. With `#[error(transparent)]` on the enum, a
        // bare variant `A` becomes transparent, while `B` with its own `#[error("b")]` is left
        // alone.
        variant.attrs.transparent = e.attrs.transparent;
      }
    }
    e.variants.push_back(std::move(variant));
  }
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
      // Leaves the switch for the error below. There is no `default`, so a compiler that warns
      // about unhandled enumerators will point here when a kind is added.
      break;
  }
  return snag::Error::spanning("union as errors are not supported", node.tokens);
}

}  // namespace snagwell
