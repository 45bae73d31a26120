// Validation: where each helper attribute may stand and how field roles may combine. The first
// rule that fails is the one diagnostic.
#pragma once


#include "platform/vec.hpp"
#include "src/ast.hpp"

namespace snagwell {

snag::Status validate(const Input& input);
snag::Status validate(const Struct& s);
snag::Status validate(const Enum& e);
snag::Status validate(const Variant& v);
snag::Status validate(const Field& f);
snag::Status check_non_field_attrs(const Attrs& attrs);
snag::Status check_field_attrs(const snag::Vec<Field>& fields);
bool same_member(const Field& a, const Field& b);
bool contains_non_static_lifetime(const snag::Type& ty);

}  // namespace snagwell
