// What the derive generates, token for token, compared as normalised token text.
#include <gtest/gtest.h>

#include "src/lib.hpp"
#include "test/support.hpp"

namespace {

using snag_test::normalised;

// One row of the golden table. Expansion lexes `input`, runs the derive on it and compares the
// printed result with `expected`. Rows are aggregate initialised, so a row that leaves out the
// last member keeps `provide` true, and only a row ending in `false` turns it off. A new member
// therefore belongs at the end with a default, or the existing rows would fill it with the wrong
// value.
struct Golden {
  // Becomes the last part of the googletest name, so it must be unique in the table and made of
  // letters, digits and underscores; googletest refuses to run a suite whose parameter names clash
  // or hold other characters.
  const char* name;
  // A whole Rust declaration, attributes included, as the derive would receive it. It has to lex,
  // but it need not be acceptable to the derive: the Fallback rows hold declarations that are
  // rejected.
  const char* input;
  // The complete output, not an excerpt: an extra or absent implementation fails the row. Spacing
  // is free because the text is normalised before the comparison, but the order of the tokens is
  // not.
  const char* expected;
  // Whether the compiler the output is for has `std::error::Request`.
  bool provide = true;
};

// Spelled once here and put in by with_attrs, so a change to what stands in front of a generated
// `impl` is made in this constant and not in the rows.
const char* const kAttrs = "#[automatically_derived]";

// Expands the `@impl` shorthand in one pass from left to right. For example `@impl<T> X for E<T>
// {}` becomes `#[automatically_derived] impl<T> X for E<T> {}`. Text that was put in is not
// scanned again, and a text without the shorthand comes back unchanged.
std::string with_attrs(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  // `@impl` in an expected text stands for the two attributes every implementation carries.
  while (true) {
    // The search resumes at `pos`, behind the last replacement, so a row with three
    // implementations is handled in three rounds.
    std::size_t at = text.find("@impl", pos);
    if (at == std::string::npos) break;
    // Copies what lies between two markers. It is empty when the text opens with `@impl`, and in
    // the Fallback rows the first such piece is the `compile_error!` call.
    out += text.substr(pos, at - pos);
    out += kAttrs;
    // Only the word itself is put back, with a space before it and none after, so whatever
    // followed the marker joins on directly: `@impl<E>` gives `impl<E>`, and `@impl std` keeps its
    // own space.
    out += " impl";
    // Five is the length of `@impl`. The two must change together, or part of the marker would
    // stay in the text or a character behind it would be lost.
    pos = at + 5;
  }
  // Adds the rest behind the last marker. If the text ends right at a marker, `pos` equals its
  // size, for which `substr` gives an empty string instead of throwing.
  return out + text.substr(pos);
}

// The signatures are macros and not constants because the rows rely on the compiler joining
// adjacent string literals; a `const char*` variable could not stand between two literals. Each
// holds the signature alone, and the row supplies the body in braces.
#define SOURCE_SIG "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)>"
// Appears in a row only where a `provide` method is due: the derive was allowed to make one and
// the declaration has a backtrace to offer or forward. The named lifetime ties `self` to the
// request, which lets the body hand out references to the fields.
#define PROVIDE_SIG \
  "fn provide<'_request>(&'_request self, request: &mut std::error::Request<'_request>)"
// Shared by the normal Display bodies and by the Fallback rows, whose body is just
// `unreachable!()`.
#define FMT_SIG "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result"

// Rows list the implementations in the order Error, Display, From. Bounds follow from the field's
// role: a `#[source]` of type `E` or `Option<E>` adds `E: std::error::Error + 'static`, a
// transparent one adds the bound without `'static`, and a source behind a reference adds none. The
// `Self: Debug + Display` predicate comes with type parameters, not with a lifetime alone. A
// rejected declaration gives `compile_error!` first, then stub Error and Display implementations
// and no From, so that the type still has both traits and rustc need not report their absence as
// well.
const Golden goldens[] = {
    {"ReadError",
     "#[error(\"read {path}\")] struct ReadError { path: String, #[source] io: std::io::Error }",
     "@impl std::error::Error for ReadError {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; ::core::option::Option::Some(self.io.as_dyn_error()) } }"
     "@impl ::core::fmt::Display for ReadError { " FMT_SIG
     "{ use snagwell::__private::AsDisplay as _; "
     "let Self { path, io } = self; "
     "::core::write!(__formatter, \"read {path}\", path = path.as_display()) } }"},
    {"ParseError",
     "#[error(\"parse failed\")] struct ParseError<E> { line: usize, #[source] cause: E, "
     "#[backtrace] trace: std::backtrace::Backtrace }",
     "@impl<E> std::error::Error for ParseError<E> where E: std::error::Error + 'static, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.cause.as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::SnagwellProvide as _; self.cause.snagwell_provide(request); "
     "request.provide_ref::<std::backtrace::Backtrace>(&self.trace); } }"
     "@impl<E> ::core::fmt::Display for ParseError<E> { "
     FMT_SIG "{ let Self { line, cause, trace } = self; "
     "__formatter.write_str(\"parse failed\") } }"},
    {"Wrapper", "#[error(transparent)] struct Wrapper(#[from] io::Error);",
     "@impl std::error::Error for Wrapper {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; ::std::error::Error::source(self.0.as_dyn_error()) } }"
     "@impl ::core::fmt::Display for Wrapper { " FMT_SIG
     "{ ::core::fmt::Display::fmt(&self.0, __formatter) } }"
     "@impl ::core::convert::From<io::Error> for Wrapper { "
     "fn from(source: io::Error) -> Self { Wrapper { 0: source, } } }"},
    {"LoadError",
     "enum LoadError<E> { #[error(\"read failed\")] Io(#[from] std::io::Error), "
     "#[error(transparent)] Other(E), #[error(\"bad header\")] Header(u32) }",
     "@impl<E> std::error::Error for LoadError<E> where E: std::error::Error, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; match self {"
     "LoadError::Io {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
     "LoadError::Other {0: transparent} => ::std::error::Error::source(transparent.as_dyn_error()),"
     "LoadError::Header {..} => ::core::option::Option::None, } } }"
     "@impl<E> ::core::fmt::Display for LoadError<E> where E: ::core::fmt::Display {" FMT_SIG
     "{ match self {"
     "LoadError::Io(_0) => __formatter.write_str(\"read failed\"),"
     "LoadError::Other(_0) => ::core::fmt::Display::fmt(_0, __formatter),"
     "LoadError::Header(_0) => __formatter.write_str(\"bad header\"), } } }"
     "@impl<E> ::core::convert::From<std::io::Error> for LoadError<E> { "
     "fn from(source: std::io::Error) -> Self { LoadError::Io {0: source,} } }"},
    {"UnitStructNoAttributes", "struct E;", "@impl std::error::Error for E {}"},
    {"LifetimeOnlyGetsNoSelfPredicate", "struct E<'a> { s: &'a str }",
     "@impl<'a> std::error::Error for E<'a> {}"},
    {"GenericWithoutSourceStillGetsSelfPredicate", "struct E<T> where T: Copy { t: T }",
     "@impl<T> std::error::Error for E<T> where T: Copy, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {}"},
    {"TrailingCommaWhereClauseKeepsIt", "struct E<T> where T: Copy, { t: T }",
     "@impl<T> std::error::Error for E<T> where T: Copy, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {}"},
    {"OptionSourceOfTypeParameter",
     "struct E<T, U> where U: Clone { #[source] cause: Option<T>, u: U }",
     "@impl<T, U> std::error::Error for E<T, U> where U: Clone, T: std::error::Error + 'static, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) } }"},
    {"SourceThroughReferenceGetsNoBound", "struct E<T: 'static> { source: &'static T }",
     "@impl<T: 'static> std::error::Error for E<T> where "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.source.as_dyn_error()) } }"},
    {"BacktraceIsTheSourceField", "struct E { #[backtrace] source: Inner }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.source.as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::SnagwellProvide as _; self.source.snagwell_provide(request); } }"},
    {"OptionBacktraceWithoutSource", "struct E { bt: Option<std::backtrace::Backtrace> }",
     "@impl std::error::Error for E {}"},
    {"OptionBacktraceByAttribute",
     "struct E { #[backtrace] bt: Option<std::backtrace::Backtrace> }",
     "@impl std::error::Error for E {" PROVIDE_SIG
     "{ if let ::core::option::Option::Some(backtrace) = &self.bt { "
     "request.provide_ref::<std::backtrace::Backtrace>(backtrace); } } }"},
    {"OptionSourceForwardsProvide",
     "struct E { #[source] inner: Option<Inner>, backtrace: Backtrace }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.inner.as_ref()? .as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::SnagwellProvide as _; "
     "if let ::core::option::Option::Some(source) = &self.inner { source.snagwell_provide(request); }"
     "request.provide_ref::<std::backtrace::Backtrace>(&self.backtrace); } }"},
    {"FromWithBacktraceCapture",
     "#[error(\"io\")] struct E { #[from] source: io::Error, #[backtrace] backtrace: Option<Backtrace> }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.source.as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::SnagwellProvide as _; self.source.snagwell_provide(request); "
     "if let ::core::option::Option::Some(backtrace) = &self.backtrace { "
     "request.provide_ref::<std::backtrace::Backtrace>(backtrace); } } }"
     "@impl ::core::fmt::Display for E { " FMT_SIG
     "{ let Self { source, backtrace } = self; "
     "__formatter.write_str(\"io\") } }"
     "@impl ::core::convert::From<io::Error> for E { "
     "fn from(source: io::Error) -> Self { E { source: source, backtrace: "
     "::core::option::Option::Some(std::backtrace::Backtrace::capture()), } } }"},
    // Only a declaration that deprecates something gets `#[allow(deprecated)]`, on every function
    // that names its fields or variants.
    {"DeprecatedFieldIsAllowed",
     "#[error(\"x\")] struct E { #[deprecated] #[from] source: io::Error }",
     "@impl std::error::Error for E { #[allow(deprecated)] " SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.source.as_dyn_error()) } }"
     "@impl ::core::fmt::Display for E { #[allow(deprecated)] " FMT_SIG
     "{ let Self { source } = self; __formatter.write_str(\"x\") } }"
     "@impl ::core::convert::From<io::Error> for E { #[allow(deprecated)] "
     "fn from(source: io::Error) -> Self { E { source: source, } } }"},
    {"DeprecatedVariantIsAllowed", "enum E { #[deprecated] #[error(\"a\")] A(#[source] Inner) }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; #[allow(deprecated)] match self {"
     "E::A {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), } } }"
     "@impl ::core::fmt::Display for E {" FMT_SIG
     "{ #[allow(deprecated)] match self { E::A(_0) => __formatter.write_str(\"a\"), } } }"},
    {"TransparentBacktraceForwards", "#[error(transparent)] struct E(#[backtrace] Inner);",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::std::error::Error::source(self.0.as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::std::error::Error::provide(self.0.as_dyn_error(), request); } }"
     "@impl ::core::fmt::Display for E { " FMT_SIG
     "{ ::core::fmt::Display::fmt(&self.0, __formatter) } }"},
    // Without `std::error::Request`, no `provide`; the conversion still captures a backtrace.
    {"FromWithBacktraceWithoutProvide",
     "#[error(\"io\")] struct E { #[from] source: io::Error, backtrace: Backtrace }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.source.as_dyn_error()) } }"
     "@impl ::core::fmt::Display for E { " FMT_SIG
     "{ let Self { source, backtrace } = self; "
     "__formatter.write_str(\"io\") } }"
     "@impl ::core::convert::From<io::Error> for E { "
     "fn from(source: io::Error) -> Self { E { source: source, backtrace: "
     "::core::convert::From::from(std::backtrace::Backtrace::capture()), } } }",
     false},
    {"EnumBacktraceWithoutProvide",
     "enum E { A(#[backtrace] Option<Backtrace>), B(#[from] Inner, Backtrace) }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; match self {"
     "E::A {..} => ::core::option::Option::None,"
     "E::B {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), } } }"
     "@impl ::core::convert::From<Inner> for E { "
     "fn from(source: Inner) -> Self { E::B {0: source, 1: "
     "::core::convert::From::from(std::backtrace::Backtrace::capture()), } } }",
     false},
    {"FromOptionField", "#[error(\"x\")] struct E<T> where T: Copy { #[from] cause: Option<T> }",
     "@impl<T> std::error::Error for E<T> where T: Copy, T: std::error::Error + 'static, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) } }"
     "@impl<T> ::core::fmt::Display for E<T> where T: Copy { "
     FMT_SIG "{ let Self { cause } = self; "
     "__formatter.write_str(\"x\") } }"
     "@impl<T> ::core::convert::From<T> for E<T> where T: Copy { "
     "fn from(source: T) -> Self { E { cause: ::core::option::Option::Some(source), } } }"},
    {"TransparentOverTypeParameter", "#[error(transparent)] struct E<T>(T);",
     "@impl<T> std::error::Error for E<T> where T: std::error::Error, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; ::std::error::Error::source(self.0.as_dyn_error()) } }"
     "@impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { "
     "" FMT_SIG
     "{ ::core::fmt::Display::fmt(&self.0, __formatter) } }"},
    {"UnitAndTupleDisplayPatterns", "#[error(\"unit\")] struct U;",
     "@impl std::error::Error for U {}"
     "@impl ::core::fmt::Display for U { " FMT_SIG
     "{ let Self {} = self; __formatter.write_str(\"unit\") } }"},
    {"GenericsSplitDropsDefaults", "#[error(\"x\")] struct E<'a, T: Clone = u8, const N: usize = 3>(&'a [T; N]);",
     "@impl<'a, T: Clone, const N: usize> std::error::Error for E<'a, T, N> where "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {}"
     "@impl<'a, T: Clone, const N: usize> ::core::fmt::Display for E<'a, T, N> { "
     "" FMT_SIG
     "{ let Self (_0) = self; __formatter.write_str(\"x\") } }"},
    {"EmptyEnum", "enum Never {}",
     "@impl std::error::Error for Never {}"
     "@impl ::core::fmt::Display for Never {" FMT_SIG
     "{ match *self { } } }"},
    {"EnumWithoutDisplay", "enum E { A, B(#[from] io::Error) }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; match self {"
     "E::A {..} => ::core::option::Option::None,"
     "E::B {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), } } }"
     "@impl ::core::convert::From<io::Error> for E { "
     "fn from(source: io::Error) -> Self { E::B {0: source,} } }"},
    {"EnumProvideArms",
     "#[error(\"e\")] enum E {"
     "  A { trace: std::backtrace::Backtrace, inner: Inner },"
     "  B { #[backtrace] trace: Backtrace, #[source] inner: Inner },"
     "  C(#[source] #[backtrace] Inner),"
     "  D { #[backtrace] bt: Option<Backtrace> },"
     "  F }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; match self {"
     "E::A {..} => ::core::option::Option::None,"
     "E::B {inner: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
     "E::C {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
     "E::D {..} => ::core::option::Option::None,"
     "E::F {..} => ::core::option::Option::None, } }" PROVIDE_SIG
     "{ match self {"
     "E::A {trace: backtrace, ..} => { request.provide_ref::<std::backtrace::Backtrace>(backtrace); }"
     "E::B {trace: backtrace, ..} => { request.provide_ref::<std::backtrace::Backtrace>(backtrace); }"
     "E::C {0: source, ..} => { use snagwell::__private::SnagwellProvide as _; "
     "source.snagwell_provide(request); }"
     "E::D {bt: backtrace, ..} => { if let ::core::option::Option::Some(backtrace) = backtrace { "
     "request.provide_ref::<std::backtrace::Backtrace>(backtrace); } }"
     "E::F {..} => {} } } }"
     "@impl ::core::fmt::Display for E {" FMT_SIG
     "{ match self {"
     "E::A {trace, inner} => __formatter.write_str(\"e\"),"
     "E::B {trace, inner} => __formatter.write_str(\"e\"),"
     "E::C(_0) => __formatter.write_str(\"e\"),"
     "E::D {bt} => __formatter.write_str(\"e\"),"
     "E::F {} => __formatter.write_str(\"e\"), } } }"},
    {"EnumProvideForwardsWhenBacktraceFoundByType",
     "enum E { V { trace: std::backtrace::Backtrace, #[source] inner: Option<Inner> } }",
     "@impl std::error::Error for E {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; match self {"
     "E::V {inner: source, ..} => ::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } }"
     PROVIDE_SIG
     "{ match self {"
     "E::V {trace: backtrace, inner: source, ..} => { use snagwell::__private::SnagwellProvide as _; "
     "if let ::core::option::Option::Some(source) = source { source.snagwell_provide(request); } "
     "request.provide_ref::<std::backtrace::Backtrace>(backtrace); } } } }"},
    // Field types a macro substituted (`$t:ty`, written `$[...]` here) are looked into like any other.
    {"MacroSubstitutedOptionSourceOfTypeParameter",
     "struct E<T> { #[source] cause: $[Option<T>], bt: $[std::backtrace::Backtrace] }",
     "@impl<T> std::error::Error for E<T> where T: std::error::Error + 'static, "
     "Self: ::core::fmt::Debug + ::core::fmt::Display {" SOURCE_SIG
     "{ use snagwell::__private::AsDynError as _; "
     "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) }" PROVIDE_SIG
     "{ use snagwell::__private::SnagwellProvide as _; "
     "if let ::core::option::Option::Some(source) = &self.cause { source.snagwell_provide(request); }"
     "request.provide_ref::<std::backtrace::Backtrace>(&self.bt); } }"},
    {"FallbackPlain", "#[error(42)] struct E;",
     "compile_error! { \"expected string literal or `transparent`\" }"
     "@impl std::error::Error for E where for<'workaround> E: ::core::fmt::Debug, {}"
     "@impl ::core::fmt::Display for E {" FMT_SIG "{ ::core::unreachable!() } }"},
    {"FallbackGeneric", "#[error] struct E<'a, T: Clone>(&'a T);",
     "compile_error! { \"expected attribute arguments in parentheses: #[error(...)]\" }"
     "@impl<'a, T: Clone> std::error::Error for E<'a, T> where "
     "for<'workaround> E<'a, T> : ::core::fmt::Debug, {}"
     "@impl<'a, T: Clone> ::core::fmt::Display for E<'a, T> {" FMT_SIG
     "{ ::core::unreachable!() } }"},
    {"FallbackWhereClause", "#[error] struct E<T> where T: Clone { t: T }",
     "compile_error! { \"expected attribute arguments in parentheses: #[error(...)]\" }"
     "@impl<T> std::error::Error for E<T> where T: Clone, "
     "for<'workaround> E<T> : ::core::fmt::Debug, {}"
     "@impl<T> ::core::fmt::Display for E<T> where T: Clone {" FMT_SIG
     "{ ::core::unreachable!() } }"},
    {"FallbackWhereClauseTrailingComma", "#[error] struct E<T> where T: Clone, { t: T }",
     "compile_error! { \"expected attribute arguments in parentheses: #[error(...)]\" }"
     "@impl<T> std::error::Error for E<T> where T: Clone, "
     "for<'workaround> E<T> : ::core::fmt::Debug, {}"
     "@impl<T> ::core::fmt::Display for E<T> where T: Clone, {" FMT_SIG
     "{ ::core::unreachable!() } }"},
    {"FallbackIgnoresFrom", "#[error(transparent)] struct E(#[from] A, B);",
     "compile_error! { \"#[error(transparent)] requires exactly one field\" }"
     "@impl std::error::Error for E where for<'workaround> E: ::core::fmt::Debug, {}"
     "@impl ::core::fmt::Display for E {" FMT_SIG "{ ::core::unreachable!() } }"},
};

// Holds no state of its own; it exists so that each row runs as a separate test, and a failing row
// does not keep the others from being checked.
class Expansion : public testing::TestWithParam<Golden> {};

// The path of a row is lex, `invisible`, derive, print, compare. Spans play no part here, since
// printed text does not show them; the ExpansionSpans tests look at those.
TEST_P(Expansion, MatchesTheExpectedTokens) {
  const Golden& g = GetParam();
  // The lexed tokens go through `invisible` before the derive sees them, which is what lets a row
  // write a macro-substituted type as `$[...]`. The designated initialiser sets `provide` alone
  // and leaves other options at their defaults.
  snag::TokenStream out = snagwell::derive_error(snag_test::invisible(snag_test::lex_ok(g.input)),
                                                 snagwell::Options{.provide = g.provide});
  // with_attrs has to work on the text as written, before normalising, because it looks for the
  // exact characters `@impl`. The output side is only printed. The input is added to the message
  // since the two long token texts alone do not show which declaration was expanded.
  EXPECT_EQ(snag::to_string(out), normalised(with_attrs(g.expected))) << g.input;
}

// The lambda names tests after their rows, as in
// `Declarations/Expansion.MatchesTheExpectedTokens/ReadError`, which also serves as a filter.
// Without it they would be numbered, and the numbers would shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Declarations, Expansion, testing::ValuesIn(goldens),
                         [](const auto& info) { return std::string(info.param.name); });

// Spans decide where rustc points when a field type misses a bound.
TEST(ExpansionSpans, SourceAndTransparentTokensPointAtTheAttribute) {
  // Says that one identifier of the output, when not at the call site, must point back at a given
  // piece of the declaration.
  struct Row {
    const char* source;
    // Matched with `is_ident`, so a punctuation mark or a literal put here would never be found
    // and the row would fail.
    const char* token;    // an identifier of the output
    // Compared as text, not as a position. Each of these texts occurs just once in its source,
    // which makes equal text mean the right place; a new row should keep to that. Quotes count:
    // the span of a format string covers them too.
    const char* covered;  // the source text its span covers
  };
  // The first row calls the field `cause`, so the text `source` can only come from the attribute.
  // With no attribute, as in the third row, the span is that of the field's own name. The last row
  // shows that the call made for `provide` points at the field even though it has a `#[source]`
  // attribute.
  const Row rows[] = {
      {"struct E { #[source] cause: Inner }", "as_dyn_error", "source"},
      {"struct E { #[from] cause: Inner }", "as_dyn_error", "from"},
      {"struct E { source: Option<Inner> }", "as_ref", "source"},
      {"#[error(transparent)] struct E(Inner);", "as_dyn_error", "transparent"},
      {"#[error(\"x {0}\")] struct E(Inner);", "_0", "\"x {0}\""},
      {"enum E { #[error(transparent)] V(Inner) }", "as_dyn_error", "transparent"},
      {"struct E { #[source] cause: Inner, #[backtrace] b: Backtrace }", "snagwell_provide", "cause"},
  };
  for (const Row& row : rows) {
    // Spans mean something only together with the map they were lexed from, so the same map is
    // used for lexing and for turning the span back into text. That is why `lex_ok`, which returns
    // just the tokens, is not used here.
    snag::SourceMap map("case.rs", row.source);
    auto tokens = snag::lex(map);
    // Stops before `value()` is asked of a failed result. An ASSERT leaves the whole test, so the
    // rows after it are not tried.
    ASSERT_TRUE(tokens.ok());
    // Runs with the default options, and the row for `snagwell_provide` depends on those
    // generating a `provide` method.
    snag::TokenStream out = snagwell::derive_error(tokens.value());
    // Find the first occurrence with a span other than the call site, searching every group.
    std::vector<const snag::TokenStream*> stack{&out};
    // Points into `out`, which must stay alive and unchanged until the checks below are done. Null
    // after the search means that no fitting token exists.
    const snag::TokenTree* hit = nullptr;
    // A stream is scanned to its end before its groups are entered, and the group pushed last is
    // entered first. Which occurrence counts as first is therefore not the textual order, which
    // matters if an identifier occurs with several spans.
    while (!stack.empty() && !hit) {
      const snag::TokenStream* s = stack.back();
      stack.pop_back();
      for (const snag::TokenTree& t : *s) {
        // Occurrences at the call site are passed over. The row thus requires one occurrence with
        // the expected span, not that all of them have it.
        if (t.is_ident(row.token) && t.span != snag::call_site) {
          hit = &t;
          // Leaves only the inner loop; the outer one ends because `hit` is now set.
          break;
        }
        if (t.is_group()) stack.push_back(&t.group->stream);
      }
    }
    // Must stop the test, as the next line dereferences `hit`. The message prints the whole
    // expansion, since the identifier may have been renamed or not generated at all.
    ASSERT_NE(hit, nullptr) << row.source << ": " << snag::to_string(out);
    // The range is half open and counts from the start of the map's text. In `struct E { #[source]
    // cause: Inner }` the word `source` runs from 13 to 19, so the `substr` below takes 6
    // characters from 13.
    auto range = map.range(hit->span);
    EXPECT_EQ(map.text().substr(range.lo, range.hi - range.lo), row.covered) << row.source;
  }
}

// `self` and the bindings the generated methods make are resolved by their span's hygiene: at
// the call site they resolve in the generated method, also when the attribute or field around
// them was handed in by a `macro_rules!` invocation, whose span would put them out of its reach.
TEST(ExpansionSpans, SelfAndGeneratedBindingsStayAtTheCallSite) {
  // Covers structs and enums with plain, optional and transparent sources, with and without a
  // backtrace. The backtrace fields are called `b` or have no name on purpose of the check below:
  // it goes by text, so a field named `backtrace` would be matched as well although it comes from
  // the input.
  const char* const sources[] = {
      "struct E { #[source] cause: Inner }",
      "struct E { #[from] cause: Option<Inner> }",
      "struct E { source: Inner, b: Backtrace }",
      "struct E { #[source] cause: Option<Inner>, #[backtrace] b: Backtrace }",
      "#[error(transparent)] struct E(Inner);",
      "#[error(transparent)] struct E(#[backtrace] Inner);",
      "enum E { #[error(transparent)] V(Inner), W(#[source] Inner, Backtrace) }",
      "enum E { #[error(transparent)] V(#[backtrace] Inner) }",
  };
  for (const char* source : sources) {
    snag::SourceMap map("case.rs", source);
    auto tokens = snag::lex(map);
    ASSERT_TRUE(tokens.ok());
    snag::TokenStream out = snagwell::derive_error(tokens.value());
    // Counts matches so that the test can tell a correct expansion from one in which there was
    // nothing to check.
    std::size_t seen = 0;
    std::vector<const snag::TokenStream*> stack{&out};
    // Unlike the search in the previous test this one has no early exit, because a single binding
    // with another span is enough to break the generated method.
    while (!stack.empty()) {
      const snag::TokenStream* s = stack.back();
      stack.pop_back();
      for (const snag::TokenTree& t : *s) {
        // Three names the generated code chooses itself: the receiver, the binding of a
        // transparent variant's field and the binding of a backtrace. The generated binding
        // `source` is not among them, so nothing is asserted about it here.
        if (t.is_ident("self") || t.is_ident("transparent") || t.is_ident("backtrace")) {
          ++seen;
          // An EXPECT, so the walk goes on and one run reports each stray token, with the
          // declaration it came from.
          EXPECT_EQ(t.span, snag::call_site) << source << ": `" << t.text.view() << "`";
        }
        // Descending is essential: `self` stands inside the parentheses of a signature and the
        // braces of a body, never at the top level of the output.
        if (t.is_group()) stack.push_back(&t.group->stream);
      }
    }
    // Without this, an expansion that lacks all three names would pass, because the comparison in
    // the loop would never run.
    EXPECT_GT(seen, 0u) << source;
  }
}

}  // namespace
