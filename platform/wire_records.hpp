// The records of the wire format as C++ values, built from wire_records.def: one struct per
// record, the visit of its fields in wire order, and the writer that appends records in that
// layout. The codec (wire.cpp) reads and writes with these, and the tests build buffers record
// by record with the same writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "token.hpp"
#include "vec.hpp"
#include "wire.hpp"

namespace snag::wire {

enum class Tag : std::uint8_t {
#define WIRE_RECORD(Name, tag, what, fields) Name = tag,
#include "wire_records.def"
};

inline constexpr std::uint8_t magic[3] = {
#define WIRE_MAGIC(m0, m1, m2) m0, m1, m2
#include "wire_records.def"
};

// One struct per record, its fields in wire order.
#define WIRE_U8(name) std::uint8_t name = 0;
#define WIRE_FLAG(name) bool name = false;
#define WIRE_U32(name) std::uint32_t name = 0;
#define WIRE_SPAN(name) Span name = call_site;
#define WIRE_DELIM(name) Delimiter name = Delimiter::None;
#define WIRE_TEXT(name) std::string_view name;
#define WIRE_RECORD(Name, tag, what, fields)              \
  struct Name##Record {                                   \
    static constexpr Tag kind = Tag::Name;                \
    static constexpr std::string_view description = what; \
    fields                                                \
  };
#include "wire_records.def"

// Hands each field of a record, in wire order, to a visitor: `v.u8(field, "name")`, `v.flag`,
// `v.u32` (spans too), `v.delim` and `v.text`. The writer, the reader and the size count are
// visitors, so that they follow the declaration.
#define WIRE_U8(name) v.u8(r.name, #name);
#define WIRE_FLAG(name) v.flag(r.name, #name);
#define WIRE_U32(name) v.u32(r.name, #name);
#define WIRE_SPAN(name) v.u32(r.name, #name);
#define WIRE_DELIM(name) v.delim(r.name, #name);
#define WIRE_TEXT(name) v.text(r.name, #name);
#define WIRE_RECORD(Name, tag, what, fields)                                                   \
  template <class V>                                                                           \
  [[gnu::always_inline]] constexpr void visit_fields([[maybe_unused]] V& v,                    \
                                                     [[maybe_unused]] const Name##Record& r) { \
    fields                                                                                     \
  }                                                                                            \
  template <class V>                                                                           \
  [[gnu::always_inline]] constexpr void visit_fields([[maybe_unused]] V& v,                    \
                                                     [[maybe_unused]] Name##Record& r) {       \
    fields                                                                                     \
  }
#include "wire_records.def"

// The length of a record's fixed part: the tag and every field, a text's length but not the
// text.
struct Size {
  std::size_t n = 1;
  constexpr void u8(std::uint8_t, const char*) { n += 1; }
  constexpr void flag(bool, const char*) { n += 1; }
  constexpr void u32(std::uint32_t, const char*) { n += 4; }
  constexpr void delim(Delimiter, const char*) { n += 1; }
  constexpr void text(std::string_view, const char*) { n += 4; }
};

template <class R>
constexpr std::size_t fixed_size() {
  Size size;
  visit_fields(size, R{});
  return size.n;
}

// The byte of each delimiter in an Open record. A delimiter missing from the declaration shows
// here as a -Wswitch warning.
constexpr std::uint8_t delimiter_byte(Delimiter d) {
  switch (d) {
#define WIRE_DELIMITER(Name, byte) \
  case Delimiter::Name:            \
    return byte;
#include "wire_records.def"
  }
  return 0xFF;
}

constexpr bool delimiter_from_byte(std::uint8_t b, Delimiter& d) {
  switch (b) {
#define WIRE_DELIMITER(Name, byte) \
  case byte:                       \
    d = Delimiter::Name;           \
    return true;
#include "wire_records.def"
  }
  return false;
}

// The encoder's output: bytes copied in at a cursor, the buffer grown geometrically only when a
// piece does not fit, so that appending a record is a compare and a copy.
class Out {
 public:
  Out() : buf_(4096) {}
  // Forced inline: build.rs compiles at -O1, which would otherwise leave this a call per record.
  [[gnu::always_inline]] void append(const void* bytes, std::size_t n) {
    if (buf_.size() - size_ < n) buf_.resize(size_ + n > 2 * buf_.size() ? size_ + n : 2 * buf_.size());
    std::memcpy(buf_.data() + size_, bytes, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  Vec<std::uint8_t> take() && {
    buf_.resize(size_);
    return std::move(buf_);
  }

 private:
  Vec<std::uint8_t> buf_;
  std::size_t size_ = 0;
};

// The longest fixed part of any record.
inline constexpr std::size_t longest_fixed_part = [] {
  std::size_t n = 0;
#define WIRE_RECORD(Name, tag, what, fields) \
  if (fixed_size<Name##Record>() > n) n = fixed_size<Name##Record>();
#include "wire_records.def"
  return n;
}();

// The fixed part of one record, composed in place and appended in one step with its text.
class Fixed {
 public:
  static constexpr std::size_t capacity = longest_fixed_part;

  explicit Fixed(Tag tag) { bytes_[n_++] = static_cast<std::uint8_t>(tag); }
  void u8(std::uint8_t v, const char*) { bytes_[n_++] = v; }
  void flag(bool v, const char*) { bytes_[n_++] = v ? 1 : 0; }
  void delim(Delimiter d, const char*) { bytes_[n_++] = delimiter_byte(d); }
  void u32(std::uint32_t v, const char*) {
    for (int k = 0; k < 4; ++k) bytes_[n_++] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  void text(std::string_view t, const char* name) {
    u32(static_cast<std::uint32_t>(t.size()), name);
    text_ = t;
  }
  void to(Out& out) const {
    out.append(bytes_, n_);
    if (!text_.empty()) out.append(text_);
  }

 private:
  std::uint8_t bytes_[capacity] = {};
  std::size_t n_ = 0;
  std::string_view text_;
};

template <class R>
[[gnu::always_inline]] inline void write_record(Out& out, const R& r) {
  Fixed fixed(R::kind);
  visit_fields(fixed, r);
  fixed.to(out);
}

// Appends records to a buffer that starts with the magic bytes and the version.
class Writer {
 public:
  Writer() {
    out_.append(magic, sizeof magic);
    out_.append(&wire_version, 1);
  }
  template <class R>
  [[gnu::always_inline]] Writer& write(const R& r) {
    write_record(out_, r);
    return *this;
  }
  Vec<std::uint8_t> take() && { return std::move(out_).take(); }

 private:
  Out out_;
};

}  // namespace snag::wire
