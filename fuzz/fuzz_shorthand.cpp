// The format-string shorthand on its own. The first byte picks the fields of the struct or
// variant; the rest is Rust text: a literal (the format string) and the format arguments.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/lexer.hpp"
#include "platform/literal.hpp"
#include "src/attr.hpp"
#include "src/fmt.hpp"

namespace {

// Names a named field may have; the raw and underscore forms are the ones the rewriting treats
// specially.
struct FieldName {
  const char* text;
  bool raw;
};
constexpr FieldName field_names[] = {
    {"x", false}, {"code", false}, {"type", true}, {"_0", false},
    {"r_type", false}, {"_", false}, {"path", false}, {"x1", false},
};

// Bits 0-2: how many fields (0 to 7); bit 3: positional fields; bits 4-7: rotate the name list.
snag::Vec<snagwell::Field> make_fields(std::uint8_t layout, const snag::Type* ty, snag::Span span) {
  snag::Vec<snagwell::Field> fields;
  std::size_t count = layout & 7;
  bool positional = (layout & 8) != 0;
  std::size_t rotate = layout >> 4;
  for (std::size_t i = 0; i < count; ++i) {
    snagwell::Field f;
    f.ty = ty;
    if (positional) {
      f.member = snagwell::Member::from_index(static_cast<std::uint32_t>(i), span);
    } else {
      const FieldName& n = field_names[(i + rotate) % std::size(field_names)];
      f.member = snagwell::Member::from_ident(snag::TokenTree::ident(n.text, span, n.raw));
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

void check_same_display(const snagwell::Display& a, const snagwell::Display& b) {
  snag_fuzz::check_deterministic({a.format_string}, {b.format_string});
  snag_fuzz::check_deterministic(a.arguments, b.arguments);
  snag_fuzz::check(a.uses_write_macro == b.uses_write_macro &&
                       a.uses_as_display == b.uses_as_display &&
                       a.placeholder_traits == b.placeholder_traits,
                   "second run set other flags or traits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  snag::SourceMap map("fuzz.rs",
                      std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto tokens = snag::lex(map);
  if (!tokens.ok() || tokens->empty() || !(*tokens)[0].is_literal()) return 0;

  snag::Type ty;
  const snag::TokenTree& format_string = (*tokens)[0];
  snag::Vec<snagwell::Field> fields = make_fields(data[0], &ty, format_string.span);

  snagwell::Display display;
  display.format_string = format_string;
  // The attribute reader hands over the arguments with their leading comma.
  if (tokens->size() > 1 && !(*tokens)[1].is_punct(',')) {
    display.arguments.push_back(snag::TokenTree::punct(',', snag::Spacing::Alone, snag::call_site));
  }
  display.arguments.insert(display.arguments.end(), tokens->begin() + 1, tokens->end());

  snagwell::Display first = display;
  snagwell::Display second = display;
  snag_fuzz::Stopwatch first_clock;
  snagwell::expand_shorthand(first, fields);
  double first_ms = first_clock.ms();
  snag_fuzz::Stopwatch second_clock;
  snagwell::expand_shorthand(second, fields);
  double second_ms = second_clock.ms();
  snag_fuzz::check_time(first_ms < second_ms ? first_ms : second_ms, size);
  check_same_display(first, second);

  // The run only appends to the arguments, and everything it appends carries the span of the
  // format string.
  snag_fuzz::check(first.arguments.size() >= display.arguments.size(), "arguments were dropped");
  snag::TokenStream kept(first.arguments.begin(),
                         first.arguments.begin() + static_cast<std::ptrdiff_t>(display.arguments.size()));
  snag_fuzz::check(snag_fuzz::same_tokens(kept, display.arguments),
                   "the given arguments were changed", snag::to_string(first.arguments));
  std::vector<snag::Span> span{format_string.span};
  snag_fuzz::check_spans_known(
      snag::TokenStream(first.arguments.begin() + static_cast<std::ptrdiff_t>(display.arguments.size()),
                        first.arguments.end()),
      span);

  for (const auto& [position, trait] : first.placeholder_traits) {
    snag_fuzz::check(position < fields.size(), "a trait recorded for a field that does not exist",
                     std::to_string(position));
  }
  snag_fuzz::check(first.format_string.is_literal() && first.format_string.span == format_string.span,
                   "format string is no literal at its own span");

  std::optional<std::string> before = snag::string_value(format_string.text);
  std::optional<std::string> after = snag::string_value(first.format_string.text);
  if (!before) {
    // Not a string literal: nothing to rewrite.
    snag_fuzz::check(first.format_string.text == format_string.text &&
                         first.arguments.size() == display.arguments.size(),
                     "a format string that is no string literal was rewritten");
    return 0;
  }
  snag_fuzz::check(after.has_value(), "rewritten format string has no string value",
                   std::string(first.format_string.text));
  bool braces = before->find_first_of("{}") != std::string::npos;
  snag_fuzz::check(first.uses_write_macro == braces, "write-macro flag disagrees with the braces",
                   *before);
  if (!braces) {
    snag_fuzz::check(*after == *before && first.arguments.size() == display.arguments.size(),
                     "a format string without placeholders was rewritten");
  }

  // What the display emits is tokens the host could build.
  snag::TokenStream emitted;
  first.emit_tokens(emitted);
  std::string what;
  if (snag_fuzz::tokens_well_formed(*tokens, nullptr) && snag_fuzz::reprints(*tokens)) {
    snag_fuzz::check(snag_fuzz::tokens_well_formed(emitted, &what),
                     "emitted display holds a token the host cannot build", what);
    snag_fuzz::check_reprints(emitted);
  }
  return 0;
}
