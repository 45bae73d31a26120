// The input model, the attribute records, field roles and the lifetime rule, read from declarations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/syntax.hpp"
#include "src/ast.hpp"
#include "src/prop.hpp"
#include "src/span.hpp"
#include "src/valid.hpp"
#include "test/support.hpp"

namespace {

using snagwell::Input;

// Owns a parsed declaration and the model built from it.
struct Model {
  // Token spans are resolved through this map, so it has to live as long as the tokens and the
  // model that carry those spans; keeping them together in one object gives text() what it needs
  // for the whole test.
  snag::SourceMap map;
  snag::TokenStream tokens;
  std::optional<snag::DeriveInput> node;
  // Stays empty when any stage of the constructor fails, which is why each test asserts it before
  // calling as_struct() or as_enum().
  std::optional<Input> input;

  // Runs the stages in order, lexing, parsing, then building the model, and stops at the first
  // that fails. Fatal gtest assertions return from the enclosing function with a void value and do
  // not compile in a constructor, so each stage pairs a non-fatal check with its own early return.
  explicit Model(const std::string& source) : map("case.rs", source) {
    auto lexed = snag::lex(map);
    EXPECT_TRUE(lexed.ok()) << source;
    if (!lexed.ok()) return;
    tokens = lexed.value();
    auto parsed = snag::parse_derive_input(tokens);
    EXPECT_TRUE(parsed.ok()) << source;
    if (!parsed.ok()) return;
    // The node is moved into its final place before the model is built from it, so a pointer the
    // model keeps into the node does not dangle when the local result goes out of scope.
    node.emplace(std::move(parsed.value()));
    auto built = snagwell::from_parsed(*node);
    EXPECT_TRUE(built.ok()) << source;
    if (built.ok()) input.emplace(std::move(built.value()));
  }
  // The record of the kind a case expects; a model of the other kind fails the test.
  const snagwell::Struct& as_struct() const {
    // The optional is dereferenced without a test here, so the caller must have checked `input`
    // first. The exception is uncaught in the tests, and gtest turns that into a failure of the
    // running test.
    if (!input->is_struct()) throw std::logic_error("the model is an enum, not a struct");
    return input->struct_item;
  }
  const snagwell::Enum& as_enum() const {
    if (input->is_struct()) throw std::logic_error("the model is a struct, not an enum");
    return input->enum_item;
  }
  std::string text(snag::Span span) const {
    // The range is half open. In `struct E(#[from] io::Error);` the word `from` runs from 11 to
    // 15, so substr(11, 4) returns it.
    auto r = map.range(span);
    return map.text().substr(r.lo, r.hi - r.lo);
  }
};

// Positional members are reported under the item's format string, its `transparent` keyword, the
// enum's, or the call site, in that order of preference.
TEST(InputModel, PositionalMembersCarryTheSpanOfTheirItem) {
  struct Row {
    const char* source;
    std::size_t variant;  // ignored for structs
    const char* covered;  // empty: the call site
  };
  // A literal's span includes its quotes. In the last row W reports its own `transparent` although
  // the enum also has a format string, while V one row earlier has no record and falls back to the
  // enum's literal.
  const Row rows[] = {
      {"struct E(#[from] Inner);", 0, ""},
      {"#[error(\"x {0}\")] struct E(Inner);", 0, "\"x {0}\""},
      {"#[error(transparent)] struct E(Inner);", 0, "transparent"},
      {"enum E { #[error(\"v\")] V(u8), W(u8) }", 0, "\"v\""},
      {"enum E { #[error(\"v\")] V(u8), W(u8) }", 1, ""},
      {"#[error(\"all\")] enum E { V(u8), #[error(transparent)] W(u8) }", 0, "\"all\""},
      {"#[error(\"all\")] enum E { V(u8), #[error(transparent)] W(u8) }", 1, "transparent"},
  };
  for (const Row& row : rows) {
    Model m(row.source);
    ASSERT_TRUE(m.input) << row.source;
    // Only enum rows use the variant index. Each row's first member is positional, and the
    // assertion below keeps fields[0] from being read on an empty list.
    const snag::Vec<snagwell::Field>& fields =
        m.input->is_struct() ? m.as_struct().fields : m.as_enum().variants[row.variant].fields;
    ASSERT_FALSE(fields.empty());
    EXPECT_FALSE(fields[0].member.named);
    EXPECT_EQ(fields[0].member.index, 0u);
    snag::Span span = snagwell::member_span(fields[0].member);
    // An empty string marks the call site, which is compared as a span instead of being looked up
    // in the map.
    if (*row.covered == 0) {
      EXPECT_EQ(span, snag::call_site) << row.source;
    } else {
      EXPECT_EQ(m.text(span), row.covered) << row.source;
    }
  }
}

TEST(InputModel, EnumRecordsAreHandedDownToVariants) {
  // Neither variant has a record of its own, so both must carry the enum's. The span check shows
  // that the copy still points at the literal written on the enum, not at the variant.
  Model shared("#[error(\"failed\")] enum E { A, B(String) }");
  ASSERT_TRUE(shared.input);
  for (const auto& v : shared.as_enum().variants) {
    ASSERT_TRUE(v.attrs.display) << snag::to_string(v.ident);
    EXPECT_EQ(shared.text(v.attrs.display->format_string.span), "\"failed\"");
  }

  // B has a display of its own and so does not receive the enum's transparency, while A, which has
  // nothing, receives it together with the span of the keyword.
  Model transparent("#[error(transparent)] enum E { A(X), #[error(\"own\")] B(Y) }");
  ASSERT_TRUE(transparent.input);
  const auto& vs = transparent.as_enum().variants;
  ASSERT_TRUE(vs[0].attrs.transparent);
  EXPECT_EQ(transparent.text(vs[0].attrs.transparent->span), "transparent");
  EXPECT_FALSE(vs[1].attrs.transparent);
  EXPECT_TRUE(vs[1].attrs.display);

  // A variant of its own transparency still receives the enum's display; validation reports it.
  Model both("#[error(\"x\")] enum E { #[error(transparent)] V(A) }");
  ASSERT_TRUE(both.input);
  EXPECT_TRUE(both.as_enum().variants[0].attrs.display);
  EXPECT_TRUE(both.as_enum().variants[0].attrs.transparent);

  // An enum without variants is a valid input and gives an empty list, not an error.
  Model empty("enum E {}");
  ASSERT_TRUE(empty.input);
  EXPECT_TRUE(empty.as_enum().variants.empty());
}

// The search follows angle-bracketed type arguments of paths, at any depth shown here:
// `Option<Box<T>>` counts. It does not enter references, tuples, arrays, trait objects or function
// pointers, so `Vec<&'a T>` does not count. `T::Item` and `<T as Tr>::X` do not count either, and
// N is a const parameter, not a type.
TEST(InputModel, FieldsMentioningTypeParameters) {
  Model m(
      "struct E<'a, T, const N: usize> { a: T, b: Vec<T>, c: Option<Box<T>>, d: Result<u8, T>,"
      " e: &'a T, f: (T, u8), g: [T; N], h: Box<dyn Tr<T>>, i: Vec<&'a T>, j: T::Item,"
      " k: <T as Tr>::X, l: fn(T), m: N, n: std::sync::Arc<T> }");
  ASSERT_TRUE(m.input);
  // Each field name is one letter, so the joined string shows at once which fields were flagged,
  // in declaration order.
  std::string mentions;
  for (const auto& f : m.as_struct().fields) {
    if (f.contains_type_param) mentions += f.member.ident.text;
  }
  EXPECT_EQ(mentions, "abcdn");
}

// Format arguments after the string, with the `.field` shorthand rewritten.
TEST(Attributes, FormatArgumentsAreCollectedWithTheShorthand) {
  struct Row {
    const char* args;
    const char* expected;
  };
  // A dot is rewritten where an operand may start: after a comma, an operator, an opening
  // delimiter or a keyword such as `if`. After an operand, as in `x.0`, it is member access and
  // stays. `.0.1` becomes `_0 . 1`, with only the first index turned into a name. `..x`, `.1e5`,
  // `._` and `.self` stay as written because none of them names a field. In the row without a
  // comma the dot follows the string directly and is kept.
  const Row rows[] = {
      {", .0", ", _0"},
      {", .0.1", ", _0 . 1"},
      {", .source.kind()", ", source . kind ()"},
      {", x.0", ", x . 0"},
      {", a = .field", ", a = field"},
      {", -.0", ", -_0"},
      {", &.0", ", &_0"},
      {", (.0, .1)", ", (_0 , _1)"},
      {", if .x { .y } else { .z }", ", if x {y} else {z}"},
      {", ..x", ", .. x"},
      {", .1e5", ", . 1e5"},
      {" .0", ". 0"},
      {", .r#type", ", r#type"},
      {", ._", ", . _"},
      {", .self", ", . self"},
      {", a == .b, c >= .d", ", a == b , c >= d"},
      {", x = 1", ", x = 1"},
      // After a comparison's `>` an operand may start; after the `>` that closes a turbofish a
      // path has ended, and `.` accesses a member of it.
      {", .a > .b, .a >> .b", ", a > b , a >> b"},
      {", Foo::<T>.clone()", ", Foo ::< T >. clone ()"},
      {", f::<Vec<u8>>.x, g::<fn() -> u8>.y", ", f ::< Vec < u8 >>. x , g ::< fn () -> u8 >. y"},
      {", f::<u8>(.0) > .1", ", f ::< u8 > (_0) > _1"},
  };
  for (const Row& row : rows) {
    std::string source = std::string("#[error(\"{}\"") + row.args + ")] struct E(u8, u8);";
    snag::TokenStream tokens = snag_test::lex_ok(source);
    auto node = snag::parse_derive_input(tokens);
    ASSERT_TRUE(node.ok()) << source;
    // Reads the attribute list by itself, so these rows do not depend on how the fields are
    // modelled.
    auto attrs = snagwell::get(node->attrs);
    ASSERT_TRUE(attrs.ok()) << source;
    ASSERT_TRUE(attrs->display);
    // Printed as they are, spacing included: a rewrite keeps the spacing of the tokens around it.
    EXPECT_EQ(snag::to_string(attrs->display->arguments), row.expected) << row.args;
    // Set as soon as tokens follow the string; a lone trailing comma leaves it unset, as
    // RecordsAndRepetition checks.
    EXPECT_TRUE(attrs->display->uses_write_macro);
  }
}

TEST(Attributes, RecordsAndRepetition) {
  Model trailing("#[error(\"x\",)] struct E;");
  ASSERT_TRUE(trailing.input);
  const auto& display = *trailing.as_struct().attrs.display;
  EXPECT_TRUE(display.arguments.empty());
  EXPECT_FALSE(display.uses_write_macro);

  // The list form of `from` belongs to someone else and is no duplicate of the bare form.
  Model from("struct E { #[from(Other)] #[from] a: A }");
  ASSERT_TRUE(from.input);
  EXPECT_NE(from.as_struct().fields[0].attrs.from, nullptr);

  // A display and a transparent record on one item are both read; validation reports the pair.
  Model both("#[error(\"a\")] #[error(transparent)] struct E(A);");
  ASSERT_TRUE(both.input);
  EXPECT_TRUE(both.as_struct().attrs.display);
  EXPECT_TRUE(both.as_struct().attrs.transparent);

  // A format string a macro substituted (`$[...]`), handed on through a second macro too, is read
  // as if written in place.
  for (const char* source :
       {"#[error($[\"x {0}\"])] struct E(u8);", "#[error($[$[\"x {0}\"]], .0)] struct E(u8);"}) {
    // The conversion has to come before parsing, because it turns each `$[...]` into a group
    // without delimiters. The second source nests two such groups and adds an argument, yet the
    // recorded text is the bare literal.
    snag::TokenStream tokens = snag_test::invisible(snag_test::lex_ok(source));
    auto node = snag::parse_derive_input(tokens);
    ASSERT_TRUE(node.ok()) << source;
    auto attrs = snagwell::get(node->attrs);
    ASSERT_TRUE(attrs.ok()) << source << ": " << attrs.error().messages()[0].text;
    ASSERT_TRUE(attrs->display) << source;
    EXPECT_EQ(attrs->display->format_string.text, "\"x {0}\"") << source;
  }

  // None of these counts as the `error` attribute: two have other names, one has a path of two
  // segments, and the raw identifier `r#error` is not matched.
  Model ignored("#[doc = \"d\"] #[allow(x)] #[other::error(x)] #[r#error(\"x\")] struct E;");
  ASSERT_TRUE(ignored.input);
  EXPECT_FALSE(ignored.as_struct().attrs.display);
}

TEST(FieldRoles, SourceFromAndBacktrace) {
  struct Row {
    const char* source;
    const char* source_field;     // member text, or "" for none
    const char* from_field;
    const char* backtrace_field;
    const char* distinct_backtrace;
  };
  // A `#[source]` attribute beats a field named `source`, and `#[from]` makes its field the source
  // as well. A backtrace is found by attribute first, then by a type whose path ends in
  // `Backtrace`; references, wrappers such as Option, and a non-empty argument list do not match,
  // but `Backtrace<>` does. The distinct backtrace is empty when source and backtrace are the same
  // field, as in the row with both `#[from]` and `#[backtrace]`.
  const Row rows[] = {
      {"struct E { source: io::Error }", "source", "", "", ""},
      {"struct E { #[source] inner: io::Error, source: String }", "inner", "", "", ""},
      {"struct E(#[from] io::Error);", "0", "0", "", ""},
      {"struct E(io::Error);", "", "", "", ""},
      {"struct E { #[from] source: io::Error, backtrace: std::backtrace::Backtrace }", "source",
       "source", "backtrace", "backtrace"},
      {"struct E { #[from] #[backtrace] source: Inner }", "source", "source", "source", ""},
      {"struct E { a: Backtrace, #[backtrace] b: Inner }", "", "", "b", "b"},
      {"struct E { bt: Option<Backtrace> }", "", "", "", ""},
      {"struct E { a: ::std::backtrace::Backtrace, b: my::Backtrace }", "", "", "a", "a"},
      {"struct E { a: &Backtrace, b: Box<Backtrace>, c: Backtrace<T>, d: Backtrace<> }", "", "",
       "d", "d"},
  };
  // A null field becomes an empty string and a positional one its index, so "0" in a row means the
  // first tuple member.
  auto name = [](const snagwell::Field* f) -> std::string {
    if (!f) return "";
    return f->member.named ? std::string(f->member.ident.text) : std::to_string(f->member.index);
  };
  for (const Row& row : rows) {
    Model m(row.source);
    ASSERT_TRUE(m.input) << row.source;
    const auto& s = m.as_struct();
    EXPECT_EQ(name(snagwell::source_field(s)), row.source_field) << row.source;
    EXPECT_EQ(name(snagwell::from_field(s)), row.from_field) << row.source;
    EXPECT_EQ(name(snagwell::backtrace_field(s)), row.backtrace_field) << row.source;
    EXPECT_EQ(name(snagwell::distinct_backtrace_field(s.fields)), row.distinct_backtrace)
        << row.source;
  }

  // The span is that of the attribute's word, so a diagnostic about the source points at `from`
  // and not at the field's type.
  Model from("struct E(#[from] io::Error);");
  EXPECT_EQ(from.text(snagwell::source_span(from.as_struct().fields[0])), "from");
}

TEST(FieldRoles, EnumQueries) {
  struct Row {
    const char* source;
    bool has_source, has_display, has_backtrace;
  };
  // Transparent variants count for both source and display, even though their fields carry no
  // attribute. One variant with a format string is enough for has_display, and an enum without
  // variants has a display but no source.
  const Row rows[] = {
      {"enum E { A, B(#[from] io::Error) }", true, false, false},
      {"enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }", true, true, false},
      {"enum E {}", false, true, false},
      {"enum E { A { backtrace: Backtrace } }", false, false, true},
      {"enum E { #[error(\"a\")] A, B }", false, true, false},
  };
  for (const Row& row : rows) {
    Model m(row.source);
    ASSERT_TRUE(m.input) << row.source;
    EXPECT_EQ(snagwell::has_source(m.as_enum()), row.has_source) << row.source;
    EXPECT_EQ(snagwell::has_display(m.as_enum()), row.has_display) << row.source;
    EXPECT_EQ(snagwell::has_backtrace(m.as_enum()), row.has_backtrace) << row.source;
  }
}

TEST(Validation, NonStaticLifetimesByTypeForm) {
  struct Row {
    const char* type;
    bool non_static;
  };
  // A path is judged by the arguments of its last segment, so `a::Wrapper<'a>::X` is false, and
  // nested type arguments are searched too. A reference is judged by its own lifetime alone:
  // `&'static Wrapper<'a>` is false. `'_` counts as non-static, while a reference with no written
  // lifetime does not. Tuples, arrays, functions, trait objects and associated type arguments are
  // not entered.
  const Row rows[] = {
      {"Wrapper<'a>", true},       {"Wrapper<'static>", false}, {"Wrapper<'_>", true},
      {"Vec<Wrapper<'a>>", true},  {"a::Wrapper<'a>::X", false}, {"&'a T", true},
      {"&'static T", false},       {"&T", false},               {"&'static Wrapper<'a>", false},
      {"Box<dyn Error + 'a>", false}, {"(&'a T,)", false},      {"[&'a T; 2]", false},
      {"fn(&'a u8)", false},       {"Wrapper<Item = &'a u8>", false},  {"Wrapper<T, 'a>", true},
  };
  for (const Row& row : rows) {
    snag::TokenStream tokens = snag_test::lex_ok(row.type);
    snag::Cursor cursor(tokens);
    auto ty = snag::parse_type(cursor);
    ASSERT_TRUE(ty.ok()) << row.type;
    EXPECT_EQ(snagwell::contains_non_static_lifetime(ty.value()), row.non_static) << row.type;
  }
}

}  // namespace
