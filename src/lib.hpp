// The derive's entry: the diagnostics as `compile_error!`, and the C entry the shim calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/token.hpp"
#include "src/expand.hpp"

namespace snagwell {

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
