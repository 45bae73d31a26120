// The derive as a function of tokens: parse the declaration, derive, or report why not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/diag.hpp"
#include "platform/token.hpp"
#include "platform/vec.hpp"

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

// What the host receives: the diagnostics as `compile_error!` invocations, then the items.
snag::TokenStream derive_error(const snag::TokenStream& input, const Options& options = {});

// The bits of the C entry's `options`; 0 asks for everything the derive can write.
inline constexpr std::uint32_t option_omit_provide = 1;

}  // namespace snagwell

// The C entry, as the shim declares it: the derive over one encoded token buffer. Returns 0 with
// the encoded output in `*out`, or nonzero with a UTF-8 message in `*out` saying what failed;
// either buffer is released with `snagwell_free`.
extern "C" int snagwell_derive_error(const std::uint8_t* in, std::size_t in_len,
                                     std::uint32_t options, std::uint8_t** out,
                                     std::size_t* out_len);
extern "C" void snagwell_free(std::uint8_t* ptr, std::size_t len);
