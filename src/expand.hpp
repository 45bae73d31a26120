// Expansion: the driver, the fallback output, the shared generation helpers, and the trait
// implementations of structs and enums.
#pragma once

#include <vector>

#include "src/ast.hpp"

namespace snagwell {

// Never fails: an error becomes the fallback output.
TokenStream derive(const snag::DeriveInput& node);
snag::Result<TokenStream> try_expand(const snag::DeriveInput& node);
// The diagnostics, then minimal error-trait and `Display` implementations.
TokenStream fallback(const snag::DeriveInput& node, snag::Error error);

TokenStream impl_struct(Struct input);
TokenStream impl_enum(Enum input);

// Generation helpers.
TokenStream fields_pat(const std::vector<Field>& fields);
const snag::Type* type_parameter_of_option(const snag::Type& ty);
bool type_is_option(const snag::Type& ty);
TokenStream unoptional_type(const snag::Type& ty);
// The field's type, or the `T` of a field written `Option<T>`.
TokenStream unoptional_type(const Field& field);
TokenStream use_as_display(bool flag);
TokenStream from_initializer(const Field& from_field, const Field* backtrace_field);

}  // namespace snagwell
