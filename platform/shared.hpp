// A shared, immutable value: copying the handle shares the value, which is freed with its last
// handle. Syntax nodes hold their inner types this way, so that copying a node copies a pointer
// per inner type and never a whole subtree. The count is atomic, as a node may be read on several
// threads at once.
#pragma once

#include <utility>

#include "atomic_count.hpp"

namespace snag {

template <class T>
class Shared {
 public:
  Shared() = default;
  // A new value with one handle.
  static Shared make(T value) {
    Shared s;
    s.block_ = new Block{std::move(value)};
    return s;
  }

  Shared(const Shared& other) noexcept : block_(other.block_) {
    if (block_) block_->refs.increment();
  }
  Shared(Shared&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Shared& operator=(Shared other) noexcept {
    Block* b = block_;
    block_ = other.block_;
    other.block_ = b;
    return *this;
  }
  ~Shared() {
    if (block_ && block_->refs.decrement()) delete block_;
  }

  const T* get() const { return block_ ? &block_->value : nullptr; }
  const T& operator*() const { return block_->value; }
  const T* operator->() const { return &block_->value; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  struct Block {
    T value;
    AtomicCount refs{1};
  };
  Block* block_ = nullptr;
};

}  // namespace snag
