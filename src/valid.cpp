/*
 * Rejects a parsed struct or enum whose helper attributes stand in the wrong place or contradict
 * each other, before any use is made of its field roles. Control goes from the input to the struct
 * or enum, and for an enum to each variant in turn; both structs and variants end in the same two
 * field passes, one over the field list as a whole and one over single fields. Each step returns
 * on its first error, so the order of the checks decides which diagnostic is seen. Nothing is kept
 * between calls.
 */
#include "src/valid.hpp"

#include <string>

#include "platform/string_index.hpp"
#include "platform/vec.hpp"
#include "src/prop.hpp"

namespace snagwell {

using snag::Error;
using snag::Status;

namespace {

const Field* first_with_source(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    if (f.attrs.source) return &f;
  }
  return nullptr;
}

Status validate_fields(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    SNAG_TRY(validate(f));
  }
  return snag::Ok{};
}

// The compared text has no apostrophe: `'static` is matched as `static`.
bool is_static(const snag::Lifetime& lt) { return lt.ident.text == "static"; }

// For each field attribute, the first field of a list that carries it.
struct FirstWith {
  // Parallel to `field_attributes`: entry k belongs to table row k and stays null while no field
  // carries that attribute. The pointers lead into the caller's field list, which must outlive
  // this object.
  const Field* fields[std::size(field_attributes)] = {};

  // Finds the table row by its member pointer, so callers don't depend on the order of the rows.
  // Null means that no field has the attribute or that the slot isn't in the table.
  const Field* of(const snag::Attribute* Attrs::*slot) const {
    for (std::size_t k = 0; k < std::size(field_attributes); ++k) {
      if (field_attributes[k].slot == slot) return fields[k];
    }
    return nullptr;
  }
};

}  // namespace

Status validate(const Input& input) {
  if (input.is_struct()) return validate(input.struct_item);
  return validate(input.enum_item);
}

Status validate(const Struct& s) {
  SNAG_TRY(check_non_field_attrs(s.attrs));
  if (s.attrs.transparent) {
    if (s.fields.size() != 1) {
      return Error::spanning("#[error(transparent)] requires exactly one field",
                             s.attrs.transparent->attribute->tokens);
    }
    // Looks at the `source` slot alone; a `from` slot doesn't trigger this error.
    if (const Field* f = first_with_source(s.fields)) {
      return Error::spanning("transparent error struct can't contain #[source]",
                             f->attrs.source->tokens);
    }
  }
  SNAG_TRY(check_field_attrs(s.fields));
  return validate_fields(s.fields);
}

Status validate(const Enum& e) {
  SNAG_TRY(check_non_field_attrs(e.attrs));
  bool display = has_display(e);
  for (const Variant& v : e.variants) {
    // Runs before the display check below, so a variant's own error is reported ahead of its
    // missing display attribute.
    SNAG_TRY(validate(v));
    if (display && !v.attrs.display && !v.attrs.transparent) {
      return Error::spanning("missing #[error(\"...\")] display attribute", v.node->tokens);
    }
  }
  // Keyed by the printed tokens of the type, so what is compared is spelling. With `A(#[from] X)`
  // and `B(#[from] X)`, the second insert adds nothing and the error lands on the field of `B`.
  snag::StringIndex from_types;
  for (const Variant& v : e.variants) {
    const Field* f = from_field(v);
    if (!f) continue;
    if (!from_types.insert(snag::to_string(f->ty->tokens)).added) {
      return Error::spanning(
          "cannot derive From because another variant has the same source type", f->node->tokens);
    }
  }
  return snag::Ok{};
}

Status validate(const Variant& v) {
  SNAG_TRY(check_non_field_attrs(v.attrs));
  if (v.attrs.transparent) {
    if (v.fields.size() != 1) {
      return Error::spanning("#[error(transparent)] requires exactly one field", v.node->tokens);
    }
    if (const Field* f = first_with_source(v.fields)) {
      return Error::spanning("transparent variant can't contain #[source]",
                             f->attrs.source->tokens);
    }
  }
  SNAG_TRY(check_field_attrs(v.fields));
  return validate_fields(v.fields);
}

Status validate(const Field& f) {
  if (f.attrs.display) {
    return Error::spanning(
        "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum "
        "variant",
        f.attrs.display->attribute->tokens);
  }
  return snag::Ok{};
}

Status check_non_field_attrs(const Attrs& attrs) {
  // Goes in table order, so with several misplaced attributes the one listed first in the table is
  // reported, wherever it was written.
  for (const FieldAttribute& field_attribute : field_attributes) {
    if (const snag::Attribute* attr = attrs.*field_attribute.slot) {
      return Error::spanning("not expected here; the #[" + std::string(field_attribute.name) +
                                 "] attribute belongs on a specific field",
                             attr->tokens);
    }
  }
  if (attrs.display && attrs.transparent) {
    return Error::spanning("cannot have both #[error(transparent)] and a display attribute",
                           attrs.display->attribute->tokens);
  }
  return snag::Ok{};
}

Status check_field_attrs(const snag::Vec<Field>& fields) {
  // The first field that carries each field attribute, in the table's order.
  FirstWith first;
  bool has_backtrace_type = false;
  for (const Field& f : fields) {
    for (std::size_t k = 0; k < std::size(field_attributes); ++k) {
      const snag::Attribute* attr = f.attrs.*field_attributes[k].slot;
      if (!attr) continue;
      // An earlier field already holds this role, so the error points at the later attribute.
      if (first.fields[k]) {
        return Error::spanning(
            "duplicate #[" + std::string(field_attributes[k].name) + "] attribute", attr->tokens);
      }
      first.fields[k] = &f;
    }
    if (f.attrs.backtrace) has_backtrace_type = true;
    if (f.attrs.transparent) {
      return Error::spanning(
          "#[error(transparent)] needs to go outside the enum or struct, not on an individual "
          "field",
          f.attrs.transparent->attribute->tokens);
    }
    if (is_backtrace(f)) has_backtrace_type = true;
  }
  const Field* from = first.of(&Attrs::from);
  const Field* source = first.of(&Attrs::source);
  const Field* backtrace = first.of(&Attrs::backtrace);
  // Both attributes may sit together on one field; only a split across two fields is an error.
  if (from && source && !same_member(*from, *source)) {
    return Error::spanning("#[from] is only supported on the source field, not any other field",
                           from->attrs.from->tokens);
  }
  if (from) {
    // The `#[from]` field itself counts as one, and a separate backtrace field raises the limit to
    // two. For example, `#[from] a, b` with no backtrace gives 2 > 1 and fails, while `#[from] a,
    // #[backtrace] b` gives 2 > 2, which is false, and passes.
    std::size_t max_fields = 1;
    if (backtrace) {
      max_fields = same_member(*backtrace, *from) ? 1 : 2;
    } else if (has_backtrace_type) {
      max_fields = 2;
    }
    if (fields.size() > max_fields) {
      return Error::spanning("deriving From requires no fields other than source and backtrace",
                             from->attrs.from->tokens);
    }
  }
  // When both are set, the check above has already ensured they name the same member, so the
  // preference matters only when one is null.
  if (const Field* f = source ? source : from) {
    if (contains_non_static_lifetime(*f->ty)) {
      return Error::spanning(
          "non-static lifetimes are not allowed in the source of an error, because "
          "std::error::Error requires the source is dyn Error + 'static",
          f->node->tokens);
    }
  }
  return snag::Ok{};
}

bool same_member(const Field& a, const Field& b) { return a.member == b.member; }

// Recurses through generic type arguments. For `Box<Foo<'a>>`, the last segment `Box` has a type
// argument `Foo<'a>`, whose own argument `'a` isn't static, so the result is true; `Foo<'static>`
// gives false.
bool contains_non_static_lifetime(const snag::Type& written) {
  using Kind = snag::Type::Kind;
  const snag::Type& ty = written.ungrouped();
  switch (ty.kind) {
    case Kind::Path: {
      // Calling `back()` on an empty list would be undefined behaviour.
      if (ty.path.segments.empty()) return false;
      const snag::PathSegment& last = ty.path.segments.back();
      if (last.args != snag::PathSegment::Args::AngleBracketed) return false;
      for (const snag::GenericArgument& arg : last.arguments) {
        using ArgKind = snag::GenericArgument::Kind;
        if (arg.kind == ArgKind::Lifetime && arg.lifetime && !is_static(*arg.lifetime)) return true;
        if (arg.kind == ArgKind::Type && arg.type && contains_non_static_lifetime(*arg.type)) {
          return true;
        }
      }
      return false;
    }
    case Kind::Reference:
      // A reference with no written lifetime, such as `&str`, yields false here.
      return ty.lifetime && !is_static(*ty.lifetime);
    default:
      return false;
  }
}

}  // namespace snagwell
