#include "wire.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "parse.hpp"

namespace snag {

namespace {

enum Tag : std::uint8_t { TagIdent = 0, TagPunct = 1, TagLiteral = 2, TagOpen = 3, TagClose = 4 };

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
  Text text(std::string& out) {
    std::uint32_t len;
    if (!u32(len)) return Text::Truncated;
    if (size_ - pos_ < len) return Text::Truncated;
    if (!valid_utf8(data_ + pos_, len)) return Text::BadUtf8;
    out.assign(reinterpret_cast<const char*>(data_ + pos_), len);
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

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 24));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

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
  while (!in.done()) {
    std::size_t start = in.offset();
    std::uint8_t tag;
    (void)in.u8(tag);
    TokenStream& out = frames.back().stream;
    switch (tag) {
      case TagIdent: {
        std::uint32_t span;
        std::uint8_t flags;
        std::string name;
        if (!in.u32(span) || !in.u8(flags)) return malformed("truncated identifier", at(start));
        if (flags & ~1u) return malformed("unknown identifier flags", at(start));
        switch (in.text(name)) {
          case Reader::Text::Ok: break;
          case Reader::Text::Truncated: return malformed("truncated identifier", at(start));
          case Reader::Text::BadUtf8: return malformed("identifier is not UTF-8", at(start));
        }
        if (name.empty()) return malformed("empty identifier", at(start));
        out.push_back(TokenTree::ident(name, span, (flags & 1) != 0));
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
        std::string text;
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
  std::vector<std::uint8_t> out(magic, magic + 3);
  out.push_back(wire_version);

  // Each entry walks one stream; a group pushes its contents and writes its close record once
  // they are done, so deep output costs heap, not stack.
  struct Walk {
    const TokenStream* stream;
    std::size_t next;
  };
  std::vector<Walk> stack{{&tokens, 0}};
  while (!stack.empty()) {
    Walk& w = stack.back();
    if (w.next == w.stream->size()) {
      stack.pop_back();
      if (!stack.empty()) put_u8(out, TagClose);
      continue;
    }
    const TokenTree& t = (*w.stream)[w.next++];
    switch (t.kind) {
      case TokenKind::Ident:
        put_u8(out, TagIdent);
        put_u32(out, t.span);
        put_u8(out, t.raw ? 1 : 0);
        put_text(out, t.text);
        break;
      case TokenKind::Punct:
        put_u8(out, TagPunct);
        put_u32(out, t.span);
        put_u8(out, static_cast<std::uint8_t>(t.ch));
        put_u8(out, t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Literal:
        put_u8(out, TagLiteral);
        put_u32(out, t.span);
        put_text(out, t.text);
        break;
      case TokenKind::Group: {
        const Group& g = *t.group;
        put_u8(out, TagOpen);
        put_u8(out, static_cast<std::uint8_t>(g.delimiter));
        put_u32(out, g.span);
        put_u32(out, g.open);
        put_u32(out, g.close);
        stack.push_back({&g.stream, 0});  // invalidates `w`, which is not used again
        break;
      }
    }
  }
  return out;
}

}  // namespace snag
