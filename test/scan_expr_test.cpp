#include "src/scan_expr.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/lexer.hpp"
#include "platform/token.hpp"

namespace {

struct ScanCase {
  const char* input;
  bool ok;
  // On success: the tokens left after the expression. On failure: the source text the error
  // points at, "<end>" for the end of the input.
  const char* where;
  // On failure: the message, or nullptr where it is the path or type parser's own.
  const char* message = nullptr;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.input; }

constexpr const char* kUnsupported = "unsupported expression";
constexpr const char* kUnsupportedAtEnd = "unexpected end of input, unsupported expression";

// Each row names, after the input, the scanner states it passes through that earlier rows have
// not reached yet.
const ScanCase kCases[] = {
    // INIT, PATH, POSTFIX; a binary operator.
    {"a + b, next", true, ", next"},
    {"a += 1", true, ""},
    {"a << b >>= c", true, ""},
    // DOT, METHOD: a method call, a tuple field, `.await`, a turbofish.
    {"x.len(), y", true, ", y"},
    {"t.0.1", true, ""},
    {"fut.await?", true, ""},
    {"v.iter().map::<u8, _>(f), z", true, ", z"},
    {"x.r#match", true, ""},
    // IF_THEN, IF_ELSE: the depth closes with the final block.
    {"if a == b { x } else { y }, next", true, ", next"},
    {"if a { 1 } else if b { 2 } else { 3 }", true, ""},
    {"if a { 1 }, b", true, ", b"},
    {"match x { _ => 0 }, n", true, ", n"},
    {"while c { }", true, ""},
    // FOR, PATTERN: `in` opens the construct.
    {"for i in v { }", true, ""},
    {"for (a, mut b) in pairs.iter() { }, k", true, ", k"},
    {"if let Some(ref x) | None = y { x } else { 0 }", true, ""},
    {"let 1..=5 | 7 = n", true, ""},
    // CLOSURE_ARGS, CLOSURE_RET, CLOSURE, CLOSURE_RET_TYPE, BLOCK.
    {"|x| x + 1, y", true, ", y"},
    {"|| 0", true, ""},
    {"|a, b| a, c", true, ", c"},
    {"move |x| x", true, ""},
    {"|x| -> u8 { x }, y", true, ", y"},
    {"for<'a> |x: &'a u8| x", true, ""},
    {"static move || 1", true, ""},
    // ASYNC, CONST, BLOCK.
    {"async move { 1 }", true, ""},
    {"async || 1", true, ""},
    {"const { 1 }", true, ""},
    {"unsafe { f() }.g()", true, ""},
    // REFERENCE, RAW.
    {"&mut v[0]", true, ""},
    {"&&x", true, ""},
    {"&raw const x", true, ""},
    {"&raw mut x", true, ""},
    {"&raw, y", true, ", y"},
    // Prefix operators, literals, casts, `?`.
    {"-1", true, ""},
    {"!*x", true, ""},
    {"true && false", true, ""},
    {"x as u8 + 1", true, ""},
    {"x as &'a str, y", true, ", y"},
    {"a?.b", true, ""},
    // RANGE.
    {"..", true, ""},
    {"..=5", true, ""},
    {"a..b, c", true, ", c"},
    {"1.., c", true, ", c"},
    {"..x.y", true, ""},
    // LABEL, BREAK_LABEL, BREAK_VALUE, CONTINUE, RETURN.
    {"'a: loop { }", true, ""},
    {"return", true, ""},
    {"return x, y", true, ", y"},
    {"yield", true, ""},
    {"break", true, ""},
    {"break 'a x", true, ""},
    {"break 'a, y", true, ", y"},
    {"match break { _ => 0 }", true, ""},
    {"continue 'a", true, ""},
    {"continue, y", true, ", y"},
    // ATTR.
    {"#[allow(unused)] x", true, ""},
    // Paths, macros and struct literals; commas inside groups are never seen.
    {"Point { x: 1 }, n", true, ", n"},
    {"<T as Tr>::X", true, ""},
    {"Vec::<u8>::new()", true, ""},
    {"vec![1, 2], n", true, ", n"},
    {"a != b", true, ""},
    {"x = 1", true, ""},
    {"f(a, b), c", true, ", c"},
    {"_", true, ""},

    // Tokens no rule takes.
    {"a b", false, "b", kUnsupported},
    {"x.match", false, "match", kUnsupported},
    {"loop", false, "<end>", kUnsupportedAtEnd},
    {"loop x", false, "x", kUnsupported},
    {"async x", false, "x", kUnsupported},
    {"'a x", false, "x", kUnsupported},
    {"#x", false, "x", kUnsupported},
    {"1 2", false, "2", kUnsupported},
    {"&raw x", false, "x", kUnsupported},
    {"const x", false, "x", kUnsupported},
    {"move x", false, "x", kUnsupported},
    // A construct still open where the expression ends.
    {"if a", false, "<end>", kUnsupportedAtEnd},
    {"match x", false, "<end>", kUnsupportedAtEnd},
    {"for i in v", false, "<end>", kUnsupportedAtEnd},
    {"if a, b", false, ",", kUnsupported},
    {"if a { 1 } else", false, "<end>", kUnsupportedAtEnd},
    {"if a { 1 } else x", false, "x", kUnsupported},
    {"|x", false, "<end>", kUnsupportedAtEnd},
    // The path and type parsers' own errors.
    {"a +", false, "<end>"},
    {"x as", false, "<end>"},
    {"x as + 1", false, "+"},
    {"|x| -> { x }", false, "{"},
    {"let ,", false, ","},
    {"x.f::<", false, "<end>"},
    {",", false, ","},
};

class ScanExpr : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanExpr, StopsAfterOneExpression) {
  const ScanCase& c = GetParam();
  snag::SourceMap map("scan.rs", c.input);
  auto tokens = snag::lex(map);
  ASSERT_TRUE(tokens.ok()) << c.input;
  const auto size = static_cast<std::uint32_t>(map.text().size());
  const snag::Span end = map.add(size, size);
  snag::Cursor cursor(tokens.value(), end);

  snag::Status status = snagwell::scan_expr(cursor);
  ASSERT_EQ(status.ok(), c.ok) << c.input;
  if (c.ok) {
    EXPECT_EQ(snag::to_string(cursor.rest()), c.where) << c.input;
    return;
  }
  ASSERT_EQ(status.error().messages().size(), 1u) << c.input;
  const snag::Message& m = status.error().messages()[0];
  if (c.message != nullptr) {
    EXPECT_EQ(m.text, c.message) << c.input;
  }
  auto range = map.range(m.start);
  std::string at = range.lo >= size ? "<end>" : map.text().substr(range.lo, range.hi - range.lo);
  EXPECT_EQ(at, c.where) << c.input << ": " << m.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ScanExpr, ::testing::ValuesIn(kCases));

}  // namespace
