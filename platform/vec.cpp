// The storage of every Vec: one allocation routine for all element types.
#include "vec.hpp"

#include <cstddef>
#include <cstring>
#include <new>

#include "internal_error.hpp"

namespace snag {

void* resize_storage(void* data, std::size_t size, std::size_t& cap, std::size_t new_cap,
                     std::size_t elem_size, Relocate relocate) {
  // A size in bytes that does not fit is an allocation that cannot succeed.
  if (new_cap > static_cast<std::size_t>(-1) / elem_size) {
    abort_internal_error("a vector larger than the address space");
  }
  void* fresh = ::operator new(new_cap * elem_size);
  if (size != 0) {
    if (relocate == nullptr) {
      std::memcpy(fresh, data, size * elem_size);
    } else {
      relocate(fresh, data, size);
    }
  }
  if (data != nullptr) ::operator delete(data);
  cap = new_cap;
  return fresh;
}

void* grow_storage(void* data, std::size_t size, std::size_t& cap, std::size_t need,
                   std::size_t elem_size, Relocate relocate) {
  std::size_t doubled = cap > static_cast<std::size_t>(-1) / 2 ? need : 2 * cap;
  // Most of the core's arrays stay short (a group's trees, a path's segments): starting at four
  // items spares them the reallocations at one and two.
  if (doubled < 4) doubled = 4;
  return resize_storage(data, size, cap, need > doubled ? need : doubled, elem_size, relocate);
}

void free_storage(void* data) noexcept { ::operator delete(data); }

void release_storage(void* data, std::size_t size, Destroy destroy) noexcept {
  if (destroy != nullptr) destroy(data, size);
  ::operator delete(data);
}

}  // namespace snag
