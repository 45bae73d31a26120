// Wire format between the Rust shim and the C++ core: one byte buffer each way. The header and
// the records are declared once, in wire_records.def, from which the shim's side is generated;
// wire_records.hpp holds the records as C++ values and the writer.
//
// Span handles are opaque here: 0 is the call site, others index the Rust side's span table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diag.hpp"
#include "token.hpp"
#include "vec.hpp"

namespace snag {

#define WIRE_VERSION(version) inline constexpr std::uint8_t wire_version = version;
#include "wire_records.def"

// Fails on a truncated or malformed buffer. Groups may nest to any depth.
Result<TokenStream> decode(const std::uint8_t* data, std::size_t size);

// Writes each distinct identifier (name and rawness) once as an Ident record and its later
// occurrences as IdentAgain records, so that the host checks and builds each name once.
Vec<std::uint8_t> encode(const TokenStream& tokens);

}  // namespace snag
