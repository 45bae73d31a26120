// Wire format between the Rust shim and the C++ core: one byte buffer each way, little-endian.
//
//   header   "SNW" then the version byte 3
//   record   tag u8, then by tag:
//     0 ident     span u32, flags u8 (bit 0: raw), length u32, UTF-8 name without `r#`
//     1 punct     span u32, character u8 (ASCII), spacing u8 (0 alone, 1 joint)
//     2 literal   span u32, length u32, UTF-8 text as written
//     3 open      delimiter u8 (0 parenthesis, 1 brace, 2 bracket, 3 none), span u32 (whole),
//                 open u32, close u32
//     4 close     ends the innermost open group
//     6 again     span u32, index u32: the identifier of the index-th ident record (from 0)
//                 of this buffer, with this span
//
// `encode` writes each distinct identifier (name and rawness) once as an ident record and its
// later occurrences as `again` records, so that the host checks and builds each name once.
//
// Span handles are opaque here: 0 is the call site, others index the Rust side's span table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diag.hpp"
#include "token.hpp"

namespace snag {

inline constexpr std::uint8_t wire_version = 3;

// Fails on a truncated or malformed buffer, and on groups nested deeper than `max_depth`.
Result<TokenStream> decode(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> encode(const TokenStream& tokens);

}  // namespace snag
