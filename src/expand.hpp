// Expansion: the driver, the fallback output, the shared generation helpers, and the trait
// implementations of structs and enums.
#pragma once


#include "platform/vec.hpp"
#include "src/ast.hpp"
#include "src/lib.hpp"

namespace snagwell {

// Never fails: an error becomes the fallback output.
Expansion derive(const snag::DeriveInput& node, const Options& options = {});
snag::Result<TokenStream> try_expand(const snag::DeriveInput& node, const Options& options = {});
// The error's messages as the diagnostics, with minimal error-trait and `Display`
// implementations as the tokens.
Expansion fallback(const snag::DeriveInput& node, snag::Error error);

TokenStream impl_struct(Struct input, const Options& options = {});
TokenStream impl_enum(Enum input, const Options& options = {});

// Generation helpers; each appends to `out`.
void fields_pat(TokenStream& out, const snag::Vec<Field>& fields);
// The field's type, or the `T` of a field written `Option<T>`.
void unoptional_type(TokenStream& out, const Field& field);
void use_as_display(TokenStream& out, bool flag);
void from_initializer(TokenStream& out, const Field& from_field, const Field* backtrace_field);

}  // namespace snagwell
