// Quote templates: a value handed over as an rvalue is moved into the output only where the
// template uses it once; every other use must still see the whole value.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/internal_error.hpp"
#include "platform/quote.hpp"
#include "test/support.hpp"

namespace {

using snag::Template;
using snag::TokenStream;
using snag_test::lex_ok;

TEST(Quote, RvalueValuesRenderLikeCopies) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // `#x` is the stream `a ( b )`. Expected texts are as the printer writes them.
  const Case cases[] = {
      {"f(#x)", "f (a (b))"},                       // one use: moved
      {"#x + #x", "a (b) + a (b)"},                 // two uses: both whole
      {"[#x] { #x }", "[a (b)] {a (b)}"},           // two uses, each inside a group
  };
  for (const Case& c : cases) {
    const Template t(c.text);
    TokenStream by_ref;
    const TokenStream x = lex_ok("a(b)");
    t.render(by_ref, {{"x", x}});

    TokenStream moved;
    t.render(moved, {{"x", lex_ok("a(b)")}});
    EXPECT_EQ(snag::to_string(by_ref), c.expected) << c.text;
    EXPECT_EQ(snag::to_string(moved), snag::to_string(by_ref)) << c.text;
  }
}

// Values are found by name whatever order the caller lists them in, and fixed trees take the
// caller's span.
TEST(Quote, ValuesAreFoundByNameInAnyOrder) {
  const Template t("f(#b, #a) #c");
  const TokenStream a = lex_ok("x");
  const TokenStream b = lex_ok("y z");
  const TokenStream c = lex_ok("p q");
  TokenStream in_order;
  t.render(in_order, 7, {{"b", b}, {"a", a}, {"c", c}});
  TokenStream reversed;
  t.render(reversed, 7, {{"c", c}, {"a", a}, {"b", b}});
  EXPECT_EQ(snag::to_string(in_order), "f (y z , x) p q");
  EXPECT_EQ(snag::to_string(reversed), snag::to_string(in_order));
  ASSERT_EQ(in_order.size(), 4u);
  EXPECT_EQ(in_order[0].span, 7u);                 // `f`
  EXPECT_EQ(in_order[1].group->open, 7u);          // the parentheses
  EXPECT_EQ(in_order[1].group->stream[0].span, b[0].span);  // `y` keeps its own
}

// A template is this program's own text: a hole left without a value, or a template that does not
// lex, is a bug that must not reach the output as `# name`.
// Each rendering writes nothing and records the fault, for the entry points to report.
TEST(Quote, MalformedTemplatesReportInternalErrors) {
  ASSERT_EQ(snag::take_internal_error(), "");
  const Template t("f(#a) #missing");
  const TokenStream a = lex_ok("x");
  const Template unlexed("f(\"unterminated)");
  for (int rendering = 0; rendering < 2; ++rendering) {
    TokenStream out;
    t.render(out, {{"a", a}});
    EXPECT_EQ(snag::to_string(out), "");
    EXPECT_EQ(snag::take_internal_error(), "template `f(#a) #missing` has no value for #missing");
    unlexed.render(out, {});
    EXPECT_EQ(snag::to_string(out), "");
    EXPECT_EQ(snag::take_internal_error(), "template `f(\"unterminated)` does not lex");
  }
  // The first fault of a call is the one reported.
  TokenStream out;
  t.render(out, {{"a", a}});
  unlexed.render(out, {});
  EXPECT_NE(snag::take_internal_error().find("#missing"), std::string::npos);
  EXPECT_EQ(snag::take_internal_error(), "");
}

// A value that writes itself is called at every use, straight into the group being rendered.
TEST(Quote, WritersAppendAtEachUse) {
  const Template t("f(#w) [#w] #ty");
  int calls = 0;
  auto w = [&](TokenStream& out) {
    ++calls;
    out.push_back(snag::TokenTree::ident("n" + std::to_string(calls), 3));
  };
  struct Typed {
    void to_tokens(TokenStream& out) const { snag::append(out, lex_ok("u8")); }
  } ty;
  TokenStream out;
  t.render(out, {{"w", w}, {"ty", ty}});
  EXPECT_EQ(snag::to_string(out), "f (n1) [n2] u8");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(out[1].group->stream[0].span, 3u);
}

TEST(Quote, RenderingManyTimesIntoOneStreamAppends) {
  const Template t("x #v ,");
  TokenStream out = lex_ok("start");
  for (int i = 0; i < 1000; ++i) t.render(out, {{"v", lex_ok(std::to_string(i))}});
  ASSERT_EQ(out.size(), 1u + 3 * 1000);
  EXPECT_EQ(out[1 + 3 * 999 + 1].text, "999");
  EXPECT_EQ(snag::to_string(TokenStream(out.begin(), out.begin() + 7)), "start x 0 , x 1 ,");
}

TEST(Quote, MovingAppendTakesTheTokens) {
  TokenStream empty;
  TokenStream src = lex_ok("a b");
  snag::append(empty, std::move(src));
  EXPECT_EQ(snag::to_string(empty), "a b");
  TokenStream tail = lex_ok("c (d)");
  snag::append(empty, std::move(tail));
  EXPECT_EQ(snag::to_string(empty), "a b c (d)");
  EXPECT_TRUE(tail.empty());
}

}  // namespace
