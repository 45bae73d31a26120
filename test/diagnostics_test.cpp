// Every rejection of a declaration: its message and the source text its span covers, and that
// the fallback implementations follow it.
#include <gtest/gtest.h>

#include "src/expand.hpp"
#include "src/lib.hpp"
#include "test/support.hpp"

namespace {

// Runs short declaration texts through the lexer and the expansion, and holds each to one of three
// outcomes. A declaration that parses but breaks a rule gives one diagnostic plus fallback
// implementations, a valid one gives no diagnostic, and one that does not parse gives diagnostics
// and no tokens. Rejected sources sit in a table with the wanted message and covered text;
// accepted and unparsable ones need only their source. The last tests check how diagnostics become
// `compile_error!` tokens, once after a real expansion and once from messages written by hand.
// Spans are numbers that only the source map of the same lexing can turn back into text.
struct Case {
  const char* source;
  // Compared whole, not as a substring, so any change to the wording of a diagnostic needs the
  // same change here.
  const char* message;
  // Compared character for character with the text under the span. Repeated attributes are often
  // spaced differently for this reason: with `#[source] #[ source ]`, only a span on the second
  // one gives `#[ source ]`.
  const char* covered;
};

// Each row must lex and must lead to exactly one diagnostic, even where the source breaks several
// rules. The last row lacks a display attribute on `B` and also repeats the source type `X`; the
// missing attribute is the one reported.
const Case cases[] = {
    // Reading helper attributes.
    {"#[error] struct E;", "expected attribute arguments in parentheses: #[error(...)]", "error"},
    {"#[error = \"x\"] struct E;", "expected parentheses: #[error(...)]", "="},
    {"#[error()] struct E;", "unexpected end of input, expected string literal or `transparent`", ")"},
    {"#[error(42)] struct E;", "expected string literal or `transparent`", "42"},
    {"#[error(opaque)] struct E;", "expected string literal or `transparent`", "opaque"},
    {"#[error(transparent, \"x\")] struct E(A);", "unexpected token", ","},
    {"#[error(\"a\")] #[error( \"b\" )] struct E;", "only one #[error(...)] attribute is allowed",
     "#[error( \"b\" )]"},
    {"#[error(transparent)] #[error( transparent )] struct E(A);",
     "duplicate #[error(transparent)] attribute", "#[error( transparent )]"},
    {"struct E { #[source(x)] a: A }", "unexpected token in attribute", "("},
    {"struct E { #[backtrace = 1] a: A }", "unexpected token in attribute", "="},
    {"struct E { #[source] #[ source ] a: A }", "duplicate #[source] attribute", "#[ source ]"},
    {"struct E { #[backtrace] #[ backtrace ] a: A }", "duplicate #[backtrace] attribute",
     "#[ backtrace ]"},
    {"struct E { #[from] #[ from ] a: A }", "duplicate #[from] attribute", "#[ from ]"},
    // A later `#[error]` whose arguments are malformed reports the arguments, not the repetition.
    {"#[error(\"a\")] #[error(\"{}\", .0u8)] struct E(u8);", "expected unsuffixed integer", "0u8"},
    {"#[error(\"{}\", .99999999999)] struct E(u8);", "number too large to fit in target type",
     "99999999999"},
    {"#[error(\"{}\", f(.1u32))] struct E(u8, u8);", "expected unsuffixed integer", "1u32"},
    // The input model.
    {"union U { a: u8, b: u16 }", "union as errors are not supported", "union U { a: u8, b: u16 }"},
    {"#[error(\"x\")] pub union U<T: Copy> { a: T }", "union as errors are not supported",
     "#[error(\"x\")] pub union U<T: Copy> { a: T }"},
    // Validation.
    {"#[from] struct E(A);", "not expected here; the #[from] attribute belongs on a specific field",
     "#[from]"},
    {"#[source] enum E {}", "not expected here; the #[source] attribute belongs on a specific field",
     "#[source]"},
    {"enum E { #[error(\"v\")] #[backtrace] V }",
     "not expected here; the #[backtrace] attribute belongs on a specific field", "#[backtrace]"},
    {"#[error(\"x\")] #[error(transparent)] struct E(A);",
     "cannot have both #[error(transparent)] and a display attribute", "#[error(\"x\")]"},
    {"#[error(\"x\")] enum E { #[error(transparent)] V(A) }",
     "cannot have both #[error(transparent)] and a display attribute", "#[error(\"x\")]"},
    {"#[error(transparent)] struct E { a: A, b: B }",
     "#[error(transparent)] requires exactly one field", "#[error(transparent)]"},
    {"#[error(transparent)] struct E;", "#[error(transparent)] requires exactly one field",
     "#[error(transparent)]"},
    {"#[error(transparent)] enum E { V(A, B) }", "#[error(transparent)] requires exactly one field",
     "V(A, B)"},
    {"#[error(transparent)] struct E(#[source] A);",
     "transparent error struct can't contain #[source]", "#[source]"},
    {"enum E { #[error(transparent)] V(#[source] A) }",
     "transparent variant can't contain #[source]", "#[source]"},
    {"struct E { #[from] a: A, #[ from ] b: B }", "duplicate #[from] attribute", "#[ from ]"},
    {"struct E { #[source] a: A, #[ source ] b: B }", "duplicate #[source] attribute",
     "#[ source ]"},
    {"struct E { #[backtrace] a: A, #[ backtrace ] b: B }", "duplicate #[backtrace] attribute",
     "#[ backtrace ]"},
    {"struct E { #[error(transparent)] a: A }",
     "#[error(transparent)] needs to go outside the enum or struct, not on an individual field",
     "#[error(transparent)]"},
    {"struct E { #[source] a: A, #[from] b: B }",
     "#[from] is only supported on the source field, not any other field", "#[from]"},
    {"struct E { #[from] a: A, b: B }",
     "deriving From requires no fields other than source and backtrace", "#[from]"},
    {"struct E { #[from] #[backtrace] a: A, b: Backtrace }",
     "deriving From requires no fields other than source and backtrace", "#[from]"},
    {"struct E { #[from] a: A, b: Backtrace, c: C }",
     "deriving From requires no fields other than source and backtrace", "#[from]"},
    {"struct E<'a> { #[source] inner: Wrapper<'a> }",
     "non-static lifetimes are not allowed in the source of an error, because std::error::Error "
     "requires the source is dyn Error + 'static",
     "#[source] inner: Wrapper<'a>"},
    {"struct E<'a>(#[from] &'a Inner);",
     "non-static lifetimes are not allowed in the source of an error, because std::error::Error "
     "requires the source is dyn Error + 'static",
     "#[from] &'a Inner"},
    {"struct E { #[error(\"x\")] a: A }",
     "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant",
     "#[error(\"x\")]"},
    {"enum E { #[error(\"a\")] A, B }", "missing #[error(\"...\")] display attribute", "B"},
    {"enum E { #[error(\"a\")] A, #[doc = \"x\"] B(u8) }",
     "missing #[error(\"...\")] display attribute", "#[doc = \"x\"] B(u8)"},
    {"enum E { #[error(\"a\")] A(#[from] io::Error), #[error(\"b\")] B(#[from] io::Error) }",
     "cannot derive From because another variant has the same source type", "#[from] io::Error"},
    {"struct E<'a> { #[source] inner: $[Wrapper<'a>] }",
     "non-static lifetimes are not allowed in the source of an error, because std::error::Error "
     "requires the source is dyn Error + 'static",
     "#[source] inner: $[Wrapper<'a>]"},
    // Only the first failure is reported.
    {"#[from] #[source] struct E;",
     "not expected here; the #[from] attribute belongs on a specific field", "#[from]"},
    {"enum E { #[error(1)] A, #[error] B }", "expected string literal or `transparent`", "1"},
    {"struct E { a: A, #[error(2)] b: B, #[error] c: C }",
     "expected string literal or `transparent`", "2"},
    {"enum E { #[error(\"a\")] A(#[from] X), B, #[error(\"c\")] C(#[from] X) }",
     "missing #[error(\"...\")] display attribute", "B"},
};

// Makes every row a test of its own, so a fatal assertion in one row does not keep the others from
// running.
class Rejected : public testing::TestWithParam<Case> {};

TEST_P(Rejected, ReportsOneDiagnosticThenTheFallback) {
  const Case& c = GetParam();
  snag::SourceMap map("case.rs", c.source);
  auto tokens = snag::lex(map);
  ASSERT_TRUE(tokens.ok()) << c.source;
  // Only this test passes its tokens through `invisible` first; the others hand the lexed tokens
  // to the expansion as they are.
  snagwell::Expansion out = snagwell::expand(snag_test::invisible(tokens.value()));
  auto found = snag_test::diagnostics(map, out.diagnostics);
  // Fatal, because the checks below index the first element.
  ASSERT_EQ(found.size(), 1u) << c.source;
  EXPECT_EQ(found[0].message, c.message) << c.source;
  EXPECT_EQ(found[0].covered, c.covered) << c.source;
  // The printed form puts spaces between path segments, so the searched texts are written `std ::
  // error :: Error` and not as in source.
  std::string rest = snag::to_string(out.tokens);
  EXPECT_NE(rest.find("std :: error :: Error for"), std::string::npos) << rest;
  // The trailing `for` ties the match to an implementation header; a mere mention of the trait in
  // a bound would not count.
  EXPECT_NE(rest.find(":: core :: fmt :: Display for"), std::string::npos) << rest;
  // Holds for the rows with `#[from]` too: the fallback leaves the conversion out. The search is
  // case-sensitive and covers all the output, so a row must not declare a type with `From` in its
  // name.
  EXPECT_EQ(rest.find("From"), std::string::npos) << rest;
}

// Rows are numbered from 0 in the test names, so a failure ending in `/3` belongs to the fourth
// row. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Declarations, Rejected, testing::ValuesIn(cases));

// Many of these are near misses of rejected rows. `Wrapper<'a>` passes in a field merely named
// `source` but not under `#[source]`; `io::Error` and `std::io::Error` count as different source
// types; and an enum may leave out every display attribute, but not just some.
const char* const accepted[] = {
    "#[error(transparent)] struct E(#[from] Inner);",
    "struct E { #[from] a: A, bt: Backtrace }",
    "struct E { #[from] a: A, #[backtrace] b: B }",
    "struct E<'a> { source: Wrapper<'a> }",
    "struct E { #[source] a: Wrapper<'static> }",
    "struct E { #[source] a: &'static Inner }",
    "struct E<'a> { #[source] a: Box<dyn std::error::Error + 'a> }",
    "enum E { #[error(\"a\")] A(#[from] io::Error), #[error(\"b\")] B(#[from] std::io::Error) }",
    "struct E { #[from(Other)] #[from] a: A }",
    "#[doc = \"x\"] #[allow(dead_code)] #[other::error(x)] struct E;",
    "#[error(\"{}\", )] struct E(u8);",
    "enum E { A, B(u8) }",
    "#[error(transparent)] enum E { A(X), B(Y) }",
    "enum E {}",
};

// One loop covers all sources, so a lexing failure ends the test, while a failed expectation lets
// the next source run. The source is printed to tell which one failed.
TEST(Accepted, ProduceNoDiagnostic) {
  for (const char* source : accepted) {
    snag::SourceMap map("case.rs", source);
    auto tokens = snag::lex(map);
    ASSERT_TRUE(tokens.ok()) << source;
    snagwell::Expansion out = snagwell::expand(tokens.value());
    EXPECT_TRUE(out.diagnostics.empty()) << source;
    // Diagnostics are returned apart from the tokens, so an empty list alone would not show that
    // no error was written into the output.
    EXPECT_EQ(snag::to_string(out.tokens).find("compile_error"), std::string::npos) << source;
  }
}

// Unlike a rejected declaration, these give no fallback. That includes `enum E { A } extra`, where
// a complete enum is followed by a stray token.
TEST(Unparsable, GivesOnlyTheParserDiagnostics) {
  for (const char* source : {"struct", "fn f() {}", "struct E { a: }", "enum E { A } extra"}) {
    snag::SourceMap map("case.rs", source);
    auto tokens = snag::lex(map);
    ASSERT_TRUE(tokens.ok()) << source;
    snagwell::Expansion out = snagwell::expand(tokens.value());
    // Neither the number of diagnostics nor their wording is fixed here.
    EXPECT_FALSE(out.diagnostics.empty()) << source;
    EXPECT_TRUE(out.tokens.empty()) << source << ": " << snag::to_string(out.tokens);
  }
}

// What the host receives: each message as `compile_error! { "..." }`, the name and `!` at the
// message's start so that the host underlines from there to the group and literal at its end,
// then the items.
TEST(HostOutput, DiagnosticsComeFirstAsCompileErrors) {
  snag::SourceMap map("case.rs", "#[error(transparent)] struct E { a: A, b: B }");
  auto tokens = snag::lex(map);
  ASSERT_TRUE(tokens.ok());
  const snagwell::Expansion expansion = snagwell::expand(*tokens);
  ASSERT_EQ(expansion.diagnostics.size(), 1u);
  const snag::Message& m = expansion.diagnostics[0];
  // The message covers `#[error(transparent)]`, which starts at `#` and ends at the bracket group.
  // If both ends had the same span, the checks below could not tell a swapped start and end.
  ASSERT_NE(m.start, m.end);

  // Derives from the same tokens as the expansion above, so span numbers from both can be compared
  // directly.
  const snag::TokenStream out = snagwell::derive_error(*tokens);
  // Three tokens make up the one error, and at least one more must follow from the fallback.
  ASSERT_GT(out.size(), 3u);
  EXPECT_TRUE(out[0].is_ident("compile_error"));
  EXPECT_TRUE(out[1].is_punct('!'));
  EXPECT_EQ(out[0].span, m.start);
  EXPECT_EQ(out[1].span, m.start);
  ASSERT_TRUE(out[2].is_group(snag::Delimiter::Brace));
  EXPECT_EQ(out[2].group->open, m.end);
  EXPECT_EQ(out[2].group->close, m.end);
  ASSERT_EQ(out[2].group->stream.size(), 1u);
  // A literal token keeps its quotes, so they are part of the expected text.
  EXPECT_EQ(out[2].group->stream[0].text, "\"#[error(transparent)] requires exactly one field\"");
  EXPECT_EQ(out[2].group->stream[0].span, m.end);
  // Skipping three tokens is right only because there is a single diagnostic; each further one
  // would add three. The rest is compared as text, so its spans are not checked.
  EXPECT_EQ(snag::to_string(snag::TokenStream(out.begin() + 3, out.end())),
            snag::to_string(expansion.tokens));
}

TEST(HostOutput, EveryMessageInItsOrder) {
  snag::TokenStream out;
  // The spans are four distinct made-up numbers, so each position in the output shows which end of
  // which message it took. No source map is needed, as nothing is turned back into text.
  snag::to_compile_error({{"first", 1, 2}, {"second \u202E", 3, 4}}, out);
  // The invisible direction mark U+202E must come out as a Rust escape, not as the raw character.
  EXPECT_EQ(snag::to_string(out),
            "compile_error ! {\"first\"} compile_error ! {\"second \\u{202e}\"}");
  // Two messages of three tokens each: index 3 is the second name, carrying start 3, and index 5
  // is the second group, whose literal carries end 4.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3].span, 3u);
  EXPECT_EQ(out[5].group->stream[0].span, 4u);
}

}  // namespace
