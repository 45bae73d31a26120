// The core's growable array: items survive every reallocation and shift, copies are independent,
// and every item made is destroyed exactly once.
#include "platform/vec.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using snag::Vec;

static_assert(std::is_nothrow_move_constructible_v<Vec<std::string>>);
static_assert(std::is_nothrow_move_assignable_v<Vec<std::string>>);

// Long enough to live on the heap, so that a byte copy in place of a move would share buffers.
std::string text(int i) { return "item number " + std::to_string(i) + " with a heap buffer"; }

// Short strings keep their bytes inside the string object, which points at itself: moving one
// by copying its bytes would leave it pointing into the old storage.
std::string short_text(int i) { return std::to_string(i); }

Vec<std::string> of(std::initializer_list<const char*> items) {
  Vec<std::string> v;
  for (const char* s : items) v.push_back(s);
  return v;
}

std::vector<std::string> items(const Vec<std::string>& v) { return {v.begin(), v.end()}; }

TEST(Vec, GrowthKeepsItemsAndDoublesTheCapacity) {
  Vec<std::string> v;
  int reallocations = 0;
  const std::string* storage = v.data();
  for (int i = 0; i < 1000; ++i) {
    if (i % 2 == 0) {
      v.push_back(text(i));
    } else {
      v.emplace_back(short_text(i));
    }
    if (v.data() != storage) ++reallocations;
    storage = v.data();
  }
  ASSERT_EQ(v.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(v[i], i % 2 == 0 ? text(i) : short_text(i)) << i;
  // Doubling reallocates about log2(1000) times; growing by a constant would take hundreds.
  EXPECT_LE(reallocations, 11);
  EXPECT_GE(v.capacity(), v.size());
}

TEST(Vec, AppendingItsOwnItemsWhileGrowing) {
  // Each argument refers into the storage that the append reallocates.
  Vec<std::string> v;
  v.push_back(text(0));
  int grown = 0;
  while (v.size() < 33) {
    if (v.size() == v.capacity()) ++grown;
    if (v.size() % 2 == 0) {
      v.push_back(v.front());
    } else {
      v.emplace_back(v.back());
    }
  }
  EXPECT_EQ(items(v), std::vector<std::string>(33, text(0)));
  EXPECT_GE(grown, 3);

  Vec<std::string> w = of({"a", "b"});
  w.insert(w.end(), w.begin(), w.end());
  w.insert(w.begin() + 1, w.begin(), w.begin() + 2);
  EXPECT_EQ(items(w), (std::vector<std::string>{"a", "a", "b", "b", "a", "b"}));
  w.insert(w.begin(), std::move(w.back()));
  EXPECT_EQ(w.front(), "b");
}

TEST(Vec, InsertAtAPosition) {
  struct Case {
    std::initializer_list<const char*> before;
    std::size_t at;
    std::initializer_list<const char*> inserted;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{}, 0, {"x"}, {"x"}},
      {{"a", "b", "c"}, 0, {"x"}, {"x", "a", "b", "c"}},
      {{"a", "b", "c"}, 1, {"x"}, {"a", "x", "b", "c"}},
      {{"a", "b", "c"}, 3, {"x"}, {"a", "b", "c", "x"}},
      {{"a", "b", "c"}, 1, {"x", "y", "z", "w"}, {"a", "x", "y", "z", "w", "b", "c"}},
      {{"a", "b", "c"}, 2, {}, {"a", "b", "c"}},
      {{"a"}, 0, {"x", "y"}, {"x", "y", "a"}},
  };
  for (const Case& c : cases) {
    Vec<std::string> source = of(c.inserted);
    // Once into a vector that must grow, once into one with room to spare.
    for (std::size_t spare : {std::size_t{0}, std::size_t{8}}) {
      Vec<std::string> v = of(c.before);
      if (spare != 0) v.reserve(v.size() + spare);
      const std::string* storage = v.data();
      std::string* first;
      if (source.size() == 1) {
        first = v.insert(v.begin() + c.at, source[0]);
      } else {
        first = v.insert(v.begin() + c.at, source.begin(), source.end());
      }
      EXPECT_EQ(items(v), c.after) << "at " << c.at << ", spare " << spare;
      EXPECT_EQ(first, v.begin() + c.at);
      if (spare != 0) {
        EXPECT_EQ(v.data(), storage) << "room to spare, yet it reallocated";
      }
    }
  }
}

TEST(Vec, Erase) {
  struct Case {
    std::size_t first;
    std::size_t last;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {0, 1, {"b", "c", "d"}},
      {1, 2, {"a", "c", "d"}},
      {3, 4, {"a", "b", "c"}},
      {1, 3, {"a", "d"}},
      {0, 4, {}},
      {2, 2, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    Vec<std::string> v = of({"a", "b", "c", "d"});
    std::string* next = c.last == c.first + 1 ? v.erase(v.begin() + c.first)
                                               : v.erase(v.begin() + c.first, v.begin() + c.last);
    EXPECT_EQ(items(v), c.after) << c.first << ".." << c.last;
    EXPECT_EQ(next, v.begin() + c.first);
  }
}

TEST(Vec, CopiesAreIndependentAndExact) {
  Vec<std::string> original;
  for (int i = 0; i < 5; ++i) original.push_back(text(i));
  ASSERT_GT(original.capacity(), original.size());

  Vec<std::string> copy = original;
  EXPECT_EQ(copy.capacity(), copy.size());
  copy[0] = "changed";
  copy.push_back("more");
  Vec<std::string> assigned = of({"x"});
  assigned = original;
  assigned.erase(assigned.begin());
  EXPECT_EQ(original.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(original[i], text(i));
  EXPECT_EQ(copy[1], text(1));
  EXPECT_EQ(assigned.front(), text(1));
  EXPECT_FALSE(copy == original);
  EXPECT_TRUE(Vec<std::string>(original) == original);

  Vec<std::string> moved = std::move(copy);
  EXPECT_EQ(moved.size(), 6u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from Vec is empty
  EXPECT_EQ(copy.capacity(), 0u);
}

TEST(Vec, SelfAssignmentKeepsTheItems) {
  Vec<std::string> v = of({"a", "b", "c"});
  Vec<std::string>& same = v;
  v = same;
  EXPECT_EQ(items(v), (std::vector<std::string>{"a", "b", "c"}));
  v = std::move(same);
  EXPECT_EQ(items(v), (std::vector<std::string>{"a", "b", "c"}));
  v.swap(same);
  EXPECT_EQ(items(v), (std::vector<std::string>{"a", "b", "c"}));
}

// Counts the objects alive through a counter it is given.
struct Counted {
  int* live;
  std::string value;
  Counted(int* l, std::string v) : live(l), value(std::move(v)) { ++*live; }
  Counted(const Counted& o) : live(o.live), value(o.value) { ++*live; }
  Counted(Counted&& o) noexcept : live(o.live), value(std::move(o.value)) { ++*live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --*live; }
};

TEST(Vec, EveryItemMadeIsDestroyedOnce) {
  int live = 0;
  {
    Vec<Counted> v;
    for (int i = 0; i < 40; ++i) v.emplace_back(&live, text(i));
    EXPECT_EQ(live, 40);
    v.insert(v.begin() + 3, Counted(&live, "in"));
    const Counted pair[] = {{&live, "x"}, {&live, "y"}};
    v.insert(v.begin(), pair, pair + 2);
    EXPECT_EQ(live, 43 + 2);
    v.erase(v.begin() + 1, v.begin() + 5);
    v.pop_back();
    EXPECT_EQ(live, 38 + 2);
    Vec<Counted> copy = v;
    EXPECT_EQ(live, 2 * 38 + 2);
    copy.clear();
    EXPECT_EQ(live, 38 + 2);
    v.erase(v.begin() + 10, v.end());
    EXPECT_EQ(live, 10 + 2);
    Vec<Counted> taken = std::move(v);
    v = taken;
    taken = std::move(v);
    EXPECT_EQ(live, 10 + 2);
    EXPECT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken[0].value, "x");
  }
  EXPECT_EQ(live, 0);
}

TEST(Vec, TriviallyCopyableItems) {
  // These move by copying bytes; the same operations must give the same results.
  Vec<std::uint32_t> v = {1, 2, 3};
  for (std::uint32_t i = 4; i <= 100; ++i) v.push_back(i);
  v.insert(v.begin() + 1, std::uint32_t{50});
  const std::uint32_t more[] = {7, 8};
  v.insert(v.begin(), more, more + 2);
  v.erase(v.begin() + 2);
  ASSERT_EQ(v.size(), 102u);
  EXPECT_EQ(v[0], 7u);
  EXPECT_EQ(v[1], 8u);
  EXPECT_EQ(v[2], 50u);
  EXPECT_EQ(v[3], 2u);
  EXPECT_EQ(v.back(), 100u);
  const std::span<const std::uint32_t> view(v);
  EXPECT_EQ(view.size(), v.size());

  // Growing value-initialises: the bytes that were there before must not show through.
  Vec<std::uint8_t> bytes(64);
  for (std::uint8_t& b : bytes) b = 0xff;
  bytes.resize(1);
  bytes.resize(64);
  EXPECT_EQ(bytes[0], 0xff);
  for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

}  // namespace
