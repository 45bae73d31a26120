#include "wire.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "string_index.hpp"
#include "utf8.hpp"
#include "vec.hpp"
#include "wire_records.hpp"

namespace snag {

namespace {

using namespace wire;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as the lexer reads it.
bool valid_utf8(const std::uint8_t* p, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_utf8(text, i);
    if (d.len == 0) return false;
    i += d.len;
  }
  return true;
}

// What is wrong with a record that `Reader::take` refused.
enum class Fault { None, Truncated, BadByte, BadUtf8 };

// Reads the fields of one record whose fixed part is in the buffer. A text's bytes follow the
// fixed part; `take` checks and attaches them afterwards.
class FieldReader {
 public:
  explicit FieldReader(const std::uint8_t* p) : p_(p) {}
  void u8(std::uint8_t& v, const char*) { v = *p_++; }
  void flag(bool& v, const char* name) {
    if (*p_ > 1) refuse(name);
    v = *p_++ != 0;
  }
  void u32(std::uint32_t& v, const char*) {
    v = static_cast<std::uint32_t>(p_[0]) | static_cast<std::uint32_t>(p_[1]) << 8 |
        static_cast<std::uint32_t>(p_[2]) << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
    p_ += 4;
  }
  void delim(Delimiter& v, const char* name) {
    if (!delimiter_from_byte(*p_, v)) refuse(name);
    ++p_;
  }
  void text(std::string_view& v, const char* name) {
    u32(text_length_, name);
    text_ = &v;
  }

  // The first field whose byte means nothing, and that byte; null when there is none.
  const char* bad_field() const { return bad_field_; }
  std::uint8_t bad_byte() const { return bad_byte_; }
  std::string_view* text_field() const { return text_; }
  std::uint32_t text_length() const { return text_length_; }

 private:
  void refuse(const char* name) {
    if (bad_field_ != nullptr) return;
    bad_field_ = name;
    bad_byte_ = *p_;
  }

  const std::uint8_t* p_;
  const char* bad_field_ = nullptr;
  std::uint8_t bad_byte_ = 0;
  std::string_view* text_ = nullptr;
  std::uint32_t text_length_ = 0;
};

// Bounds-checked reads of whole records from the buffer.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::size_t pos)
      : data_(data), size_(size), pos_(pos) {}

  bool done() const { return pos_ == size_; }
  std::size_t offset() const { return pos_; }
  std::uint8_t peek() const { return data_[pos_]; }

  // Reads the record at the offset into `r` and moves past it; the text, if any, views the
  // buffer.
  template <class R>
  Fault take(R& r) {
    constexpr std::size_t fixed = fixed_size<R>();
    if (size_ - pos_ < fixed) return Fault::Truncated;
    FieldReader fields(data_ + pos_ + 1);
    visit_fields(fields, r);
    if (fields.bad_field() != nullptr) {
      bad_field_ = fields.bad_field();
      bad_byte_ = fields.bad_byte();
      return Fault::BadByte;
    }
    std::size_t end = pos_ + fixed;
    if (std::string_view* text = fields.text_field()) {
      const std::uint32_t len = fields.text_length();
      if (size_ - end < len) return Fault::Truncated;
      if (!valid_utf8(data_ + end, len)) return Fault::BadUtf8;
      *text = std::string_view(reinterpret_cast<const char*>(data_ + end), len);
      end += len;
    }
    pos_ = end;
    return Fault::None;
  }

  // The field and its byte that made `take` answer `Fault::BadByte`.
  const char* bad_field() const { return bad_field_; }
  std::uint8_t bad_byte() const { return bad_byte_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  const char* bad_field_ = "";
  std::uint8_t bad_byte_ = 0;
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

template <class R>
Error refused(Fault fault, const Reader& in, std::size_t offset) {
  const std::string what(R::description);
  switch (fault) {
    case Fault::Truncated: return malformed("truncated " + what, offset);
    case Fault::BadByte:
      return malformed(what + " field `" + in.bad_field() + "` holds " +
                           std::to_string(in.bad_byte()),
                       offset);
    case Fault::BadUtf8: return malformed(what + " is not UTF-8", offset);
    case Fault::None: break;
  }
  return malformed(what, offset);
}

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

  // A raw name and the plain one of the same text hash apart.
  static std::size_t hash(std::string_view name, bool raw) {
    return raw ? hash_text(name, 0x84222325cbf29ce4ull) : hash_text(name);
  }

  void grow() {
    Vec<Slot> old = std::move(slots_);
    slots_.resize(old.empty() ? 256 : 2 * old.size());  // empty since the move: all new slots
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index == absent) continue;
      std::size_t i = hash(slot.name, slot.raw) & mask;
      while (slots_[i].index != absent) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  Vec<Slot> slots_;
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
  Reader in(data, size, 4);

  // frames[0] is the top level; every open record pushes a frame and its close pops it, so
  // the nesting of the input never becomes recursion here. Depth is not limited here: groups
  // the derive never reads may nest as deep as the compiler allows, and the parser bounds the
  // nesting of what it parses.
  Vec<Frame> frames(1);
  // The names of the identifier records so far, in order, for the records that repeat one.
  Vec<TokenTree> names;
  while (!in.done()) {
    const std::size_t at = in.offset();
    const std::uint8_t tag = in.peek();
    TokenStream& out = frames.back().stream;
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident: {
        IdentRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<IdentRecord>(f, in, at);
        if (r.name.empty()) return malformed("empty identifier", at);
        out.push_back(TokenTree::ident(r.name, r.span, r.raw));
        names.push_back(out.back());
        break;
      }
      case Tag::IdentAgain: {
        IdentAgainRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<IdentAgainRecord>(f, in, at);
        if (r.index >= names.size()) {
          return malformed("repeated identifier " + std::to_string(r.index) + " not yet named",
                           at);
        }
        TokenTree t = names[r.index];
        t.span = r.span;
        out.push_back(std::move(t));
        break;
      }
      case Tag::Punct: {
        PunctRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<PunctRecord>(f, in, at);
        if (r.ch == 0 || r.ch >= 0x80) return malformed("punctuation is not ASCII", at);
        out.push_back(TokenTree::punct(static_cast<char>(r.ch),
                                       r.joint ? Spacing::Joint : Spacing::Alone, r.span));
        break;
      }
      case Tag::Literal: {
        LiteralRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<LiteralRecord>(f, in, at);
        if (r.text.empty()) return malformed("empty literal", at);
        out.push_back(TokenTree::literal(r.text, r.span));
        break;
      }
      case Tag::Open: {
        OpenRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<OpenRecord>(f, in, at);
        Frame frame;
        frame.delimiter = r.delimiter;
        frame.span = r.span;
        frame.open = r.open;
        frame.close = r.close;
        frames.push_back(std::move(frame));
        break;
      }
      case Tag::Close: {
        CloseRecord r;
        if (Fault f = in.take(r); f != Fault::None) return refused<CloseRecord>(f, in, at);
        if (frames.size() == 1) return malformed("close without open group", at);
        Frame f = std::move(frames.back());
        frames.pop_back();
        frames.back().stream.push_back(
            make_group(f.delimiter, std::move(f.stream), f.span, f.open, f.close));
        break;
      }
      default:
        return malformed("unknown record tag " + std::to_string(tag), at);
    }
  }
  if (frames.size() != 1) return malformed("unclosed group", size);
  return std::move(frames[0].stream);
}

Vec<std::uint8_t> encode(const TokenStream& tokens) {
  Writer out;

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
  Vec<Walk> stack;
  stack.push_back({&tokens, 0});
  while (!stack.empty()) {
    Walk& w = stack.back();
    const TokenStream& s = *w.stream;
    if (w.next == s.size()) {
      stack.pop_back();
      if (!stack.empty()) out.write(CloseRecord{});
      continue;
    }
    const TokenTree& t = s[w.next++];
    switch (t.kind) {
      case TokenKind::Ident: {
        const std::uint32_t known = named.find_or_add(t.text, t.raw, next_name);
        if (known != NameTable::absent) {
          out.write(IdentAgainRecord{.span = t.span, .index = known});
          break;
        }
        ++next_name;
        out.write(IdentRecord{.span = t.span, .raw = t.raw, .name = t.text});
        break;
      }
      case TokenKind::Punct:
        out.write(PunctRecord{.span = t.span,
                              .ch = static_cast<std::uint8_t>(t.ch),
                              .joint = t.spacing == Spacing::Joint});
        break;
      case TokenKind::Literal:
        out.write(LiteralRecord{.span = t.span, .text = t.text});
        break;
      case TokenKind::Group: {
        const Group& g = *t.group;
        out.write(OpenRecord{
            .delimiter = g.delimiter, .span = g.span, .open = g.open, .close = g.close});
        stack.push_back({&g.stream, 0});  // invalidates `w`, which is not used again
        break;
      }
    }
  }
  return std::move(out).take();
}

}  // namespace snag
