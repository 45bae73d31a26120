// Expansion: the driver, the fallback output, the shared generation helpers, and the trait
// implementations of structs and enums.
#pragma once

#include "platform/diag.hpp"
#include "platform/token.hpp"
#include "platform/vec.hpp"
#include "src/ast.hpp"

namespace snagwell {

// What one call of the derive gives: the diagnostics, in order, and the generated items. A
// declaration that was rejected gets the fallback implementations beside its one diagnostic;
// tokens that are no declaration get the parser's diagnostics and no items.
struct Expansion {
  snag::Vec<snag::Message> diagnostics;
  snag::TokenStream tokens;
};

// What the compiler that builds the generated code offers it.
struct Options {
  // The standard library has `std::error::Request` (nightly's error_generic_member_access), so a
  // type with a backtrace field gets a `provide` method. Without it the field is still checked
  // and given to `From`, but no `provide` is written, since it could not compile.
  bool provide = true;
};

// Parses the declaration and derives. Never fails.
Expansion expand(const snag::TokenStream& input, const Options& options = {});

// Never fails: an error becomes the fallback output.
Expansion derive(const snag::DeriveInput& node, const Options& options = {});
snag::Result<TokenStream> try_expand(const snag::DeriveInput& node, const Options& options = {});
// The error's messages as the diagnostics, with minimal error-trait and `Display`
// implementations as the tokens.
Expansion fallback(const snag::DeriveInput& node, snag::Error error);

TokenStream impl_struct(Struct input, const Options& options = {});
TokenStream impl_enum(Enum input, const Options& options = {});

// Generation helpers; those that take `out` append to it.
void fields_pat(TokenStream& out, const snag::Vec<Field>& fields);
// The `T` of a path type whose last segment is `Option<T>`, or null.
const snag::Type* type_parameter_of_option(const snag::Type& ty);
inline bool type_is_option(const snag::Type& ty) {
  return type_parameter_of_option(ty) != nullptr;
}
// The field's type, or the `T` of a field written `Option<T>`.
void unoptional_type(TokenStream& out, const Field& field);
void use_as_display(TokenStream& out, bool flag);
void from_initializer(TokenStream& out, const Field& from_field, const Field* backtrace_field);

}  // namespace snagwell
