/*
 * Checks the wire format that carries a token stream as bytes, from both sides. Hand-built streams
 * go through `encode` and `decode` and are compared as text and again as bytes, while literal byte
 * arrays pin the layout and the error messages. `sample` supplies the varied stream that the
 * round-trip and truncation tests share, and `header` the prefix that hand-written buffers start
 * from. `nested` builds its input with the record writer directly, so the depth of a test does not
 * depend on first building a token tree.
 */
#include "platform/wire.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/wire_records.hpp"

namespace snag {
namespace {

using Bytes = Vec<std::uint8_t>;

// Every token with all its fields, groups with their three spans, so that two streams print the
// same only when they are the same.
void describe(const TokenStream& tokens, std::string& out) {
  for (const TokenTree& t : tokens) {
    switch (t.kind) {
      case TokenKind::Ident:
        // The prefix is the only thing that tells `r#type` from `type` here, because `text` is the
        // same for both.
        out += (t.raw ? "raw:" : "ident:") + std::string(t.text) + "@" + std::to_string(t.span) + " ";
        break;
      case TokenKind::Punct:
        out += std::string("punct:") + t.ch + (t.spacing == Spacing::Joint ? "+" : "") + "@" +
               std::to_string(t.span) + " ";
        break;
      case TokenKind::Literal:
        out += "lit:" + std::string(t.text) + "@" + std::to_string(t.span) + " ";
        break;
      case TokenKind::Group:
        // The delimiter is printed as its enum number, so an invisible group also shows up in the
        // text and cannot pass for its bare contents.
        out += "open" + std::to_string(static_cast<int>(t.group->delimiter)) + "@" +
               std::to_string(t.group->span) + "/" + std::to_string(t.group->open) + "/" +
               std::to_string(t.group->close) + " ";
        describe(t.group->stream, out);
        out += "close ";
        break;
    }
  }
}

std::string describe(const TokenStream& tokens) {
  std::string out;
  describe(tokens, out);
  return out;
}

// Four bytes: three of magic and one of version. The version follows `wire_version`, whereas
// `ByteLayout` spells it as 3, so changing the constant alone makes that test fail.
Bytes header() { return {'S', 'N', 'W', wire_version}; }

// `n` nested parentheses around nothing, the group at depth d with spans d, d, d.
Bytes nested(std::size_t n) {
  wire::Writer w;
  for (std::uint32_t d = 1; d <= n; ++d) {
    w.write(wire::OpenRecord{.delimiter = Delimiter::Parenthesis, .span = d, .open = d, .close = d});
  }
  // All the closes come after all the opens, which makes the groups nest; a close after each open
  // would give siblings. `NestingIsNotBounded` relies on this order to cut the closes off the end.
  for (std::size_t d = 0; d < n; ++d) w.write(wire::CloseRecord{});
  return std::move(w).take();
}

TokenStream sample() {
  TokenStream inner;
  // Holds both an escape spelled out as source characters and a real two-byte é, so neither may be
  // interpreted or re-escaped on the way.
  inner.push_back(TokenTree::literal("\"h\\u{e9}llo \xC3\xA9\"", 9));
  // A joint quote followed by an identifier is how Rust's token streams carry a lifetime, here
  // `'a`; the two must stay separate tokens.
  inner.push_back(TokenTree::punct('\'', Spacing::Joint, 10));
  inner.push_back(TokenTree::ident("a", 10));
  TokenStream invisible;
  invisible.push_back(TokenTree::ident("\xC3\xA9t\xC3\xA9", 11));
  // Three different spans, so that one lost or mixed up with another changes the printed text.
  inner.push_back(make_group(Delimiter::None, std::move(invisible), 12, 13, 14));
  inner.push_back(make_group(Delimiter::Bracket, {}, 15, 16, 17));
  // Repeated names, of both rawness: written once each, then referred back to.
  inner.push_back(TokenTree::ident("a", 18));
  inner.push_back(TokenTree::ident("type", 19));
  inner.push_back(TokenTree::ident("type", 20, /*raw=*/true));

  TokenStream s;
  s.push_back(TokenTree::ident("type", 1, /*raw=*/true));
  s.push_back(TokenTree::punct(':', Spacing::Joint, 2));
  s.push_back(TokenTree::punct(':', Spacing::Alone, 3));
  s.push_back(make_group(Delimiter::Parenthesis, std::move(inner), 4, 5, 6));
  // The largest span, zero, and one whose four bytes all differ: a span narrowed to fewer bits
  // would not come back equal.
  s.push_back(make_group(Delimiter::Brace, {}, 0xFFFFFFFFu, 0, 0x01020304u));
  return s;
}

TEST(Wire, RoundTripKeepsEveryField) {
  TokenStream s = sample();
  Bytes bytes = encode(s);
  Result<TokenStream> back = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.ok()) << back.error().messages()[0].text;
  EXPECT_EQ(describe(*back), describe(s));
  // Encoding again must give the same bytes, which also covers the choice between writing a name
  // out and referring back to it.
  EXPECT_EQ(encode(*back), bytes);
}

TEST(Wire, EmptyStream) {
  Bytes bytes = encode({});
  // No record marks the end of a stream, so an empty one is the header alone.
  EXPECT_EQ(bytes, header());
  Result<TokenStream> back = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->empty());
}

// The byte layout the Rust shim writes and reads, pinned record by record.
TEST(Wire, ByteLayout) {
  TokenStream s;
  // Integers are little-endian: span 0x0102 becomes 2, 1, 0, 0. Then come the raw flag 1, the
  // length 2 in four bytes, and the text.
  s.push_back(TokenTree::ident("ab", 0x0102, /*raw=*/true));
  s.push_back(TokenTree::punct('#', Spacing::Joint, 7));
  TokenStream inner;
  inner.push_back(TokenTree::literal("1", 3));
  s.push_back(make_group(Delimiter::Bracket, std::move(inner), 4, 5, 6));
  // Rawness is part of a name's identity, so plain `ab` is written in full even though raw `ab`
  // came before. The names are numbered in order of first appearance: raw is 0 and plain is 1, the
  // indexes that the last two records hold.
  s.push_back(TokenTree::ident("ab", 8));
  s.push_back(TokenTree::ident("ab", 9, /*raw=*/true));
  s.push_back(TokenTree::ident("ab", 10));
  Bytes expected = {'S', 'N', 'W', 3,
                    0, 0x02, 0x01, 0, 0, 1, 2, 0, 0, 0, 'a', 'b',
                    1, 7, 0, 0, 0, '#', 1,
                    3, 2, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0,
                    2, 3, 0, 0, 0, 1, 0, 0, 0, '1',
                    4,
                    0, 8, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b',
                    6, 9, 0, 0, 0, 0, 0, 0, 0,
                    6, 10, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(encode(s), expected);
}

TEST(Wire, MalformedBuffersAreErrors) {
  // Puts a valid header before the records, so the first record starts at byte 4, the offset some
  // messages quote.
  auto with = [](std::initializer_list<std::uint8_t> tail) {
    Bytes b = header();
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // The offset in a message is where the faulty record starts, not the faulty field: in "fault in
  // a later record", 4 header bytes and a 7-byte punctuation record put the second one at byte 11.
  // "Wrong magic" also has an old version, which shows that the magic is checked first.
  const Case cases[] = {
      {"empty", {}, "missing header"},
      {"short header", {'S', 'N', 'W'}, "missing header"},
      {"wrong magic", {'S', 'N', 'X', 1}, "missing header"},
      {"previous version", {'S', 'N', 'W', 2}, "unsupported version 2"},
      {"unknown tag", with({5, 1, 0, 0, 0, 'a'}), "unknown record tag 5"},
      {"tag past the last", with({7}), "unknown record tag 7"},
      {"repeat without index", with({6, 1, 0, 0, 0, 0}),
       "truncated repeated identifier at byte 4"},
      {"repeat before any name", with({6, 1, 0, 0, 0, 0, 0, 0, 0}), "not yet named"},
      {"repeat past the names", with({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 6, 1, 0, 0, 0, 1, 0, 0, 0}),
       "repeated identifier 1 not yet named"},
      {"ident without span", with({0, 1, 0}), "truncated identifier"},
      {"ident without length", with({0, 1, 0, 0, 0, 0, 3, 0}), "truncated identifier"},
      {"ident longer than buffer", with({0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b'}),
       "truncated identifier"},
      {"ident length near 2^32", with({0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
       "truncated identifier"},
      {"unknown ident flag", with({0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 'a'}),
       "identifier field `raw` holds 2"},
      {"empty ident", with({0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), "empty identifier"},
      {"stray continuation byte", with({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0x80}),
       "identifier is not UTF-8"},
      {"overlong slash", with({0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0xC0, 0xAF}),
       "identifier is not UTF-8"},
      {"surrogate", with({2, 1, 0, 0, 0, 3, 0, 0, 0, 0xED, 0xA0, 0x80}),
       "literal is not UTF-8"},
      {"above U+10FFFF", with({2, 1, 0, 0, 0, 4, 0, 0, 0, 0xF4, 0x90, 0x80, 0x80}),
       "literal is not UTF-8"},
      {"sequence cut by length", with({2, 1, 0, 0, 0, 1, 0, 0, 0, 0xC3, 0xA9}),
       "literal is not UTF-8"},
      {"empty literal", with({2, 1, 0, 0, 0, 0, 0, 0, 0}), "empty literal"},
      {"punct without spacing", with({1, 1, 0, 0, 0, '+'}), "truncated punctuation"},
      {"punct not ASCII", with({1, 1, 0, 0, 0, 0xC3, 0}), "punctuation is not ASCII"},
      {"punct NUL", with({1, 1, 0, 0, 0, 0, 0}), "punctuation is not ASCII"},
      {"unknown spacing", with({1, 1, 0, 0, 0, '+', 2}),
       "punctuation field `joint` holds 2"},
      {"fault in a later record", with({1, 1, 0, 0, 0, '+', 0, 1, 1, 0, 0, 0, '+', 2}),
       "punctuation field `joint` holds 2 at byte 11"},
      {"open without spans", with({3, 0, 1, 0, 0, 0}), "truncated group"},
      {"unknown delimiter", with({3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
       "group field `delimiter` holds 4"},
      {"close without open", with({4}), "close without open group"},
      {"unclosed group", with({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "unclosed group"},
      {"one close too many", with({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4}),
       "close without open group"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> r = decode(c.bytes.data(), c.bytes.size());
    ASSERT_FALSE(r.ok()) << c.name;
    // Exactly one message: decoding stops at the first fault.
    ASSERT_EQ(r.error().messages().size(), 1u) << c.name;
    EXPECT_NE(r.error().messages()[0].text.find(c.message), std::string::npos)
        << c.name << ": " << r.error().messages()[0].text;
  }
}

// Cutting a buffer anywhere but right after its header (a valid empty stream) leaves it truncated
// or with its outermost group unclosed; each cut is decoded from an exactly sized copy so that a
// read past the end shows under the sanitizers.
TEST(Wire, EveryTruncationFails) {
  TokenStream wrapped;
  // Without the outer group, a cut between two top-level tokens would be a complete, shorter
  // stream and decode successfully.
  wrapped.push_back(make_group(Delimiter::Brace, sample(), 1));
  Bytes full = encode(wrapped);
  for (std::size_t n = 0; n < full.size(); ++n) {
    if (n == header().size()) continue;
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    Result<TokenStream> r = decode(cut.data(), cut.size());
    EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes decoded";
  }
}

// The decoder sets no bound on nesting: the parser bounds the nesting of what it parses, and
// the groups it never reads may nest as deep as the compiler allows. Nesting costs the decoder
// heap, not stack: 100 000 open groups are read before the buffer is found unclosed.
TEST(Wire, NestingIsNotBounded) {
  // 257 no longer fits a one-byte depth count; 10000 goes far beyond that.
  for (std::size_t depth : {std::size_t{257}, std::size_t{10000}}) {
    Bytes deep = nested(depth);
    Result<TokenStream> r = decode(deep.data(), deep.size());
    ASSERT_TRUE(r.ok()) << depth << ": " << r.error().messages()[0].text;
    // Comparing bytes makes `encode` walk the same depth, and avoids `describe`, which recurses
    // once per group.
    EXPECT_EQ(encode(*r), deep) << depth;
  }

  Bytes opens = nested(100000);
  // A close record is a single byte, so dropping the last 100000 bytes removes every close and
  // leaves the opens whole.
  opens.resize(opens.size() - 100000);
  Result<TokenStream> r = decode(opens.data(), opens.size());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().messages()[0].text.find("unclosed group"), std::string::npos)
      << r.error().messages()[0].text;
}

}  // namespace
}  // namespace snag
