/*
 * Picks the field that plays each error role by scanning parsed fields in order, and asks the same
 * of an enum's variants. Attributes are searched across all fields before a name or type counts,
 * so a marked field wins wherever it stands. Field lookups return null when nothing matches,
 * otherwise a pointer into the caller's vector, valid only while that vector stays unchanged.
 */
#include "src/prop.hpp"

#include "platform/vec.hpp"
#include "src/span.hpp"

namespace snagwell {

const Field* from_field(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    if (f.attrs.from) return &f;
  }
  return nullptr;
}

const Field* source_field(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    // A `from` field is also the source, so the first field carrying either attribute wins.
    if (f.attrs.from || f.attrs.source) return &f;
  }
  // A field called `source` is the source without any attribute; positional fields never are.
  for (const Field& f : fields) {
    if (f.member.named && f.member.ident.is_ident("source")) return &f;
  }
  return nullptr;
}

const Field* backtrace_field(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    if (f.attrs.backtrace) return &f;
  }
  for (const Field& f : fields) {
    if (is_backtrace(f)) return &f;
  }
  return nullptr;
}

const Field* distinct_backtrace_field(const Field* backtrace, const Field* from) {
  if (!backtrace) return nullptr;
  // Compares members, not addresses, so null means either no backtrace or one already covered by
  // `from`.
  if (from && from->member == backtrace->member) return nullptr;
  return backtrace;
}

const Field* distinct_backtrace_field(const snag::Vec<Field>& fields) {
  return distinct_backtrace_field(backtrace_field(fields), from_field(fields));
}

bool type_is_backtrace(const snag::Type& written) {
  const snag::Type& ty = written.ungrouped();
  if (ty.kind != snag::Type::Kind::Path || ty.path.segments.empty()) return false;
  const snag::PathSegment& last = ty.path.segments.back();
  if (!last.ident.is_ident("Backtrace")) return false;
  if (last.args == snag::PathSegment::Args::None) return true;
  // Empty brackets count as no arguments: `Backtrace<>` matches, `Backtrace<T>` does not.
  return last.args == snag::PathSegment::Args::AngleBracketed && last.arguments.empty();
}

bool is_backtrace(const Field& field) { return type_is_backtrace(*field.ty); }

Span source_span(const Field& field) {
  if (field.attrs.source) return field.attrs.source->path_first_span();
  if (field.attrs.from) return field.attrs.from->path_first_span();
  return member_span(field.member);
}

bool has_source(const Enum& e) {
  for (const Variant& v : e.variants) {
    if (source_field(v) || v.attrs.transparent) return true;
  }
  return false;
}

bool has_display(const Enum& e) {
  if (e.attrs.display || e.attrs.transparent) return true;
  for (const Variant& v : e.variants) {
    if (v.attrs.display) return true;
  }
  // With no display attribute anywhere, every variant must be transparent; an enum without
  // variants passes too.
  for (const Variant& v : e.variants) {
    if (!v.attrs.transparent) return false;
  }
  return true;
}

bool has_backtrace(const Enum& e) {
  for (const Variant& v : e.variants) {
    if (backtrace_field(v)) return true;
  }
  return false;
}

}  // namespace snagwell
