// The text of a token: an immutable string in 16 bytes.
//
// Nearly every identifier and most literals are at most 15 bytes long; those are stored inline, so
// a token carries its text without an allocation and a token tree stays 32 bytes. Longer texts
// (string literals, mostly) own a heap copy, which copying the text duplicates: no count to share
// between threads, and a copy never aliases the original.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "internal_error.hpp"

namespace snag {

class TokenText;

// What a token text is made from and compared with: anything that views as a string
// (std::string, std::string_view, a C string), the text itself aside.
template <class S>
concept ViewsAsText =
    std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, TokenText>;

class TokenText {
 public:
  static constexpr std::size_t inline_capacity = 15;

  TokenText() noexcept { bytes_[tag_at] = 0; }
  template <ViewsAsText S>
  TokenText(const S& s) {  // NOLINT(google-explicit-constructor): a text is set from strings
    init(std::string_view(s));
  }
  TokenText(const TokenText& other) {
    if (other.on_heap()) {
      init(other.view());
    } else {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
  }
  TokenText(TokenText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[tag_at] = 0;
  }
  // Assigning a string builds the new text first, so assigning a part of the text itself is safe.
  TokenText& operator=(const TokenText& other) {
    if (this != &other) *this = TokenText(other);
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    if (this != &other) {
      free();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[tag_at] = 0;
    }
    return *this;
  }
  ~TokenText() { free(); }

  std::size_t size() const noexcept {
    if (!on_heap()) return static_cast<unsigned char>(bytes_[tag_at]);
    std::uint32_t n;
    std::memcpy(&n, bytes_ + size_at, sizeof n);
    return n;
  }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return on_heap() ? heap_data() : bytes_; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: views like a string

  friend bool operator==(const TokenText& a, const TokenText& b) noexcept {
    return a.view() == b.view();
  }
  template <ViewsAsText S>
  friend bool operator==(const TokenText& a, const S& b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  // Inline: the text in bytes_[0, size), the size in the tag byte. On the heap: the pointer in
  // bytes_[0, 8), the size in bytes_[8, 12), `heap_tag` in the tag byte.
  static constexpr std::size_t tag_at = 15;
  static constexpr std::size_t size_at = 8;
  static constexpr char heap_tag = static_cast<char>(0x80);

  bool on_heap() const noexcept { return bytes_[tag_at] == heap_tag; }
  const char* heap_data() const noexcept {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }

  void init(std::string_view s) {
    if (s.size() > UINT32_MAX) {
      report_internal_error("token text longer than 4 GiB");
      s = {};
    }
    if (s.size() <= inline_capacity) {
      if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
      bytes_[tag_at] = static_cast<char>(s.size());
      return;
    }
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    const auto n = static_cast<std::uint32_t>(s.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + size_at, &n, sizeof n);
    bytes_[tag_at] = heap_tag;
  }
  void free() noexcept {
    if (on_heap()) delete[] heap_data();
  }

  alignas(8) char bytes_[16] = {};
};

static_assert(sizeof(TokenText) == 16);

// Prints the text quoted, as GoogleTest shows strings. Only the tests print, so the definition
// lives with them and the core does without the stream headers.
void PrintTo(const TokenText& text, std::ostream* os);

}  // namespace snag
