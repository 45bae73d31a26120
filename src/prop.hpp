// Field roles: which field is the source, the `from` field, the backtrace; and what an enum has.
#pragma once


#include "platform/vec.hpp"
#include "src/ast.hpp"

namespace snagwell {

const Field* from_field(const snag::Vec<Field>& fields);
const Field* source_field(const snag::Vec<Field>& fields);
const Field* backtrace_field(const snag::Vec<Field>& fields);
// The backtrace field unless it is the `from` field itself.
const Field* distinct_backtrace_field(const Field* backtrace, const Field* from);
const Field* distinct_backtrace_field(const snag::Vec<Field>& fields);

template <class Item>
const Field* from_field(const Item& item) { return from_field(item.fields); }
template <class Item>
const Field* source_field(const Item& item) { return source_field(item.fields); }
template <class Item>
const Field* backtrace_field(const Item& item) { return backtrace_field(item.fields); }

// A path type whose last segment is `Backtrace` without generic arguments.
bool type_is_backtrace(const snag::Type& ty);
bool is_backtrace(const Field& field);
// `source` of `#[source]`, else `from` of `#[from]`, else the member's span.
Span source_span(const Field& field);

bool has_source(const Enum& e);
bool has_display(const Enum& e);
bool has_backtrace(const Enum& e);

}  // namespace snagwell
