// A growable array with only the operations the core uses.
//
// The core is compiled inside every user's first build, and a general-purpose vector emits dozens
// of functions for each element type. This one keeps each member small: growing the storage is one
// function shared by every element type (platform/vec.cpp), which moves the items through a
// pointer to a tiny per-type relocation function, or copies their bytes when the type is
// trivially copyable. Iterators are plain pointers.
//
// Growth doubles the capacity, so appending is amortised constant time; copies and `reserve`
// allocate exactly what they need. Element types must move without throwing (all of the core's
// do), which keeps every reallocation free of partial states. The core is built without
// exceptions, so an allocation that fails ends the process, as it does in Rust. Destroying a
// vector is one shared function too, which destroys the items through a pointer to a per-type
// function: a destructor is written out once per element type, optimised, rather than at every
// place a vector goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace snag {

// Move-constructs `n` items at `to` from those at `from`, then destroys the originals.
using Relocate = void (*)(void* to, void* from, std::size_t n);

// Storage for at least `need` items: doubles `cap` (at least 4, or `need` when that is more),
// moves the `size` items over and frees the old storage. A null `relocate` copies the bytes.
void* grow_storage(void* data, std::size_t size, std::size_t& cap, std::size_t need,
                   std::size_t elem_size, Relocate relocate);
// Storage for exactly `cap` items (at least `size`), the items moved over as above.
void* resize_storage(void* data, std::size_t size, std::size_t& cap, std::size_t new_cap,
                     std::size_t elem_size, Relocate relocate);
void free_storage(void* data) noexcept;

// Destroys `n` items at `items`.
using Destroy = void (*)(void* items, std::size_t n);
// Destroys the `size` items of `data` (none for a null `destroy`) and frees it.
void release_storage(void* data, std::size_t size, Destroy destroy) noexcept;

template <class T>
void destroy_items(void* items, std::size_t n) {
  T* p = static_cast<T*>(items);
  for (std::size_t i = 0; i < n; ++i) p[i].~T();
}

template <class T>
void relocate_items(void* to, void* from, std::size_t n) {
  static_assert(std::is_nothrow_move_constructible_v<T>, "Vec moves its items without a fallback");
  T* dst = static_cast<T*>(to);
  T* src = static_cast<T*>(from);
  for (std::size_t i = 0; i < n; ++i) {
    ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
    src[i].~T();
  }
}

template <class T>
class Vec {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() noexcept = default;
  // `n` value-initialised items.
  explicit Vec(std::size_t n) : Vec() { resize(n); }
  Vec(std::initializer_list<T> items) : Vec(items.begin(), items.end()) {}
  // Copies of the items in [first, last).
  Vec(const T* first, const T* last) : Vec() {
    reserve(static_cast<std::size_t>(last - first));
    append_copies(first, last);
  }
  Vec(const Vec& other) : Vec(other.begin(), other.end()) {}
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.cap_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) Vec(other).swap(*this);
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    Vec(std::move(other)).swap(*this);
    return *this;
  }
  ~Vec() {
    // Moved-from vectors are common: no call for them.
    if (data_ != nullptr) release_storage(data_, size_, destroyer());
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return cap_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void swap(Vec& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
  }

  void reserve(std::size_t n) {
    if (n > cap_) {
      data_ = static_cast<T*>(resize_storage(data_, size_, cap_, n, sizeof(T), relocator()));
    }
  }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == cap_) return emplace_back_growing(std::forward<Args>(args)...);
    T* item = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *item;
  }
  void pop_back() {
    --size_;
    data_[size_].~T();
  }
  void clear() {
    destroy(data_, size_);
    size_ = 0;
  }
  // Value-initialises the new items, or destroys those past `n`.
  void resize(std::size_t n);

  // Each insert returns a pointer to the first inserted item.
  T* insert(const T* pos, const T& item) { return insert(pos, T(item)); }
  T* insert(const T* pos, T&& item);
  T* insert(const T* pos, const T* first, const T* last);
  // Each erase returns a pointer to the item after the erased ones.
  T* erase(const T* pos) { return erase(pos, pos + 1); }
  T* erase(const T* first, const T* last);

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b.data_[i])) return false;
    }
    return true;
  }

 private:
  static constexpr Relocate relocator() {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "Vec storage is plain operator new");
    if constexpr (std::is_trivially_copyable_v<T>) {
      return nullptr;
    } else {
      return &relocate_items<T>;
    }
  }

  static constexpr Destroy destroyer() {
    if constexpr (std::is_trivially_destructible_v<T>) {
      return nullptr;
    } else {
      return &destroy_items<T>;
    }
  }

  static void destroy(T* items, std::size_t n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (std::size_t i = 0; i < n; ++i) items[i].~T();
    }
  }

  // Whether `p` points at one of the items, which growing or opening a gap would move. Compared
  // as addresses, since `p` may point into any other object.
  bool holds(const T* p) const {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(data_);
    return offset < size_ * sizeof(T);
  }

  void grow(std::size_t need) {
    data_ = static_cast<T*>(grow_storage(data_, size_, cap_, need, sizeof(T), relocator()));
  }

  // The slow path of emplace_back, kept out of its body so that the common path stays small.
  // The new item is made before the storage moves: the arguments may refer to items.
  template <class... Args>
  [[gnu::noinline]] T& emplace_back_growing(Args&&... args) {
    T made(std::forward<Args>(args)...);
    grow(size_ + 1);
    T* slot = ::new (static_cast<void*>(data_ + size_)) T(std::move(made));
    ++size_;
    return *slot;
  }

  // Copies [first, last) after the items; the capacity is already there. The size counts each copy
  // as it is made.
  void append_copies(const T* first, const T* last) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      const std::size_t n = static_cast<std::size_t>(last - first);
      if (n != 0) std::memcpy(static_cast<void*>(data_ + size_), first, sizeof(T) * n);
      size_ += n;
    } else {
      for (; first != last; ++first) {
        ::new (static_cast<void*>(data_ + size_)) T(*first);
        ++size_;
      }
    }
  }

  // Makes room for `n` items at index `at`, `n` at least 1: the items from there on move `n`
  // places up, leaving raw storage that the caller must fill at once, without anything that may
  // throw.
  T* open_gap(std::size_t at, std::size_t n) {
    if (cap_ - size_ < n) grow(size_ + n);
    T* gap = data_ + at;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (size_ > at) std::memmove(static_cast<void*>(gap + n), gap, sizeof(T) * (size_ - at));
    } else {
      for (std::size_t i = size_; i > at; --i) {
        ::new (static_cast<void*>(data_ + i - 1 + n)) T(std::move(data_[i - 1]));
        data_[i - 1].~T();
      }
    }
    size_ += n;
    return gap;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

template <class T>
void Vec<T>::resize(std::size_t n) {
  if (n <= size_) {
    destroy(data_ + n, size_ - n);
    size_ = n;
    return;
  }
  if (n > cap_) grow(n);
  if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
    std::memset(static_cast<void*>(data_ + size_), 0, sizeof(T) * (n - size_));  // as T() would
    size_ = n;
  } else {
    for (; size_ < n; ++size_) ::new (static_cast<void*>(data_ + size_)) T();
  }
}

template <class T>
T* Vec<T>::insert(const T* pos, T&& item) {
  const std::size_t at = static_cast<std::size_t>(pos - data_);
  if (at == size_) return &emplace_back(std::move(item));
  T moved(std::move(item));  // `item` may be one of the items the gap moves
  T* gap = open_gap(at, 1);
  ::new (static_cast<void*>(gap)) T(std::move(moved));
  return gap;
}

template <class T>
T* Vec<T>::insert(const T* pos, const T* first, const T* last) {
  const std::size_t at = static_cast<std::size_t>(pos - data_);
  const std::size_t n = static_cast<std::size_t>(last - first);
  if (n == 0) return data_ + at;
  if (at == size_ && !holds(first)) {
    if (cap_ - size_ < n) grow(size_ + n);
    append_copies(first, last);
    return data_ + at;
  }
  // Copy first, so that the source, which may lie in this vector, cannot move away while the gap
  // opens; then the copies move into the gap.
  Vec copies(first, last);
  T* gap = open_gap(at, n);
  if constexpr (std::is_trivially_copyable_v<T>) {
    std::memcpy(static_cast<void*>(gap), copies.data_, sizeof(T) * n);
  } else {
    relocate_items<T>(gap, copies.data_, n);
  }
  copies.size_ = 0;
  return gap;
}

template <class T>
T* Vec<T>::erase(const T* first, const T* last) {
  T* to = data_ + (first - data_);
  const std::size_t n = static_cast<std::size_t>(last - first);
  if (n == 0) return to;
  T* end = data_ + size_;
  for (T* from = to + n; from != end; ++from, ++to) *to = std::move(*from);
  destroy(end - n, n);
  size_ -= n;
  return data_ + (first - data_);
}

}  // namespace snag
