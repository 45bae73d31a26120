// Shared groups: copies of a tree share its group, the last holder frees it, and holders on many
// threads may copy and drop their shares at once (a Concurrency test, so the hardening script
// runs it under ThreadSanitizer).
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/token.hpp"
#include "test/support.hpp"

namespace {

using snag::TokenStream;
using snag::TokenTree;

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
