// The derive as a function of tokens: parse the declaration, derive, or report why not.
#pragma once

#include "platform/token.hpp"

namespace snagwell {

snag::TokenStream derive_error(const snag::TokenStream& input);

}  // namespace snagwell
