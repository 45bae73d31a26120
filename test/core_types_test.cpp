// The small value types the core is built on: a result, a shared value and a string index.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/diag.hpp"
#include "platform/internal_error.hpp"
#include "platform/shared.hpp"
#include "platform/string_index.hpp"

namespace {

using snag::Error;
using snag::Result;
using snag::Shared;
using snag::StringIndex;

// Counts how often values of this type are destroyed, so that a leak or a double free of the
// shared value shows as a wrong count rather than only under a sanitizer.
struct Counted {
  int* destroyed;
  std::string text;
  Counted(int* d, std::string t) : destroyed(d), text(std::move(t)) {}
  Counted(Counted&& other) noexcept : destroyed(other.destroyed), text(std::move(other.text)) {
    other.destroyed = nullptr;
  }
  ~Counted() {
    if (destroyed) ++*destroyed;
  }
};

TEST(SharedValue, CopiesShareOneValueFreedWithTheLastHandle) {
  int destroyed = 0;
  {
    Shared<Counted> a = Shared<Counted>::make(Counted(&destroyed, "x"));
    Shared<Counted> b = a;
    EXPECT_EQ(a.get(), b.get());
    Shared<Counted> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->text, "x");
    Shared<Counted> d = Shared<Counted>::make(Counted(&destroyed, "y"));
    d = c;  // the value "y" loses its only handle
    EXPECT_EQ(destroyed, 1);
    const Shared<Counted>& same = d;
    d = same;  // assigning a handle to itself keeps the value
    EXPECT_EQ(d->text, "x");
    a = Shared<Counted>();
    c = Shared<Counted>();
    EXPECT_EQ(destroyed, 1);  // `d` still holds "x"
  }
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(Shared<Counted>().get(), nullptr);
}

Result<std::string> parse_word(bool ok) {
  if (!ok) return Error("expected word", 7, 9);
  return std::string(40, 'w');  // long enough to live on the heap
}

TEST(ResultValue, MovesCarryTheSideTheyHold) {
  Result<std::string> value = parse_word(true);
  Result<std::string> moved = std::move(value);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, std::string(40, 'w'));

  Result<std::string> error = parse_word(false);
  Result<std::string> moved_error = std::move(error);
  ASSERT_FALSE(moved_error);
  ASSERT_EQ(moved_error.error().messages().size(), 1u);
  EXPECT_EQ(moved_error.error().messages()[0].text, "expected word");
  EXPECT_EQ(moved_error.error().messages()[0].start, 7u);
  EXPECT_EQ(moved_error.error().messages()[0].end, 9u);
}

// An error owns its messages: a copy is independent of the original, a moved-from error has none
// (and writes no diagnostic), self-assignment keeps them, and an error without any can be given
// some. The sanitizer run catches a double free or a leak here.
TEST(ErrorValue, OwnsItsMessages) {
  Error original("expected word", 7, 9);
  Error copy = original;
  copy.messages().push_back({"second", 1, 2});
  copy.messages()[0].text = "changed";
  ASSERT_EQ(original.messages().size(), 1u);
  EXPECT_EQ(original.messages()[0].text, "expected word");
  ASSERT_EQ(copy.messages().size(), 2u);

  Error& same = original;
  original = same;
  original = std::move(same);
  ASSERT_EQ(original.messages().size(), 1u);
  EXPECT_EQ(original.messages()[0].text, "expected word");

  Error taken = std::move(original);
  EXPECT_TRUE(original.messages().empty());
  snag::TokenStream out;
  original.to_compile_error(out);
  EXPECT_TRUE(out.empty());
  taken.to_compile_error(out);
  EXPECT_EQ(out.size(), 3u);  // compile_error ! { "expected word" }

  original = copy;
  EXPECT_EQ(original.messages().size(), 2u);
  Error none;
  none.messages().push_back({"late", 3, 3});
  copy = std::move(none);
  ASSERT_EQ(copy.messages().size(), 1u);
  EXPECT_EQ(copy.messages()[0].text, "late");
}

// Assigning a result replaces the side it held with the other's, either way round; the value
// it held is destroyed exactly once.
TEST(ResultValue, AssignmentTakesTheOtherSide) {
  int destroyed = 0;
  {
    Result<Counted> r = Counted(&destroyed, "first");
    r = Result<Counted>(Error("expected word", 7, 9));
    EXPECT_EQ(destroyed, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().messages()[0].text, "expected word");
    r = Result<Counted>(Counted(&destroyed, "second"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "second");
    r = Result<Counted>(Counted(&destroyed, "third"));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(r->text, "third");
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(ResultValue, ReadingTheOtherSideAborts) {
  Result<std::string> value = parse_word(true);
  Result<std::string> error = parse_word(false);
  EXPECT_DEATH(value.error(), "read the error of a result that holds none");
  EXPECT_DEATH(*error, "read the value of a result that holds none");
  EXPECT_DEATH(error->size(), "read the value of a result that holds none");
}

// Enough texts to grow the table several times, each added again after the growth: the numbers
// stay those of the first insertion, and texts that only share a prefix or a hash slot stay apart.
TEST(StringIndexTable, NumbersTextsInTheOrderFirstAdded) {
  StringIndex index;
  EXPECT_EQ(index.find(""), StringIndex::npos);  // an empty table has no slots yet
  const std::uint32_t n = 1000;
  auto text = [](std::uint32_t i) { return i == 0 ? std::string() : "t" + std::to_string(i); };
  for (std::uint32_t i = 0; i < n; ++i) {
    StringIndex::Added a = index.insert(text(i));
    ASSERT_TRUE(a.added) << i;
    ASSERT_EQ(a.index, i);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    StringIndex::Added again = index.insert(text(i));
    EXPECT_FALSE(again.added) << i;
    EXPECT_EQ(again.index, i);
    EXPECT_EQ(index.find(text(i)), i);
  }
  for (const char* absent : {"t", "t1000", "t01", "T1", "t1 "}) {
    EXPECT_FALSE(index.contains(absent)) << absent;
  }
}

}  // namespace
