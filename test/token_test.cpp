// Shared groups: copies of a tree share its group, the last holder frees it, and holders on many
// threads may copy and drop their shares at once (a Concurrency test, so the hardening script
// runs it under ThreadSanitizer).
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/token.hpp"
#include "test/support.hpp"

void snag::PrintTo(const TokenText& text, std::ostream* os) { *os << '"' << text.view() << '"'; }

namespace {

using snag::TokenStream;
using snag::TokenText;
using snag::TokenTree;

// Texts on both sides of the inline capacity, and the empty one.
std::vector<std::string> boundary_texts() {
  const std::size_t cap = TokenText::inline_capacity;
  std::vector<std::string> texts = {""};
  for (std::size_t n : {std::size_t{1}, cap - 1, cap, cap + 1, 4 * cap}) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    texts.push_back(s);
  }
  return texts;
}

TEST(TokenText, HoldsEveryLengthAcrossTheInlineBoundary) {
  for (const std::string& s : boundary_texts()) {
    const TokenText t = s;
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(t.empty(), s.empty());
    EXPECT_EQ(std::string_view(t), s);
    EXPECT_EQ(std::string(t.begin(), t.end()), s);
    EXPECT_TRUE(t == s);
    EXPECT_FALSE(t == s + "x");
    if (!s.empty()) {
      EXPECT_EQ(t[s.size() - 1], s.back());
      EXPECT_FALSE(t == std::string_view(s).substr(1));
    }
  }
  const TokenText none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, "");
  // A text may hold any byte, a NUL included.
  const TokenText nul = std::string_view("a\0b", 3);
  EXPECT_EQ(nul.size(), 3u);
  EXPECT_NE(nul, "a");
}

TEST(TokenText, CopiesAndMovesKeepTheTextAndLeaveTheSourceUsable) {
  for (const std::string& s : boundary_texts()) {
    TokenText original = s;
    TokenText copy = original;
    EXPECT_EQ(copy, s);
    if (s.size() > TokenText::inline_capacity) {
      EXPECT_NE(copy.data(), original.data()) << "a copy of a long text owns its own bytes";
    }
    original = "changed";
    EXPECT_EQ(copy, s) << "a copy does not follow its original";

    TokenText moved = std::move(copy);
    EXPECT_EQ(moved, s);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    copy = moved;               // a moved-from text takes a new value
    EXPECT_EQ(copy, s);

    // Assignments between every pair of lengths, each way, by copy and by move.
    for (const std::string& other : boundary_texts()) {
      TokenText a = s;
      const TokenText b = other;
      a = b;
      EXPECT_EQ(a, other);
      TokenText c = s;
      TokenText d = other;
      c = std::move(d);
      EXPECT_EQ(c, other);
    }

    TokenText self = s;
    const TokenText& same = self;
    self = same;
    EXPECT_EQ(self, s);
    TokenText& alias = self;
    self = std::move(alias);  // moving a text onto itself keeps it
    EXPECT_EQ(self, s);
    // Assigning a part of the text itself reads the old text before replacing it.
    self = std::string_view(self).substr(s.size() / 2);
    EXPECT_EQ(self, s.substr(s.size() / 2));
  }
}

TEST(TokenText, TreesStayCompactAndCarryTheirTexts) {
  const std::string long_literal = "\"a string literal longer than the inline capacity\"";
  TokenStream tokens = {TokenTree::ident("Variant", 1), TokenTree::literal(long_literal, 2)};
  TokenStream copy = tokens;
  tokens.clear();
  EXPECT_EQ(copy[0].text, "Variant");
  EXPECT_EQ(copy[1].text, long_literal);
  EXPECT_TRUE(copy[0].is_ident("Variant"));
  EXPECT_EQ(snag::to_string(copy), "Variant " + long_literal);
}

TEST(Token, CopiesShareTheGroupAndMovesHandItOver) {
  TokenStream tokens = snag_test::lex_ok("f(a, [b])");
  ASSERT_TRUE(tokens[1].is_group());
  const snag::Group* group = tokens[1].group.get();

  TokenTree copy = tokens[1];
  EXPECT_EQ(copy.group.get(), group);
  const TokenTree& same = copy;
  copy = same;  // assigning a tree to itself keeps the share
  EXPECT_EQ(copy.group.get(), group);

  TokenTree moved = std::move(copy);
  EXPECT_EQ(moved.group.get(), group);
  EXPECT_FALSE(copy.group);  // NOLINT(bugprone-use-after-move): moved-from is empty

  tokens.clear();  // the copies keep the group and its contents alive
  EXPECT_EQ(snag::to_string(moved), "(a , [b])");
}

// Runs `f` on a thread with a stack of 1 MiB: too small for a call per level of a stream nested
// 100 000 deep (a call takes at least 16 bytes), and ample for work that does not recurse.
void on_small_stack(const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A stream nested far deeper than any parser reads (the compiler accepts such input) is
// printed and freed without a level of recursion per group; a share of an inner group keeps
// that group alive when the outer ones go.
TEST(Token, DeepNestingIsPrintedAndFreedWithoutRecursion) {
  on_small_stack([] {
    constexpr int depth = 100000;
    constexpr snag::Delimiter delimiters[] = {snag::Delimiter::Parenthesis, snag::Delimiter::Brace,
                                              snag::Delimiter::Bracket, snag::Delimiter::None};
    constexpr const char* opens[] = {"(", "{", "[", ""};
    constexpr const char* closes[] = {")", "}", "]", ""};
    // Level k (1 at the top) is `, GROUP_k` with group k holding level k + 1, the last one `x`.
    TokenStream stream = {TokenTree::ident("x", 0)};
    TokenTree kept;  // group `depth / 2`, with a share of its own
    for (int k = depth; k >= 1; --k) {
      TokenStream level = {TokenTree::punct(',', snag::Spacing::Alone, 0)};
      level.push_back(snag::make_group(delimiters[k % 4], std::move(stream), 0));
      stream = std::move(level);
      if (k == depth / 2) kept = stream[1];
    }
    // The printed text of group `from` and all it holds.
    auto text_of = [&](int from) {
      std::string text = opens[from % 4];
      for (int k = from + 1; k <= depth; ++k) text += std::string(", ") + opens[k % 4];
      text += "x";
      for (int k = depth; k >= from; --k) text += closes[k % 4];
      return text;
    };
    EXPECT_EQ(snag::to_string(stream), ", " + text_of(1));
    stream.clear();
    EXPECT_EQ(snag::to_string(kept), text_of(depth / 2));
  });
}

TEST(Concurrency, GroupSharesAreCountedAcrossThreads) {
  const TokenStream tokens = snag_test::lex_ok("a { b (c [d]) } e (f)");
  const std::string expected = snag::to_string(tokens);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        TokenStream copy = tokens;
        TokenStream inner = copy[1].group->stream;
        copy.clear();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(snag::to_string(tokens), expected);
}

}  // namespace
