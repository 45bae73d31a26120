// The derive as a function of tokens: parse the declaration, derive, or report why not.
#pragma once

#include <vector>

#include "platform/diag.hpp"
#include "platform/token.hpp"

namespace snagwell {

// What one call of the derive gives: the diagnostics, in order, and the generated items. A
// declaration that was rejected gets the fallback implementations beside its one diagnostic;
// tokens that are no declaration get the parser's diagnostics and no items.
struct Expansion {
  std::vector<snag::Message> diagnostics;
  snag::TokenStream tokens;
};

// Parses the declaration and derives. Never fails.
Expansion expand(const snag::TokenStream& input);

// What the host receives: the diagnostics as `compile_error!` invocations, then the items.
snag::TokenStream derive_error(const snag::TokenStream& input);

}  // namespace snagwell
