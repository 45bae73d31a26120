// Lexer: Rust source text to tokens, for the command-line tool, the templates and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "diag.hpp"
#include "source_map.hpp"
#include "token.hpp"

namespace snag {

// Lexes `map.text()`, registering a span per token. Comments are dropped; doc comments become
// `#[doc = "..."]` (or `#![doc = "..."]`) attributes, as rustc presents them to macros.
Result<TokenStream> lex(SourceMap& map);

// Lexes text whose tokens all get the call-site span (templates, tests).
Result<TokenStream> lex(std::string_view text);

}  // namespace snag
