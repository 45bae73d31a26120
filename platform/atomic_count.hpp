// A reference count that threads may change at the same time: the shares of a group or a syntax
// node can be taken and dropped on several threads at once (static templates are rendered by every
// derive call, whichever thread it runs on). The compiler's own atomic operations serve, since two
// operations are all a count needs.
#pragma once

#include <cstdint>

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace snag {

class AtomicCount {
 public:
#ifdef _MSC_VER
  explicit AtomicCount(std::uint32_t initial) noexcept : value_(static_cast<long>(initial)) {}
#else
  explicit AtomicCount(std::uint32_t initial) noexcept : value_(initial) {}
#endif
  // The count is the object's own: copying it would count another object's shares.
  AtomicCount(const AtomicCount&) = delete;
  AtomicCount& operator=(const AtomicCount&) = delete;

  // Adds a share. Relaxed: whoever copies a share already holds one, so nothing can be freed
  // meanwhile and nothing needs ordering.
  void increment() noexcept {
#ifdef _MSC_VER
    _InterlockedIncrement(&value_);
#else
    __atomic_fetch_add(&value_, 1u, __ATOMIC_RELAXED);
#endif
  }

  // Drops a share; true when it was the last. Acquire and release: every use of the object
  // through the other shares happens before the last one frees it.
  bool decrement() noexcept {
#ifdef _MSC_VER
    return _InterlockedDecrement(&value_) == 0;
#else
    return __atomic_fetch_sub(&value_, 1u, __ATOMIC_ACQ_REL) == 1;
#endif
  }

 private:
#ifdef _MSC_VER
  volatile long value_;  // 32 bits on every Windows target, as the interlocked calls take it
#else
  std::uint32_t value_;
#endif
};

}  // namespace snag
