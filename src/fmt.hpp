// Format strings: the `{field}` shorthand, and the names of explicit `name = value` arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/vec.hpp"
#include "src/ast.hpp"

namespace snagwell {

struct FmtArguments {
  snag::Vec<TokenTree> named;  // an ordered set, compared by text (raw prefix included)
};

FmtArguments explicit_named_args(snag::Cursor& input);
snag::Result<FmtArguments> try_explicit_named_args(snag::Cursor& input);
// Always succeeds: it passes over whatever it cannot split, one token tree at a time.
FmtArguments fallback_explicit_named_args(snag::Cursor& input);

// Reads the leading ASCII digits, advancing `text` past them.
std::string take_int(std::string_view& text);
// Reads `r#`? then ASCII letters, digits and `_`, advancing `text`; nothing when the text read is
// no identifier (`r#` alone, `r#self`, or empty).
std::optional<TokenTree> take_ident(std::string_view& text, Span span);

// Rewrites the display's format string and arguments so that placeholders naming fields refer to
// the bindings of the generated `fmt`; records the traits each field must implement.
void expand_shorthand(Display& display, const snag::Vec<Field>& fields);

}  // namespace snagwell
