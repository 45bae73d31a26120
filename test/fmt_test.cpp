#include "src/fmt.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/lexer.hpp"
#include "platform/token.hpp"
#include "test/support.hpp"

namespace {

using snag_test::lex_ok;
using snag_test::normalised;
using snagwell::Display;
using snagwell::Field;
using snagwell::Member;

std::string names_text(const snagwell::FmtArguments& args) {
  std::string out;
  for (const snag::TokenTree& name : args.named) {
    if (!out.empty()) out += ' ';
    out += snag::to_string(name);
  }
  return out;
}

struct NamesCase {
  const char* arguments;
  const char* named;  // the names found, in order, space-separated
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.arguments; }

const NamesCase kNamesCases[] = {
    {"", ""},
    {", a, b = 2, c", "b"},
    {", a = 1,", "a"},
    {", x == y", ""},
    {", (a = 1)", ""},
    {", r#type = 1, type = 2", "r#type type"},
    {", a = 1, a = 2", "a"},
    // Whole expressions are passed over, so their commas and `=` do not split the list.
    {", a = if c { x } else { y }, b = |p, q| p + q, c = m![d = 1]", "a b c"},
    {", x = y = z", "x"},
    // `, Item =` inside a qualified path is no argument name; the exact split knows.
    {", <dyn Tr<u8, Item = u8>>::f(it), n = 1", "n"},
    // The exact split fails on `x y`; the coarse scan still finds every top-level name.
    {", a = x y, b = 1", "a b"},
    {"a = 1, b = 2", "b"},
};

class ExplicitNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ExplicitNames, FindsNamedArguments) {
  const NamesCase& c = GetParam();
  snag::TokenStream tokens = lex_ok(c.arguments);
  snag::Cursor cursor(tokens);
  snagwell::FmtArguments args = snagwell::explicit_named_args(cursor);
  EXPECT_EQ(names_text(args), c.named) << c.arguments;
  EXPECT_TRUE(cursor.eof()) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Table, ExplicitNames, ::testing::ValuesIn(kNamesCases));

TEST(ExplicitNames, ExactSplitFailsWhereTheCoarseScanSucceeds) {
  for (const char* text : {", a = x y, b = 1", "a = 1", ", a = 1 2"}) {
    snag::TokenStream tokens = lex_ok(text);
    snag::Cursor exact(tokens);
    EXPECT_FALSE(snagwell::try_explicit_named_args(exact).ok()) << text;
    snag::Cursor coarse(tokens);
    snagwell::fallback_explicit_named_args(coarse);
    EXPECT_TRUE(coarse.eof()) << text;
  }
}

struct TakeCase {
  const char* text;
  bool ident;          // take_ident, else take_int
  const char* result;  // the text read (an identifier printed with any `r#`); nullptr for nothing
  const char* rest;
};

void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.text; }

const TakeCase kTakeCases[] = {
    {"12:?} rest", false, "12", ":?} rest"},
    {"007}", false, "007", "}"},
    {"4294967296", false, "4294967296", ""},
    {"x}", false, "", "x}"},
    {"r#type}", true, "r#type", "}"},
    {"name:x}", true, "name", ":x}"},
    {"x", true, "x", ""},
    {"x-y}", true, "x", "-y}"},
    {"_0}", true, "_0", "}"},
    {"match}", true, "match", "}"},
    {"self}", true, "self", "}"},
    {"_}", true, "_", "}"},
    // Raw forms that are no identifier.
    {"r#}", true, nullptr, nullptr},
    {"r#", true, nullptr, nullptr},
    {"r#self}", true, nullptr, nullptr},
    {"r#super}", true, nullptr, nullptr},
    {"r#crate}", true, nullptr, nullptr},
    {"r#Self}", true, nullptr, nullptr},
    {"r#_}", true, nullptr, nullptr},
    {"r#1x}", true, nullptr, nullptr},
};

class Take : public ::testing::TestWithParam<TakeCase> {};

TEST_P(Take, ReadsFromTheFront) {
  const TakeCase& c = GetParam();
  std::string_view text = c.text;
  if (!c.ident) {
    EXPECT_EQ(snagwell::take_int(text), c.result) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
    return;
  }
  std::optional<snag::TokenTree> ident = snagwell::take_ident(text, 7);
  if (c.result == nullptr) {
    EXPECT_FALSE(ident.has_value()) << c.text << " gave " << snag::to_string(*ident);
    return;
  }
  ASSERT_TRUE(ident.has_value()) << c.text;
  EXPECT_TRUE(ident->is_ident());
  EXPECT_EQ(snag::to_string(*ident), c.result);
  EXPECT_EQ(ident->span, 7u);
  EXPECT_EQ(text, c.rest) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, Take, ::testing::ValuesIn(kTakeCases));

// Fields from a description: "#3" is three positional fields, otherwise the names of named
// fields separated by spaces (raw ones written `r#name`). Positional members carry the span of
// the format string `display_of` makes, as the model gives them in a type with a display.
snag::Vec<Field> fields_of(const std::string& description) {
  snag::Vec<Field> fields;
  if (!description.empty() && description[0] == '#') {
    std::uint32_t n = static_cast<std::uint32_t>(std::stoul(description.substr(1)));
    for (std::uint32_t i = 0; i < n; ++i) {
      fields.emplace_back();
      fields.back().member = Member::from_index(i, 5);
    }
    return fields;
  }
  for (const snag::TokenTree& ident : lex_ok(description)) {
    fields.emplace_back();
    fields.back().member = Member::from_ident(ident);
  }
  return fields;
}

const char* const kTraitNames[] = {"Debug",    "Display", "Octal",    "LowerHex", "UpperHex",
                                   "Pointer",  "Binary",  "LowerExp", "UpperExp"};

std::string pairs_text(const snagwell::PlaceholderTraits& pairs) {
  std::string out;
  for (const auto& [position, trait] : pairs) {
    if (!out.empty()) out += ' ';
    out += "(" + std::to_string(position) + ", " + kTraitNames[static_cast<int>(trait)] + ")";
  }
  return out;
}

Display display_of(const char* format, const char* arguments) {
  Display d;
  d.format_string = snag::TokenTree::literal(format, 5);
  d.arguments = lex_ok(arguments);
  d.uses_write_macro = !d.arguments.empty();
  return d;
}

struct ShorthandCase {
  const char* fields;
  const char* format;     // the format string literal as written
  const char* arguments;  // the arguments as written
  const char* new_format;
  const char* new_arguments;
  bool write_macro;
  bool as_display;
  const char* pairs;
};

void PrintTo(const ShorthandCase& c, std::ostream* os) { *os << c.format; }

const ShorthandCase kShorthandCases[] = {
    {"code", R"("{code}")", "",
     R"("{code}")", ", code = (code).as_display()", true, true, "(0, Display)"},
    {"code path", R"("failed {path:?} with code {code}")", "",
     R"("failed {path:?} with code {code}")", ", path = (path), code = (code).as_display()", true, true,
     "(0, Display) (1, Debug)"},
    {"#2", R"("{0:?} and {1:#x}")", "",
     R"("{_0:?} and {_1:#x}")", ", _0 = _0, _1 = _1", true, false, "(0, Debug) (1, LowerHex)"},
    {"#2", R"("{0} at {1:x}")", "",
     R"("{_0} at {_1:x}")", ", _0 = _0.as_display(), _1 = _1", true, true,
     "(0, Display) (1, LowerHex)"},
    {"r#type", R"("{r#type}")", "",
     R"("{r_type}")", ", r_type = (r#type).as_display()", true, true, "(0, Display)"},
    // A raw field is not the plain name, nor the other way round.
    {"type", R"("{r#type}")", "",
     R"("{r_type}")", ", r_type = r#type", true, false, ""},
    {"r#type", R"("{type}")", "",
     R"("{type}")", ", type = type", true, false, ""},
    // Of two fields of one name (the compiler rejects the type later), the last one is meant.
    {"x y x", R"("{x}")", "", R"("{x}")", ", x = (x).as_display()", true, true, "(2, Display)"},
    {"r#type type r#type", R"("{type} {r#type:?}")", "", R"("{type} {r_type:?}")",
     ", type = (type).as_display(), r_type = (r#type)", true, true, "(1, Display) (2, Debug)"},
    // The comma before the first binding, unless the arguments end with one.
    {"x", R"("{x} {y}")", ", y = 2",
     R"("{x} {y}")", ", y = 2, x = (x).as_display()", true, true, "(0, Display)"},
    {"x", R"("{x} {y}")", ", y = 2,",
     R"("{x} {y}")", ", y = 2, x = (x).as_display()", true, true, "(0, Display)"},
    {"#1", R"("{0}")", ", a",
     R"("{_0}")", ", a, _0 = _0.as_display()", true, true, "(0, Display)"},
    // An explicit argument of the field's name is what gets printed; the pair is still noted.
    {"x", R"("{x}")", ", x = other()",
     R"("{x}")", ", x = other()", true, false, "(0, Display)"},
    // One binding per field, made at the first reference.
    {"x", R"("{x} {x:?}")", "",
     R"("{x} {x:?}")", ", x = (x).as_display()", true, true, "(0, Debug) (0, Display)"},
    {"x", R"("{x:?} {x}")", "",
     R"("{x:?} {x}")", ", x = (x)", true, false, "(0, Debug) (0, Display)"},
    {"#1", R"("{0} {00}")", "",
     R"("{_0} {_0}")", ", _0 = _0.as_display()", true, true, "(0, Display)"},
    // The trait of each format spec's last character; any other is Display without the adapter.
    {"a b c d e f", R"("{a:o}{b:X}{c:p}{d:#b}{e:e}{f:10.3E}")", "",
     R"("{a:o}{b:X}{c:p}{d:#b}{e:e}{f:10.3E}")", ", a = (a), b = (b), c = (c), d = (d), e = (e), f = (f)",
     true, false, "(0, Octal) (1, UpperHex) (2, Pointer) (3, Binary) (4, LowerExp) (5, UpperExp)"},
    {"x", R"("{x:>8}")", "", R"("{x:>8}")", ", x = (x)", true, false, "(0, Display)"},
    {"x", R"("{x:.3}")", "", R"("{x:.3}")", ", x = (x)", true, false, "(0, Display)"},
    // Placeholders that name no field.
    {"x", R"("{{x}}")", "", R"("{{x}}")", "", true, false, ""},
    {"x", R"("{}")", "", R"("{}")", "", true, false, ""},
    {"x", R"("{:?}")", "", R"("{:?}")", "", true, false, ""},
    {"x", R"("{ x}")", "", R"("{ x}")", "", true, false, ""},
    {"#3", R"("{7}")", "", R"("{7}")", "", true, false, ""},
    {"#1", R"("{4294967295}")", "", R"("{4294967295}")", "", true, false, ""},
    {"y", R"("{x}")", "", R"("{x}")", ", x = x", true, false, ""},
    {"y", R"("{x")", "", R"("{x")", ", x = x", true, false, ""},
    {"x", R"("{self}")", "", R"("{self}")", ", self = self", true, false, ""},
    {"x", R"("{é}")", "", R"("{é}")", "", true, false, ""},
    {"x", R"("a } b")", "", R"("a } b")", "", true, false, ""},
    {"x", R"("plain")", "", R"("plain")", "", false, false, ""},
    {"x", R"("plain")", ", 1", R"("plain")", ", 1", true, false, ""},
    // A raw string becomes an ordinary literal of the same value.
    {"x", R"(r#"say "{x}""#)", "",
     R"("say \"{x}\"")", ", x = (x).as_display()", true, true, "(0, Display)"},
    // Malformed strings: the record stays as written, only the macro form is chosen.
    {"x", R"("{x")", "", R"("{x")", "", true, false, ""},
    {"x", R"("oops {")", "", R"("oops {")", "", true, false, ""},
    {"#1", R"("{99999999999}")", "", R"("{99999999999}")", "", true, false, ""},
    {"#1", R"("{0} {4294967296}")", ", a", R"("{0} {4294967296}")", ", a", true, false, ""},
    {"x", R"("{x} {x")", "", R"("{x} {x")", "", true, false, ""},
    {"x", R"("{x} {r#}")", "", R"("{x} {r#}")", "", true, false, ""},
    {"x", R"("{r#self}")", "", R"("{r#self}")", "", true, false, ""},
    {"x", R"("{r#_}")", "", R"("{r#_}")", "", true, false, ""},
};

class Shorthand : public ::testing::TestWithParam<ShorthandCase> {};

TEST_P(Shorthand, RewritesPlaceholders) {
  const ShorthandCase& c = GetParam();
  Display d = display_of(c.format, c.arguments);
  snagwell::expand_shorthand(d, fields_of(c.fields));
  EXPECT_EQ(d.format_string.text, c.new_format) << c.format;
  EXPECT_TRUE(d.format_string.is_literal());
  EXPECT_EQ(d.format_string.span, 5u);
  EXPECT_EQ(snag::to_string(d.arguments), normalised(c.new_arguments)) << c.format;
  EXPECT_EQ(d.uses_write_macro, c.write_macro) << c.format;
  EXPECT_EQ(d.uses_as_display, c.as_display) << c.format;
  EXPECT_EQ(pairs_text(d.placeholder_traits), c.pairs) << c.format;
}

INSTANTIATE_TEST_SUITE_P(Table, Shorthand, ::testing::ValuesIn(kShorthandCases));

// Every token a placeholder adds carries the format string's span, the parentheses around a
// field's value included; the binding inside them keeps the span the field's pattern binds it
// with, so that it resolves as that binding does. A name that is no field stays at the string.
TEST(Shorthand, BindingsKeepTheirSpanInsideParenthesesAtTheFormatString) {
  struct Case {
    const char* format;
    snag::Vec<Field> fields;
    const char* arguments;
    snag::Vec<snag::Span> binding_spans;  // of the bindings inside parentheses, in order
  };
  snag::Vec<Field> positional = fields_of("#2");
  positional[0].member.span = 20;
  positional[1].member.span = 21;
  snag::Vec<Field> at_the_string = fields_of("#1");  // a binding at the string's span already
  snag::Vec<Field> named;
  named.emplace_back();
  named.back().member = Member::from_ident(snag::TokenTree::ident("code", 30));
  Case cases[] = {
      {R"("{0} {1:?} {n} {m}")", std::move(positional),
       ", n = 1, _0 = (_0).as_display(), _1 = (_1), m = m", {20, 21}},
      {R"("{code:?} {code}")", std::move(named), ", n = 1, code = (code)", {30}},
      {R"("{0:?}")", std::move(at_the_string), ", n = 1, _0 = _0", {}},
  };
  for (Case& c : cases) {
    Display d = display_of(c.format, ", n = 1");
    const snag::TokenStream written = d.arguments;
    snagwell::expand_shorthand(d, c.fields);
    ASSERT_EQ(snag::to_string(d.arguments), normalised(c.arguments)) << c.format;
    std::size_t binding = 0;
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
      const snag::TokenTree& t = d.arguments[i];
      if (i < written.size()) {
        EXPECT_EQ(t.span, written[i].span) << "argument token " << i << " as written";
        continue;
      }
      EXPECT_EQ(t.span, 5u) << "token " << i << ": " << snag::to_string(t);
      if (!t.is_group()) continue;
      EXPECT_EQ(t.group->open, 5u);
      EXPECT_EQ(t.group->close, 5u);
      if (t.group->stream.size() != 1) continue;  // the empty `()` of `as_display`
      ASSERT_LT(binding, c.binding_spans.size()) << c.format;
      EXPECT_EQ(t.group->stream[0].span, c.binding_spans[binding++]) << c.format;
    }
    EXPECT_EQ(binding, c.binding_spans.size()) << c.format;
  }
}

TEST(Shorthand, AbandonedRunKeepsEarlierResults) {
  // A record that was already expanded once keeps what it had when a later run gives up.
  Display d = display_of(R"("{x")", "");
  d.uses_as_display = true;
  d.placeholder_traits = {{3, snagwell::Trait::Octal}};
  snagwell::expand_shorthand(d, fields_of("x"));
  EXPECT_EQ(d.format_string.text, R"("{x")");
  EXPECT_TRUE(d.arguments.empty());
  EXPECT_TRUE(d.uses_as_display);
  EXPECT_EQ(pairs_text(d.placeholder_traits), "(3, Octal)");
  EXPECT_TRUE(d.uses_write_macro);
}

}  // namespace
