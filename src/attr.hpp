// Helper attributes: the records read from `#[error(...)]`, `#[source]`, `#[backtrace]` and
// `#[from]`, the formatting traits, and the rendering of a display attribute.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/diag.hpp"
#include "platform/parse.hpp"
#include "platform/syntax.hpp"
#include "platform/vec.hpp"

namespace snagwell {

using snag::Span;
using snag::TokenStream;
using snag::TokenTree;

// Formatting traits in their fixed order, which orders the bounds requested for one field.
enum class Trait : std::uint8_t {
  Debug, Display, Octal, LowerHex, UpperHex, Pointer, Binary, LowerExp, UpperExp,
};

// Appends `::core::fmt::NAME` with the call-site span.
void emit_tokens(Trait t, TokenStream& out);

// The traits the placeholders ask of the fields, by field position: sorted, each pair once.
using PlaceholderTraits = snag::Vec<std::pair<std::uint32_t, Trait>>;

struct Display {
  // Defined in attr.cpp: inlined where an optional display is moved, g++ 12 at -O2 reports its
  // members as maybe uninitialized (-Wmaybe-uninitialized), which they cannot be.
  Display();
  Display(const Display&);
  Display& operator=(const Display&);
  Display(Display&&) noexcept;
  Display& operator=(Display&&) noexcept;
  ~Display();

  const snag::Attribute* attribute = nullptr;
  TokenTree format_string;  // a string literal token
  TokenStream arguments;    // empty, or starting with its own `,`
  bool uses_write_macro = false;
  bool uses_as_display = false;
  PlaceholderTraits placeholder_traits;

  // `::core::write!(__formatter, FORMAT ARGUMENTS)` or `__formatter.write_str(FORMAT)`.
  void emit_tokens(TokenStream& out) const;
};

struct TransparentAttr {
  const snag::Attribute* attribute = nullptr;
  Span span = snag::call_site;  // the `transparent` keyword
};

struct Attrs {
  // Moved with the record that holds it, never copied; so the model's records, which hold one
  // each, are move-only too.
  Attrs() = default;
  Attrs(const Attrs&) = delete;
  Attrs& operator=(const Attrs&) = delete;
  Attrs(Attrs&&) noexcept = default;
  Attrs& operator=(Attrs&&) noexcept = default;

  std::optional<Display> display;
  const snag::Attribute* source = nullptr;
  const snag::Attribute* backtrace = nullptr;
  const snag::Attribute* from = nullptr;
  std::optional<TransparentAttr> transparent;
};

// The helper attributes of a field, which take no arguments: where `get` records each in
// `Attrs`, and whether one written with arguments belongs to someone else (`#[from(...)]`, as
// other derives write it) rather than being a mistake. Validation checks their placement and
// their repetition across fields from this table, in its order.
struct FieldAttribute {
  std::string_view name;
  const snag::Attribute* Attrs::*slot;
  bool others_take_arguments;
};
inline constexpr FieldAttribute field_attributes[] = {
    {"from", &Attrs::from, true},
    {"source", &Attrs::source, false},
    {"backtrace", &Attrs::backtrace, false},
};

// The span positional members of an item are reported under: the format string, else the
// `transparent` keyword, else nothing.
std::optional<Span> span(const Attrs& attrs);

// The local the generated `fmt` binds a named field to, which the `.field` shorthand names: the
// field's own identifier, except for `r#Self`. That name has no raw form, so rustc reads the
// binding as the `Self` constructor; the field gets a plain local instead, and rustc's own error
// about the name is the only one.
TokenTree named_field_binding(const TokenTree& ident);

snag::Result<Attrs> get(const snag::Vec<snag::Attribute>& attrs);
snag::Status parse_error_attribute(Attrs& attrs, const snag::Attribute& attr);

// Collects format arguments, rewriting the `.field` shorthand (`.x` to `x`, `.0` to `_0`).
// `depth` counts the groups around `input`; groups nested past `max_depth` are refused.
snag::Result<TokenStream> parse_token_expr(snag::Cursor& input, bool begin_expr,
                                           std::size_t depth = 0);

}  // namespace snagwell
