#include "wire.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "parse.hpp"

namespace snag {

namespace {

enum Tag : std::uint8_t {
  TagIdent = 0,
  TagPunct = 1,
  TagLiteral = 2,
  TagOpen = 3,
  TagClose = 4,
  TagIdentAgain = 6,
};

constexpr char magic[3] = {'S', 'N', 'W'};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static constexpr std::uint32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Bounds-checked reads over the input buffer; every read reports whether the bytes were there.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool done() const { return pos_ == size_; }
  std::size_t offset() const { return pos_; }

  bool u8(std::uint8_t& v) {
    if (size_ - pos_ < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (size_ - pos_ < 4) return false;
    v = static_cast<std::uint32_t>(data_[pos_]) | static_cast<std::uint32_t>(data_[pos_ + 1]) << 8 |
        static_cast<std::uint32_t>(data_[pos_ + 2]) << 16 |
        static_cast<std::uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  // A length-prefixed UTF-8 text.
  enum class Text { Ok, Truncated, BadUtf8 };
  // The text views the buffer.
  Text text(std::string_view& out) {
    std::uint32_t len;
    if (!u32(len)) return Text::Truncated;
    if (size_ - pos_ < len) return Text::Truncated;
    if (!valid_utf8(data_ + pos_, len)) return Text::BadUtf8;
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return Text::Ok;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A group being filled while its records are read.
struct Frame {
  Delimiter delimiter = Delimiter::None;
  Span span = call_site;
  Span open = call_site;
  Span close = call_site;
  TokenStream stream;
};

Error malformed(std::string_view what, std::size_t offset) {
  return Error("malformed token buffer: " + std::string(what) + " at byte " +
                   std::to_string(offset),
               call_site);
}

// The encoder's output: bytes copied in at a cursor, the buffer grown geometrically only when a
// piece does not fit, so that appending a record is a compare and a copy.
class Out {
 public:
  Out() : buf_(4096) {}
  // Forced inline: build.rs compiles at -O1, which would otherwise leave this a call per record.
  [[gnu::always_inline]] void append(const void* bytes, std::size_t n) {
    if (buf_.size() - size_ < n) buf_.resize(std::max(2 * buf_.size(), size_ + n));
    std::memcpy(buf_.data() + size_, bytes, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  std::vector<std::uint8_t> take() && {
    buf_.resize(size_);
    return std::move(buf_);
  }

 private:
  std::vector<std::uint8_t> buf_;
  std::size_t size_ = 0;
};

// The fixed part of one record, composed in place and appended in one step.
class Fixed {
 public:
  explicit Fixed(std::uint8_t tag) { bytes_[n_++] = tag; }
  Fixed& u8(std::uint8_t v) {
    bytes_[n_++] = v;
    return *this;
  }
  Fixed& u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes_[n_++] = static_cast<std::uint8_t>(v >> (8 * k));
    return *this;
  }
  void to(Out& out) const { out.append(bytes_, n_); }

 private:
  std::uint8_t bytes_[16] = {};  // the largest, a group open, takes 14
  std::size_t n_ = 0;
};

// The identifiers `encode` has written, so that a repeated one refers back to its first record:
// open addressing over FNV-1a hashes of the name, kept at most half full. The names view the
// texts of the stream being encoded.
class NameTable {
 public:
  static constexpr std::uint32_t absent = 0xFFFFFFFFu;

  // The number of (name, raw) if it was added before; otherwise adds it as `next` and returns
  // `absent`.
  std::uint32_t find_or_add(std::string_view name, bool raw, std::uint32_t next) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(name, raw) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.index == absent) {
        slot = {name, next, raw};
        ++used_;
        return absent;
      }
      if (slot.raw == raw && slot.name == name) return slot.index;
    }
  }

 private:
  struct Slot {
    std::string_view name;
    std::uint32_t index = absent;
    bool raw = false;
  };

  static std::size_t hash(std::string_view name, bool raw) {
    std::uint64_t h = raw ? 0x84222325cbf29ce4ull : 0xcbf29ce484222325ull;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : 2 * old.size(), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index == absent) continue;
      std::size_t i = hash(slot.name, slot.raw) & mask;
      while (slots_[i].index != absent) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace

Result<TokenStream> decode(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data == nullptr || std::memcmp(data, magic, 3) != 0) {
    return malformed("missing header", 0);
  }
  if (data[3] != wire_version) {
    return malformed("unsupported version " + std::to_string(data[3]), 3);
  }
  Reader in(data + 4, size - 4);
  auto at = [&](std::size_t record_start) { return record_start + 4; };

  // frames[0] is the top level; every open record pushes a frame and its close pops it, so
  // the nesting of the input never becomes recursion here.
  std::vector<Frame> frames(1);
  // The names of the identifier records so far, in order, for the records that repeat one.
  std::vector<TokenTree> names;
  while (!in.done()) {
    std::size_t start = in.offset();
    std::uint8_t tag;
    (void)in.u8(tag);
    TokenStream& out = frames.back().stream;
    switch (tag) {
      case TagIdent: {
        std::uint32_t span;
        std::uint8_t flags;
        std::string_view name;
        if (!in.u32(span) || !in.u8(flags)) return malformed("truncated identifier", at(start));
        if (flags & ~1u) return malformed("unknown identifier flags", at(start));
        switch (in.text(name)) {
          case Reader::Text::Ok: break;
          case Reader::Text::Truncated: return malformed("truncated identifier", at(start));
          case Reader::Text::BadUtf8: return malformed("identifier is not UTF-8", at(start));
        }
        if (name.empty()) return malformed("empty identifier", at(start));
        out.push_back(TokenTree::ident(name, span, (flags & 1) != 0));
        names.push_back(out.back());
        break;
      }
      case TagIdentAgain: {
        std::uint32_t span, index;
        if (!in.u32(span) || !in.u32(index)) return malformed("truncated identifier", at(start));
        if (index >= names.size()) {
          return malformed("repeated identifier " + std::to_string(index) + " not yet named",
                           at(start));
        }
        TokenTree t = names[index];
        t.span = span;
        out.push_back(std::move(t));
        break;
      }
      case TagPunct: {
        std::uint32_t span;
        std::uint8_t ch, spacing;
        if (!in.u32(span) || !in.u8(ch) || !in.u8(spacing)) {
          return malformed("truncated punctuation", at(start));
        }
        if (ch == 0 || ch >= 0x80) return malformed("punctuation is not ASCII", at(start));
        if (spacing > 1) return malformed("unknown spacing", at(start));
        out.push_back(TokenTree::punct(static_cast<char>(ch),
                                       spacing ? Spacing::Joint : Spacing::Alone, span));
        break;
      }
      case TagLiteral: {
        std::uint32_t span;
        std::string_view text;
        if (!in.u32(span)) return malformed("truncated literal", at(start));
        switch (in.text(text)) {
          case Reader::Text::Ok: break;
          case Reader::Text::Truncated: return malformed("truncated literal", at(start));
          case Reader::Text::BadUtf8: return malformed("literal is not UTF-8", at(start));
        }
        if (text.empty()) return malformed("empty literal", at(start));
        out.push_back(TokenTree::literal(text, span));
        break;
      }
      case TagOpen: {
        Frame f;
        std::uint8_t delimiter;
        if (!in.u8(delimiter) || !in.u32(f.span) || !in.u32(f.open) || !in.u32(f.close)) {
          return malformed("truncated group", at(start));
        }
        if (delimiter > 3) return malformed("unknown delimiter", at(start));
        f.delimiter = static_cast<Delimiter>(delimiter);
        if (frames.size() > max_depth) {
          // A real diagnostic of the input, pinned to the group that goes one level too deep.
          return Error("groups are nested more than " + std::to_string(max_depth) +
                           " levels deep",
                       f.open, f.close);
        }
        frames.push_back(std::move(f));
        break;
      }
      case TagClose: {
        if (frames.size() == 1) return malformed("close without open group", at(start));
        Frame f = std::move(frames.back());
        frames.pop_back();
        frames.back().stream.push_back(
            make_group(f.delimiter, std::move(f.stream), f.span, f.open, f.close));
        break;
      }
      default:
        return malformed("unknown record tag " + std::to_string(tag), at(start));
    }
  }
  if (frames.size() != 1) return malformed("unclosed group", size);
  return std::move(frames[0].stream);
}

std::vector<std::uint8_t> encode(const TokenStream& tokens) {
  Out out;
  out.append(magic, sizeof magic);
  out.append(&wire_version, 1);

  // A repeated name refers back to its first record, so the host checks and builds each name
  // once.
  NameTable named;
  std::uint32_t next_name = 0;
  // Each entry walks one stream; a group pushes its contents and writes its close record once
  // they are done, so deep output costs heap, not stack.
  struct Walk {
    const TokenStream* stream;
    std::size_t next;
  };
  std::vector<Walk> stack;
  stack.push_back({&tokens, 0});
  while (!stack.empty()) {
    Walk& w = stack.back();
    const TokenStream& s = *w.stream;
    if (w.next == s.size()) {
      stack.pop_back();
      if (!stack.empty()) Fixed(TagClose).to(out);
      continue;
    }
    const TokenTree& t = s[w.next++];
    switch (t.kind) {
      case TokenKind::Ident: {
        const std::uint32_t known = named.find_or_add(t.text, t.raw, next_name);
        if (known != NameTable::absent) {
          Fixed(TagIdentAgain).u32(t.span).u32(known).to(out);
          break;
        }
        ++next_name;
        const std::string_view name = t.text;
        Fixed(TagIdent).u32(t.span).u8(t.raw ? 1 : 0).u32(static_cast<std::uint32_t>(name.size()))
            .to(out);
        out.append(name);
        break;
      }
      case TokenKind::Punct:
        Fixed(TagPunct)
            .u32(t.span)
            .u8(static_cast<std::uint8_t>(t.ch))
            .u8(t.spacing == Spacing::Joint ? 1 : 0)
            .to(out);
        break;
      case TokenKind::Literal: {
        const std::string_view text = t.text;
        Fixed(TagLiteral).u32(t.span).u32(static_cast<std::uint32_t>(text.size())).to(out);
        out.append(text);
        break;
      }
      case TokenKind::Group: {
        const Group& g = *t.group;
        Fixed(TagOpen)
            .u8(static_cast<std::uint8_t>(g.delimiter))
            .u32(g.span)
            .u32(g.open)
            .u32(g.close)
            .to(out);
        stack.push_back({&g.stream, 0});  // invalidates `w`, which is not used again
        break;
      }
    }
  }
  return std::move(out).take();
}

}  // namespace snag
