// The lexer: every kind of token with its spacing, doc comments, errors with the line and column
// rustc reports, spans in the source map, rendering of diagnostics, and printing then lexing again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/parse.hpp"

namespace {

using namespace snag;

// One word per token: `I:name` an identifier, `R:name` a raw one, `L:text` a literal, `P+` lone
// punctuation, `J+` punctuation joined to the next, groups as their delimiters around their
// contents.
void describe(const TokenStream& tokens, std::string& out) {
  for (const TokenTree& t : tokens) {
    if (!out.empty() && out.back() != '(' && out.back() != '[' && out.back() != '{') out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        out += t.raw ? "R:" : "I:";
        out += t.text;
        break;
      case TokenKind::Literal:
        out += "L:";
        out += t.text;
        break;
      case TokenKind::Punct:
        out += t.spacing == Spacing::Joint ? 'J' : 'P';
        out += t.ch;
        break;
      case TokenKind::Group: {
        const char* delims = "()[]{}";
        const auto d = static_cast<int>(t.group->delimiter);
        const int pair = d == 0 ? 0 : d == 1 ? 4 : 2;  // Parenthesis, Brace, Bracket
        out += delims[pair];
        describe(t.group->stream, out);
        out += delims[pair + 1];
        break;
      }
    }
  }
}

std::string describe(const TokenStream& tokens) {
  std::string out;
  describe(tokens, out);
  return out;
}

struct TokenCase {
  const char* input;
  const char* tokens;
};

const TokenCase kTokenCases[] = {
    // Identifiers and keywords, including non-ASCII ones.
    {"fn match _ __x x1 Self", "I:fn I:match I:_ I:__x I:x1 I:Self"},
    {"ünïcödé 变量 x\u0301", "I:ünïcödé I:变量 I:x\u0301"},
    {"r b c br cr rb", "I:r I:b I:c I:br I:cr I:rb"},
    // Raw identifiers keep their name without `r#`.
    {"r#type r#fn r#r r#union", "R:type R:fn R:r R:union"},
    // Lifetimes and labels: a quote joined to an identifier; the punctuation before is alone.
    {"&'a 'static '_ <'r#a>", "P& J' I:a J' I:static J' I:_ P< J' R:a P>"},
    {"'outer: loop { break 'outer; }", "J' I:outer P: I:loop {I:break J' I:outer P;}"},
    // Character literals, told from lifetimes by what follows.
    {"'a' '\\'' '\\u{1F600}' 'é' '\"' '\\\\' 'a'suffix",
     "L:'a' L:'\\'' L:'\\u{1F600}' L:'é' L:'\"' L:'\\\\' L:'a'suffix"},
    {"b'a' b'\\xFF' b'\\''", "L:b'a' L:b'\\xFF' L:b'\\''"},
    // Punctuation: joined while the next character is punctuation, not a comment or a quote.
    {"a+=b; x::y => ..= -> #", "I:a J+ P= I:b P; I:x J: P: I:y J= P> J. J. P= J- P> P#"},
    {"+// c\n+/* c */+ + +'a", "P+ P+ P+ P+ P+ J' I:a"},
    {"#![a] $x ~ @ ? ! % ^ | ,", "J# P! [I:a] P$ I:x P~ P@ P? P! P% P^ P| P,"},
    // Integers and floats as rustc cuts them.
    {"1 1u8 0x1F_u8 0o17 0b1010 1_000 0xfff_f32",
     "L:1 L:1u8 L:0x1F_u8 L:0o17 L:0b1010 L:1_000 L:0xfff_f32"},
    {"1.0 1e5 1E-5 1.5e+3f64 1f32 1.0f32 1_e1_ 0.0", "L:1.0 L:1e5 L:1E-5 L:1.5e+3f64 L:1f32 L:1.0f32 L:1_e1_ L:0.0"},
    {"(1.) 1.foo 1..2 0.1.2 x.0.1 1.e5", "(L:1.) L:1 P. I:foo L:1 J. P. L:2 L:0.1 P. L:2 I:x P. L:0.1 L:1 P. I:e5"},
    // Strings of every kind, kept exactly as written.
    {R"("a\"b\\" "\n\t\0\x7F\u{1F600}" "x"suffix)",
     R"(L:"a\"b\\" L:"\n\t\0\x7F\u{1F600}" L:"x"suffix)"},
    {"\"line\\\n    cont\" \"two\nlines\"", "L:\"line\\\n    cont\" L:\"two\nlines\""},
    {R"(r"raw\" r#"a "q""# r##"x"#y"## r"")", R"(L:r"raw\" L:r#"a "q""# L:r##"x"#y"## L:r"")"},
    {R"(b"bytes\x80" br"x\" br#"y"# c"cstr\u{E9}" cr"x" cr#"y"#)",
     R"(L:b"bytes\x80" L:br"x\" L:br#"y"# L:c"cstr\u{E9}" L:cr"x" L:cr#"y"#)"},
    // Groups.
    {"f(a, [b], {c}) ()", "I:f (I:a P, [I:b] P, {I:c}) ()"},
    // Comments vanish, nested block comments included.
    {"a /* x /* nested */ y */ b // line\n c /**/ d /***/ e //// f\n g", "I:a I:b I:c I:d I:e I:g"},
    // Doc comments become attributes whose literal is an ordinary string with the text after
    // the marker.
    {"/// outer\nx", "P# [I:doc P= L:\" outer\"] I:x"},
    {"//! inner", "P# P! [I:doc P= L:\" inner\"]"},
    {"/** block */ /*! in */", "P# [I:doc P= L:\" block \"] P# P! [I:doc P= L:\" in \"]"},
    {"///\n/// \"q\" \\ back\t", "P# [I:doc P= L:\"\"] P# [I:doc P= L:\" \\\"q\\\" \\\\ back\\t\"]"},
    {"/**\n * x\n */", "P# [I:doc P= L:\"\\n * x\\n \"]"},
    // A shebang line is skipped, but `#!` starting an inner attribute is not a shebang.
    {"#!/usr/bin/env run\nfn", "I:fn"},
    {"#! // c\n [a]", "J# P! [I:a]"},
    // Line breaks are normalised as rustc reads a file: CRLF becomes LF, a BOM goes.
    {"a\r\nb \"x\r\ny\"", "I:a I:b L:\"x\ny\""},
    {"\xEF\xBB\xBF" "fn", "I:fn"},
    {"a\u200Eb\u2028c\fd\ve", "I:a I:b I:c I:d I:e"},
};

TEST(Lexer, Tokens) {
  for (const TokenCase& c : kTokenCases) {
    SourceMap map("t.rs", c.input);
    auto tokens = lex(map);
    ASSERT_TRUE(tokens.ok()) << c.input << ": " << tokens.error().messages()[0].text;
    EXPECT_EQ(describe(*tokens), c.tokens) << c.input;
  }
}

// Printing tokens and lexing the text again gives the same tokens: kinds, text, spacing and
// delimiters.
TEST(Lexer, PrintThenLexAgain) {
  for (const TokenCase& c : kTokenCases) {
    auto tokens = lex(c.input);
    ASSERT_TRUE(tokens.ok()) << c.input;
    const std::string printed = to_string(*tokens);
    auto again = lex(printed);
    ASSERT_TRUE(again.ok()) << printed;
    EXPECT_EQ(describe(*again), describe(*tokens)) << printed;
  }
}

struct ErrorCase {
  const char* input;
  const char* message;
  const char* at;  // line:col as rustc reports it
};

// Each row checked against rustc's own report for the same text.
const ErrorCase kErrorCases[] = {
    {"fn f() { foo(a] }\n", "mismatched closing delimiter: `]`", "1:13"},
    {"fn f() {\n  foo(a\n", "this file contains an unclosed delimiter", "2:9"},
    {"fn f() {\n  foo(a", "this file contains an unclosed delimiter", "2:8"},
    {"fn f() {\n  foo(a\n\n\n", "this file contains an unclosed delimiter", "4:2"},
    {"fn f() {}\n)", "unexpected closing delimiter: `)`", "2:1"},
    {"let s = \"abc\n", "unterminated double quote string", "1:9"},
    {"x b\"a", "unterminated double quote byte string", "1:4"},
    {"x c\"a", "unterminated C string", "1:4"},
    {"x b'a", "unterminated byte constant", "1:4"},
    {"x '\\", "unterminated character literal", "1:3"},
    {"x r##\"abc\"#", "unterminated raw string", "1:3"},
    {"x cr\"a", "unterminated raw string", "1:3"},
    {"x /* /* */ ", "unterminated block comment", "1:3"},
    {"x /** y", "unterminated block doc-comment", "1:3"},
    {"fn f() { \\ }", "unknown start of token: \\", "1:10"},
    {"x € y", "unknown start of token: \\u{20ac}", "1:3"},
    {"a \x01", "unknown start of token: \\u{1}", "1:3"},
    {"a ；", "unknown start of token: \\u{ff1b}", "1:3"},
    {"x 'ab'", "character literal may only contain one codepoint", "1:3"},
    {"x b'ab'", "character literal may only contain one codepoint", "1:3"},
    {"x ''", "empty character literal", "1:4"},
    {"x b''", "empty character literal", "1:5"},
    {"x '''", "character constant must be escaped: `'`", "1:4"},
    {"x '\n'", "character constant must be escaped: `\\n`", "1:4"},
    {"x b'\t'", "byte constant must be escaped: `\\t`", "1:5"},
    {"x '\\\n'", "unknown character escape: `\\n`", "1:5"},
    {"\t\t\"\\q\"", "unknown character escape: `q`", "1:5"},
    {"x b'\\q'", "unknown byte escape: `q`", "1:6"},
    {"x \"a\rb\"", "bare CR not allowed in string, use `\\r` instead", "1:5"},
    {"x r\"a\rb\"", "bare CR not allowed in raw string", "1:6"},
    {"x /// a\rb\n", "bare CR not allowed in doc-comment", "1:8"},
    {"x br\"\\xé\"", "non-ASCII character in raw byte string literal", "1:8"},
    {"x b'é'", "non-ASCII character in byte literal", "1:5"},
    {"x b\"é\"", "non-ASCII character in byte string literal", "1:5"},
    {"x b\"\\u{41}\"", "unicode escape in byte string", "1:5"},
    {"x \"\\x80\"", "out of range hex escape", "1:4"},
    {"x '\\x1'", "numeric character escape is too short", "1:4"},
    {"x '\\xg0'", "invalid character in numeric character escape: `g`", "1:6"},
    {"x '\\u{110000}'", "invalid unicode character escape", "1:4"},
    {"x '\\u{D800}'", "invalid unicode character escape", "1:4"},
    {"x '\\u{1234567}'", "overlong unicode escape", "1:4"},
    {"x '\\u{_1}'", "invalid start of unicode escape: `_`", "1:7"},
    {"x '\\u{}'", "empty unicode escape", "1:4"},
    {"x '\\u12'", "incorrect unicode escape sequence", "1:4"},
    {"x \"\\u{12\"", "unterminated unicode escape", "1:4"},
    {"x \"\\u{12x}\"", "invalid character in unicode escape: `x`", "1:9"},
    {"x c\"a\\0\"", "null characters in C string literals are not supported", "1:6"},
    {"x c\"\\u{0}\"", "null characters in C string literals are not supported", "1:5"},
    {"x 0x;", "no valid digits found for number", "1:3"},
    {"x 0b", "no valid digits found for number", "1:3"},
    {"x 1e;", "expected at least one digit in exponent", "1:3"},
    {"x 0e+_", "expected at least one digit in exponent", "1:3"},
    {"x 0b1.5", "binary float literal is not supported", "1:3"},
    {"x 0o1.0", "octal float literal is not supported", "1:3"},
    {"x 0x1.0", "hexadecimal float literal is not supported", "1:3"},
    {"x 0b102", "invalid digit for a base 2 literal", "1:7"},
    {"x 0o9", "invalid digit for a base 8 literal", "1:5"},
    {"x r#_", "`_` cannot be a raw identifier", "1:3"},
    {"x r#self", "`self` cannot be a raw identifier", "1:3"},
    {"x r#1", "found invalid character; only `#` is allowed in raw string delimitation: 1", "1:3"},
    {"x br#x", "found invalid character; only `#` is allowed in raw string delimitation: x", "1:3"},
    {"x '0a", "lifetimes cannot start with a number", "1:3"},
    // Columns count characters, not bytes.
    {"\"é\" ü 'ab'", "character literal may only contain one codepoint", "1:7"},
    // rustc reads the file without its CRs before line ends.
    {"a\r\nb\r\n  )", "unexpected closing delimiter: `)`", "3:3"},
    {"x \xFF", "stream did not contain valid UTF-8", "1:3"},
};

TEST(Lexer, Errors) {
  for (const ErrorCase& c : kErrorCases) {
    SourceMap map("t.rs", c.input);
    auto tokens = lex(map);
    ASSERT_FALSE(tokens.ok()) << c.input;
    ASSERT_FALSE(tokens.error().messages().empty()) << c.input;
    const Message& m = tokens.error().messages()[0];
    EXPECT_EQ(m.text, c.message) << c.input;
    const auto lc = map.line_col(map.range(m.start).lo);
    EXPECT_EQ(std::to_string(lc.line) + ":" + std::to_string(lc.col), c.at) << c.input;
  }
}

// Nesting up to the bound lexes; one level more is an error at the delimiter that crosses it,
// and a far deeper text is refused the same way without exhausting the stack.
TEST(Lexer, NestingIsBounded) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '(') + std::string(depth, ')');
  };
  EXPECT_TRUE(lex(nested(max_depth)).ok());
  for (std::size_t depth : {max_depth + 1, std::size_t{1'000'000}}) {
    SourceMap map("t.rs", nested(depth));
    auto tokens = lex(map);
    ASSERT_FALSE(tokens.ok());
    EXPECT_EQ(tokens.error().messages()[0].text,
              "delimiters nested too deeply: more than " + std::to_string(max_depth) + " levels");
    EXPECT_EQ(map.range(tokens.error().messages()[0].start).lo, max_depth);
  }
  SourceMap open_only("t.rs", std::string(1'000'000, '['));
  EXPECT_FALSE(lex(open_only).ok());
}

std::string source_of(const SourceMap& map, Span span) {
  const auto r = map.range(span);
  return map.text().substr(r.lo, r.hi - r.lo);
}

TEST(Lexer, SpansAreByteRanges) {
  SourceMap map("t.rs", "fn é<'a>(x: &'a u8) { y += r#z; }\n/// doc\nw");
  auto lexed = lex(map);
  ASSERT_TRUE(lexed.ok());
  const TokenStream& t = *lexed;
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(source_of(map, t[1].span), "é");
  EXPECT_EQ(source_of(map, t[3].span), "'");
  EXPECT_EQ(source_of(map, t[4].span), "a");
  const Group& params = *t[6].group;
  EXPECT_EQ(source_of(map, params.span), "(x: &'a u8)");
  EXPECT_EQ(source_of(map, params.open), "(");
  EXPECT_EQ(source_of(map, params.close), ")");
  EXPECT_EQ(source_of(map, t[6].span), "(x: &'a u8)");
  const Group& body = *t[7].group;
  EXPECT_EQ(source_of(map, body.stream[1].span), "+");
  EXPECT_EQ(source_of(map, body.stream[2].span), "=");
  EXPECT_EQ(source_of(map, body.stream[3].span), "r#z");
  // Every token of a doc comment's attribute carries the comment's span.
  EXPECT_EQ(source_of(map, t[8].span), "/// doc");
  EXPECT_EQ(source_of(map, t[9].group->stream[2].span), "/// doc");
  EXPECT_EQ(source_of(map, t[9].group->open), "/// doc");

  // Text lexed without a map: every token at the call site.
  auto bare = lex("a (b)");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ((*bare)[0].span, call_site);
  EXPECT_EQ((*bare)[1].group->open, call_site);
  EXPECT_EQ((*bare)[1].group->stream[0].span, call_site);
}

TEST(SourceMap, LinesAndColumns) {
  SourceMap map("t.rs", "ab\n\tü x\n\nlast\n");
  struct Row {
    std::uint32_t offset, line, col;
  } rows[] = {
      {0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {4, 2, 2}, {6, 2, 3},  // `ü` is two bytes, one column
      {9, 3, 1}, {10, 4, 1}, {14, 4, 5},
      {15, 4, 6},  // the end of the file sits on the last line, after its line break
      {99, 4, 6},
  };
  for (const Row& r : rows) {
    const auto lc = map.line_col(r.offset);
    EXPECT_EQ(lc.line, r.line) << r.offset;
    EXPECT_EQ(lc.col, r.col) << r.offset;
  }
  EXPECT_EQ(map.line_text(2), "\tü x");
  EXPECT_EQ(map.line_text(3), "");
  EXPECT_EQ(map.line_text(4), "last");
  EXPECT_EQ(map.line_text(5), "");
  EXPECT_EQ(map.line_text(0), "");
  EXPECT_EQ(map.range(12345).lo, 0u);  // an unknown handle is no crash
  map.set_call_site({1, 2});
  EXPECT_EQ(map.range(call_site).lo, 1u);
  EXPECT_EQ(map.range(call_site).hi, 2u);
}

struct RenderCase {
  const char* source;
  std::uint32_t lo, hi;  // the range the message covers
  const char* rendered;
};

const RenderCase kRenderCases[] = {
    {"struct S {\n    x: u8,\n}\n", 15, 17,
     "error: msg\n"
     " --> t.rs:2:5\n"
     "  |\n"
     "2 |     x: u8,\n"
     "  |     ^^\n"},
    // A range over several lines is underlined to the end of its first line.
    {"struct S {\n    x: u8,\n}\n", 0, 24,
     "error: msg\n"
     " --> t.rs:1:1\n"
     "  |\n"
     "1 | struct S {\n"
     "  | ^^^^^^^^^^\n"},
    // The gutter is as wide as the line number; tabs are drawn as four columns.
    {"\n\n\n\n\n\n\n\n\n\tlet é = 1;\n", 14, 16,
     "error: msg\n"
     "  --> t.rs:10:6\n"
     "   |\n"
     "10 |     let é = 1;\n"
     "   |         ^\n"},
    // An empty range still gets one caret, here at the end of the file.
    {"fn f(", 5, 5,
     "error: msg\n"
     " --> t.rs:1:6\n"
     "  |\n"
     "1 | fn f(\n"
     "  |      ^\n"},
};

TEST(Diagnostic, RendersLikeRustc) {
  for (const RenderCase& c : kRenderCases) {
    SourceMap map("t.rs", c.source);
    const Span start = map.add(c.lo, c.lo);
    const Span end = map.add(c.hi, c.hi);
    EXPECT_EQ(render_diagnostic(map, Message{"msg", start, end}), c.rendered) << c.source;
  }
}

// A lexer error renders at the place rustc names.
TEST(Diagnostic, LexerErrorRendered) {
  SourceMap map("src/lib.rs", "fn f() {\n    let s = \"abc\n}\n");
  auto tokens = lex(map);
  ASSERT_FALSE(tokens.ok());
  EXPECT_EQ(render_diagnostic(map, tokens.error().messages()[0]),
            "error: unterminated double quote string\n"
            " --> src/lib.rs:2:13\n"
            "  |\n"
            "2 |     let s = \"abc\n"
            "  |             ^^^^\n");
}

}  // namespace
