#include "platform/wire.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/parse.hpp"
#include "test/support.hpp"

namespace snag {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every token with all its fields, groups with their three spans, so that two streams print the
// same only when they are the same.
void describe(const TokenStream& tokens, std::string& out) {
  for (const TokenTree& t : tokens) {
    switch (t.kind) {
      case TokenKind::Ident:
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

void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes header() { return {'S', 'N', 'W', wire_version}; }

// `n` nested parentheses around nothing, the group at depth d with spans d, d, d.
Bytes nested(std::size_t n) {
  Bytes b = header();
  for (std::size_t d = 1; d <= n; ++d) {
    b.push_back(3);
    b.push_back(0);
    for (int k = 0; k < 3; ++k) put_u32(b, static_cast<std::uint32_t>(d));
  }
  for (std::size_t d = 0; d < n; ++d) b.push_back(4);
  return b;
}

TokenStream sample() {
  TokenStream inner;
  inner.push_back(TokenTree::literal("\"h\\u{e9}llo \xC3\xA9\"", 9));
  inner.push_back(TokenTree::punct('\'', Spacing::Joint, 10));
  inner.push_back(TokenTree::ident("a", 10));
  TokenStream invisible;
  invisible.push_back(TokenTree::ident("\xC3\xA9t\xC3\xA9", 11));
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
  s.push_back(make_group(Delimiter::Brace, {}, 0xFFFFFFFFu, 0, 0x01020304u));
  return s;
}

TEST(Wire, RoundTripKeepsEveryField) {
  TokenStream s = sample();
  Bytes bytes = encode(s);
  Result<TokenStream> back = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.ok()) << back.error().messages[0].text;
  EXPECT_EQ(describe(*back), describe(s));
  EXPECT_EQ(encode(*back), bytes);
}

TEST(Wire, EmptyStream) {
  Bytes bytes = encode({});
  EXPECT_EQ(bytes, header());
  Result<TokenStream> back = decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->empty());
}

// The byte layout the Rust shim writes and reads, pinned record by record.
TEST(Wire, ByteLayout) {
  TokenStream s;
  s.push_back(TokenTree::ident("ab", 0x0102, /*raw=*/true));
  s.push_back(TokenTree::punct('#', Spacing::Joint, 7));
  TokenStream inner;
  inner.push_back(TokenTree::literal("1", 3));
  s.push_back(make_group(Delimiter::Bracket, std::move(inner), 4, 5, 6));
  s.push_back(TokenTree::ident("ab", 8));
  s.push_back(TokenTree::ident("ab", 9, /*raw=*/true));
  append(s, snag_test::lex_ok("a::b"));
  Bytes expected = {'S', 'N', 'W', 3,
                    0, 0x02, 0x01, 0, 0, 1, 2, 0, 0, 0, 'a', 'b',
                    1, 7, 0, 0, 0, '#', 1,
                    3, 2, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0,
                    2, 3, 0, 0, 0, 1, 0, 0, 0, '1',
                    4,
                    0, 8, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b',
                    6, 9, 0, 0, 0, 0, 0, 0, 0,
                    5, 6, 0, 0, 0, 'a', ' ', ':', ':', ' ', 'b'};
  EXPECT_EQ(encode(s, TextRuns::On), expected);
}

TEST(Wire, MalformedBuffersAreErrors) {
  auto with = [](std::initializer_list<std::uint8_t> tail) {
    Bytes b = header();
    b.insert(b.end(), tail);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "missing header"},
      {"short header", {'S', 'N', 'W'}, "missing header"},
      {"wrong magic", {'S', 'N', 'X', 1}, "missing header"},
      {"previous version", {'S', 'N', 'W', 2}, "unsupported version 2"},
      {"text record", with({5, 1, 0, 0, 0, 'a'}), "text record in input"},
      {"unknown tag", with({7}), "unknown record tag 7"},
      {"repeat without index", with({6, 1, 0, 0, 0, 0}), "truncated identifier"},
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
       "unknown identifier flags"},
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
      {"unknown spacing", with({1, 1, 0, 0, 0, '+', 2}), "unknown spacing"},
      {"open without spans", with({3, 0, 1, 0, 0, 0}), "truncated group"},
      {"unknown delimiter", with({3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
       "unknown delimiter"},
      {"close without open", with({4}), "close without open group"},
      {"unclosed group", with({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "unclosed group"},
      {"one close too many", with({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4}),
       "close without open group"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> r = decode(c.bytes.data(), c.bytes.size());
    ASSERT_FALSE(r.ok()) << c.name;
    ASSERT_EQ(r.error().messages.size(), 1u) << c.name;
    EXPECT_NE(r.error().messages[0].text.find(c.message), std::string::npos)
        << c.name << ": " << r.error().messages[0].text;
  }
}

// Cutting a buffer anywhere but right after its header (a valid empty stream) leaves it truncated
// or with its outermost group unclosed; each cut is decoded from an exactly sized copy so that a
// read past the end shows under the sanitizers.
TEST(Wire, EveryTruncationFails) {
  TokenStream wrapped;
  wrapped.push_back(make_group(Delimiter::Brace, sample(), 1));
  Bytes full = encode(wrapped);
  for (std::size_t n = 0; n < full.size(); ++n) {
    if (n == header().size()) continue;
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    Result<TokenStream> r = decode(cut.data(), cut.size());
    EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes decoded";
  }
}

TEST(Wire, NestingIsBoundedByMaxDepth) {
  Bytes ok = nested(max_depth);
  Result<TokenStream> r = decode(ok.data(), ok.size());
  ASSERT_TRUE(r.ok()) << r.error().messages[0].text;
  EXPECT_EQ(encode(*r), ok);

  Bytes deep = nested(max_depth + 1);
  r = decode(deep.data(), deep.size());
  ASSERT_FALSE(r.ok());
  const Message& m = r.error().messages[0];
  EXPECT_EQ(m.text, "groups are nested more than " + std::to_string(max_depth) + " levels deep");
  // Pinned to the group that crosses the bound, so the user sees where.
  EXPECT_EQ(m.start, max_depth + 1);
  EXPECT_EQ(m.end, max_depth + 1);

  // Far deeper input is refused the same way, without recursion.
  Bytes huge = nested(100000);
  r = decode(huge.data(), huge.size());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().messages[0].start, max_depth + 1);
}

// ---------------------------------------------------------------------------------------------
// Text runs in the core's answer.

// The records of an encoded buffer, one word each: `"text"`, `name@span` (raw: `r#name@span`),
// `+@span` (joined: `+j@span`), `lit:text@span`, `(@whole/open/close` (`~` for none), `close`.
std::string records(const Bytes& b) {
  std::string out;
  std::size_t i = 4;
  auto u32 = [&] {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(b.at(i++)) << (8 * k);
    return v;
  };
  auto text = [&] {
    std::uint32_t n = u32();
    std::string t(b.begin() + static_cast<std::ptrdiff_t>(i),
                  b.begin() + static_cast<std::ptrdiff_t>(i + n));
    i += n;
    return t;
  };
  while (i < b.size()) {
    if (!out.empty()) out += ' ';
    switch (b.at(i++)) {
      case 0: {
        std::uint32_t span = u32();
        bool raw = b.at(i++) != 0;
        out += (raw ? "r#" : "") + text() + "@" + std::to_string(span);
        break;
      }
      case 1: {
        std::uint32_t span = u32();
        char ch = static_cast<char>(b.at(i++));
        bool joint = b.at(i++) != 0;
        out += std::string(1, ch) + (joint ? "j" : "") + "@" + std::to_string(span);
        break;
      }
      case 2: {
        std::uint32_t span = u32();
        out += "lit:" + text() + "@" + std::to_string(span);
        break;
      }
      case 3: {
        char d = "({[~"[b.at(i++)];
        std::uint32_t whole = u32(), open = u32(), close = u32();
        out += std::string(1, d) + "@" + std::to_string(whole) + "/" + std::to_string(open) +
               "/" + std::to_string(close);
        break;
      }
      case 4:
        out += "close";
        break;
      case 5:
        out += "\"" + text() + "\"";
        break;
      default:
        return out + " <bad tag>";
    }
  }
  return out;
}

// Fixture text at the call site, except that `@` gives the tree after it span 7 (a group: its
// delimiters only) and `$[ ... ]` is an invisible group.
TokenStream fixture(const std::string& text) {
  TokenStream lexed = snag_test::invisible(snag_test::lex_ok(text));
  TokenStream out;
  for (std::size_t i = 0; i < lexed.size(); ++i) {
    const TokenTree& t = lexed[i];
    if (t.is_punct('@') && i + 1 < lexed.size()) {
      TokenTree next = lexed[++i];
      if (next.is_group()) {
        const Group& g = *next.group;
        next = make_group(g.delimiter, g.stream, 7);
      } else {
        next.span = 7;
      }
      out.push_back(std::move(next));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

TokenTree joint(char c, Span span = call_site) { return TokenTree::punct(c, Spacing::Joint, span); }
TokenTree alone(char c, Span span = call_site) { return TokenTree::punct(c, Spacing::Alone, span); }
TokenTree word(const char* name, bool raw = false) {
  return TokenTree::ident(name, call_site, raw);
}

TEST(Wire, TextRuns) {
  struct Case {
    const char* name;
    TokenStream tokens;
    const char* records;
  };
  const Case cases[] = {
      {"everything at the call site", fixture("impl X for Y { fn f(&self) -> Z<'a> {} }"),
       "\"impl X for Y {fn f (& self) -> Z < 'a > {}}\""},
      {"a spanned identifier splits the run", fixture("impl @Foo { }"), "\"impl\" Foo@7 \"{}\""},
      {"a literal keeps its groups as records", fixture("compile_error! { [x \"m\"] }"),
       "\"compile_error !\" {@0/0/0 [@0/0/0 \"x\" lit:\"m\"@0 close close"},
      {"spanned delimiters around call-site contents", fixture("@(a, b) c"),
       "(@7/7/7 \"a , b\" close \"c\""},
      {"a spanned closer",
       {make_group(Delimiter::Parenthesis, {word("x")}, call_site, call_site, 7)},
       "(@0/0/7 \"x\" close"},
      {"an invisible group stays a record", fixture("x $[y z] w"),
       "\"x\" ~@0/0/0 \"y z\" close \"w\""},
      {"joined punctuation before a spanned token", fixture("x -@>"), "\"x\" -j@0 >@7"},
      {"joined punctuation before a literal",
       {word("a"), joint('-'), TokenTree::literal("1", call_site)}, "\"a\" -j@0 lit:1@0"},
      {"joined punctuation ending its group",
       {make_group(Delimiter::Parenthesis, {word("a"), joint('+')}, call_site), word("b")},
       "\"(a +) b\""},
      {"a quote before a raw identifier", {joint('\''), word("a", true)}, "'j@0 \"r#a\""},
      {"a quote not joined", {alone('\''), word("a")}, "'@0 \"a\""},
      {"a quote before punctuation", {joint('\''), alone('+')}, "'j@0 \"+\""},
      {"a quote before a spanned name", {joint('\''), TokenTree::ident("a", 7)}, "'j@0 a@7"},
      {"a line comment", {word("a"), joint('/'), alone('/'), word("b")}, "\"a\" /j@0 \"/ b\""},
      {"a block comment opener", {joint('/'), alone('*')}, "/j@0 \"*\""},
      {"a block comment closer", {joint('*'), alone('/')}, "*j@0 \"/\""},
      {"two hashes", {joint('#'), alone('#')}, "#j@0 \"#\""},
      {"joined but not fused", {joint('/'), alone('='), joint('*'), alone('=')}, "\"/= *=\""},
      {"raw identifiers", {word("type", true), word("self", true), word("_", true)},
       "\"r#type\" r#self@0 r#_@0"},
      {"names that do not lex back", {word("$crate"), word("\xC3\xA9t\xC3\xA9"), word("1a")},
       "$crate@0 \xC3\xA9t\xC3\xA9@0 1a@0"},
      {"punctuation that is no punctuation", {alone('a'), alone('"'), alone('\\')},
       "a@0 \"@0 \\@0"},
      {"an inner attribute", fixture("#![allow(x)] y"), "\"#! [allow (x)] y\""},
      {"a shebang-like start", {joint('#'), alone('!'), word("x")}, "#j@0 \"! x\""},
      {"a shebang-like start after a record", fixture("@a #!x"), "a@7 #j@0 \"! x\""},
      {"a shebang-like pair inside a run", fixture("a #!x"), "\"a #! x\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records(encode(c.tokens, TextRuns::On)), c.records) << c.name;
    // Without text runs every tree is a record, which decodes back to the same tokens.
    Bytes plain = encode(c.tokens, TextRuns::Off);
    Result<TokenStream> back = decode(plain.data(), plain.size());
    ASSERT_TRUE(back.ok()) << c.name;
    EXPECT_EQ(describe(*back), describe(c.tokens)) << c.name;
  }
}

// The text of a run is the printer's text of those tokens, and nesting costs no recursion.
TEST(Wire, TextRunsAreThePrintersText) {
  TokenStream body = snag_test::lex_ok(
      "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> {"
      "  match self { Self::A { 0: x, .. } => ::core::option::Option::Some(x), _ => None } }");
  // The tuple index `0` is a literal: the block holding it is written as records, the rest
  // of the line as one text.
  std::string r = records(encode(body, TextRuns::On));
  EXPECT_EQ(r.find("\"fn source (& self) -> :: core :: option :: Option <& (dyn std :: error :: "
                   "Error + 'static) >\" {@0/0/0"),
            0u)
      << r;

  TokenStream signature(body.begin(), body.end() - 1);
  EXPECT_EQ(records(encode(signature, TextRuns::On)), "\"" + to_string(signature) + "\"");

  const std::size_t depth = 4 * max_depth;
  TokenStream deep = snag_test::lex_ok("x");
  for (std::size_t d = 0; d < depth; ++d) {
    deep = {make_group(Delimiter::Bracket, std::move(deep), call_site)};
  }
  EXPECT_EQ(records(encode(deep, TextRuns::On)),
            "\"" + std::string(depth, '[') + "x" + std::string(depth, ']') + "\"");

  // A literal at the bottom keeps every group around it a record.
  TokenStream lit = {TokenTree::literal("1", call_site), word("y")};
  for (std::size_t d = 0; d < depth; ++d) {
    lit = {make_group(Delimiter::Bracket, std::move(lit), call_site), word("z")};
  }
  std::string expected;
  for (std::size_t d = 0; d < depth; ++d) expected += "[@0/0/0 ";
  expected += "lit:1@0 \"y\"";
  for (std::size_t d = 0; d < depth; ++d) expected += " close \"z\"";
  EXPECT_EQ(records(encode(lit, TextRuns::On)), expected);
}

}  // namespace
}  // namespace snag
