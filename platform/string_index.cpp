/*
 * Numbers strings through a hash table: insert and find share one probe, and growth rebuilds the
 * slots from the stored texts, whose positions are the numbers.
 */
#include "string_index.hpp"

namespace snag {

StringIndex::Added StringIndex::insert(std::string_view text) {
  // Growing must precede the probe, since it moves slots: with 16 slots, a ninth text gives 18 >
  // 16.
  if (2 * (texts_.size() + 1) > slots_.size()) grow();
  const std::size_t slot = slot_of(text);
  if (slots_[slot] != 0) return {slots_[slot] - 1, false};
  const auto index = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  slots_[slot] = index + 1;
  return {index, true};
}

std::uint32_t StringIndex::find(std::string_view text) const {
  // Without slots the mask would wrap to all ones and the probe would read out of range.
  if (slots_.empty()) return npos;
  const std::uint32_t n = slots_[slot_of(text)];
  return n == 0 ? npos : n - 1;
}

std::size_t StringIndex::slot_of(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because empty slots always remain.
  for (std::size_t slot = hash_text(text) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t n = slots_[slot];
    if (n == 0 || texts_[n - 1] == text) return slot;
  }
}

void StringIndex::reserve(std::size_t n) {
  texts_.reserve(n);
  while (slots_.size() < 2 * n) grow();
}

// Doubles the table (sixteen slots to start with) and puts every number back in.
void StringIndex::grow() {
  const std::size_t count = slots_.empty() ? 16 : 2 * slots_.size();
  slots_.clear();
  slots_.resize(count);  // all zero: no number
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    // Stored texts are distinct, so the first empty slot serves without comparing.
    std::size_t slot = hash_text(texts_[i]) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace snag
