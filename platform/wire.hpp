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
//     5 text      length u32, ASCII text: a run of tokens at the call site, as the printer
//                 (`to_string`) spells them; the host lexes it back into those tokens
//     6 again     span u32, index u32: the identifier of the index-th ident record (from 0)
//                 of this buffer, with this span
//
// `encode` writes each distinct identifier (name and rawness) once as an ident record and its
// later occurrences as `again` records, so that the host checks and builds each name once.
//
// Span handles are opaque here: 0 is the call site, others index the Rust side's span table.
//
// Text records appear only in the core's answer, never in what the shim sends. `encode` writes
// every maximal run of sibling trees that can go into one as a single text record; a tree can
// when it is at the call site (a group: all three spans), holds no literal, and its text lexes
// back to the same tokens:
//   - identifiers are `[A-Za-z_][A-Za-z0-9_]*` (raw ones other than `_`, `self`, `super`,
//     `crate` and `Self`);
//   - punctuation is one of `=<>!~+-*/%^&|@.,;:#$?'`; a `'` must be joined to a plain
//     identifier (a lifetime); joined punctuation must be followed by a tree of the same run
//     (or end its group) and may not fuse into `//`, `/*`, `*/` or `##`;
//   - groups have visible delimiters and only such trees inside; invisible groups stay records.
// A run does not start with `#!` unless a bracket group follows, which the host's lexer would
// otherwise take for a first line to skip. Such a run costs the host one lexer call instead of a
// call per token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diag.hpp"
#include "token.hpp"

namespace snag {

inline constexpr std::uint8_t wire_version = 3;

// Whether `encode` may write text records. A buffer meant for `decode` (what the shim sends)
// must be written without them. The C entry writes none either: measured inside rustc, lexing
// the runs (most are one to three tokens between tokens with the user's spans) cost the host
// more than building those tokens one by one.
enum class TextRuns : bool { Off, On };

// Fails on a truncated or malformed buffer, on text records, and on groups nested deeper than
// `max_depth`.
Result<TokenStream> decode(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> encode(const TokenStream& tokens, TextRuns runs = TextRuns::Off);

}  // namespace snag
