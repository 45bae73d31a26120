// A set of strings that numbers them in the order they are first added: 0, 1, 2, ... Callers keep
// whatever goes with a string in a vector at its number, so that the order of their output is the
// order of the input, never that of a hash or a sort. Lookups go through a hash table of those
// numbers, so that a declaration of thousands of names costs time in proportion to them. Nothing
// is ever taken out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vec.hpp"

namespace snag {

// FNV-1a from `seed`, with the high half folded into the low bits a table indexes by: quick on
// short names, and the same on every host. The core's hash tables of names share it.
inline std::size_t hash_text(std::string_view text,
                             std::uint64_t seed = 14695981039346656037ull) {
  std::uint64_t h = seed;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

class StringIndex {
 public:
  static constexpr std::uint32_t npos = UINT32_MAX;

  struct Added {
    std::uint32_t index;  // the string's number
    bool added;           // false when the string was there already
  };

  // The number of `text`, adding it as the next one when it is new.
  Added insert(std::string_view text);
  // The number of `text`, or `npos` when it was never added.
  std::uint32_t find(std::string_view text) const;
  bool contains(std::string_view text) const { return find(text) != npos; }
  // Room for `n` texts in all, so that adding that many allocates nothing more for the index.
  void reserve(std::size_t n);

 private:
  // The slot of `text` in `slots_`: the one holding its number, or the empty one where it goes.
  std::size_t slot_of(std::string_view text) const;
  void grow();

  Vec<std::string> texts_;
  // Open addressing with linear probing over a power-of-two table kept at most half full:
  // a text's number plus one, or 0 for an empty slot.
  Vec<std::uint32_t> slots_;
};

}  // namespace snag
