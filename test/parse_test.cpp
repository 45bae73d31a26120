// The parser: cursor and lookahead, types, paths, generics and their split, where clauses, item
// declarations, errors with the source text they point at, and the nesting bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/parse.hpp"
#include "platform/syntax.hpp"
#include "test/support.hpp"

namespace {

using namespace snag;
using snag_test::lex_ok;
using snag_test::normalised;

using snag_test::invisible;

// Lexes first and converts afterwards, so each `$[...]` in the text becomes a single group without
// delimiters. Rows that imitate macro fragments have to go through here instead of calling lex_ok
// alone.
TokenStream fixture(const std::string& text) { return invisible(lex_ok(text)); }

// Prints with the tokens' own spacing, and an invisible group leaves no mark in the result. Use it
// where spacing matters or where both sides share it, and words() otherwise.
std::string text(const TokenStream& tokens) { return to_string(tokens); }
std::string text(snag::TokenRange tokens) { return to_string(tokens); }

// The printed tokens with every token apart, so that comparisons do not depend on spacing.
void words(const TokenStream& tokens, std::string& out) {
  // Appends to `out`, which lets the function recurse into groups and lets the separator rule look
  // at what was written last.
  for (const TokenTree& t : tokens) {
    // A lifetime stays one word.
    if (!out.empty() && out.back() != '\'') out += ' ';
    if (t.is_group()) {
      // Indexed by the numeric value of the delimiter, so the order has to match the enum:
      // parenthesis, brace, bracket, none. The last pair prints an invisible group in fixture
      // notation, which makes a lost or added group show up in a comparison.
      static const char* open[] = {"(", "{", "[", "$["};
      static const char* close[] = {")", "}", "]", "]"};
      auto d = static_cast<int>(t.group->delimiter);
      out += open[d];
      // The contents are collected in a fresh string so that the first token sees an empty buffer
      // and gets no space in front: `(a b)`, not `( a b)`.
      std::string inner;
      words(t.group->stream, inner);
      out += inner;
      out += close[d];
    } else {
      out += to_string(t);
    }
  }
}
std::string words(const TokenStream& tokens) {
  std::string out;
  words(tokens, out);
  return out;
}
// Expected text takes the same route as parsed tokens, so a row may write `Vec<T>` or `Vec < T >`
// and compare equal.
std::string words(const std::string& rust) { return words(fixture(rust)); }
// Copies the range into a stream of its own so that the one printing routine serves both.
std::string words(snag::TokenRange tokens) { return words(TokenStream(tokens)); }

// Types, paths and generic arguments contain one another, so their describe() functions call each
// other and this one has to be declared before the first use.
std::string describe(const Type& ty);

// A missing element prints as a word, so a parser that forgets to set it causes a readable
// mismatch instead of a null dereference.
std::string describe(const snag::Shared<Type>& ty) { return ty ? describe(*ty) : "null"; }

// Associated types show only the type, not the name they bind: `Item = u8` gives `assoc Path(u8)`.
// Constants and constraints show their tokens, because no structured form of them is compared
// here.
std::string describe(const GenericArgument& a) {
  switch (a.kind) {
    case GenericArgument::Kind::Lifetime: return "'" + (a.lifetime ? a.lifetime->name() : "?");
    case GenericArgument::Kind::Type: return describe(a.type);
    case GenericArgument::Kind::Const: return "const " + words(a.tokens);
    case GenericArgument::Kind::AssocType: return "assoc " + describe(a.type);
    case GenericArgument::Kind::AssocConst: return "assoc const " + words(a.tokens);
    case GenericArgument::Kind::Constraint: return "constraint " + words(a.tokens);
  }
  // The switch has no default label, so a compiler that checks enum switches can point out a kind
  // added later; this line only gives such a value something to return.
  return "?";
}

// Segment text excludes the `r#` prefix, so `r#type` prints as `type`. A turbofish is kept apart
// from plain angle brackets: `Option::<T>` and `Option<T>` describe differently. The tokens of the
// path and any qualified self type are not shown; the overload for types adds the latter.
std::string describe(const Path& p) {
  std::string out = p.leading_colon ? "::" : "";
  for (std::size_t i = 0; i < p.segments.size(); ++i) {
    const PathSegment& s = p.segments[i];
    if (i != 0) out += "::";
    out += s.ident.text;
    if (s.args == PathSegment::Args::AngleBracketed) {
      out += s.turbofish ? "::<" : "<";
      for (std::size_t k = 0; k < s.arguments.size(); ++k) {
        if (k != 0) out += ", ";
        out += describe(s.arguments[k]);
      }
      out += ">";
    } else if (s.args == PathSegment::Args::Parenthesized) {
      out += "(";
      for (std::size_t k = 0; k < s.inputs.size(); ++k) {
        if (k != 0) out += ", ";
        out += describe(s.inputs[k]);
      }
      out += ")";
      if (s.output) out += " -> " + describe(s.output);
    }
  }
  return out;
}

// The structured fields of a type as one line: the kind and what the derive reads of it.
std::string describe(const Type& ty) {
  // A qualified path prints its self type in angle brackets, then a single path that joins trait
  // and member: `<T as Tr<U>>::X` gives `Path(<Path(T)> Tr<Path(U)>::X)`.
  switch (ty.kind) {
    case Type::Kind::Path:
      return "Path(" + (ty.qself ? "<" + describe(ty.qself) + "> " : std::string()) +
             describe(ty.path) + ")";
    case Type::Kind::Reference:
      return "Ref(" + (ty.lifetime ? "'" + ty.lifetime->name() + " " : std::string()) +
             (ty.mut ? "mut " : "") + describe(ty.elem) + ")";
    case Type::Kind::Ptr: return std::string("Ptr(") + (ty.mut ? "mut " : "const ") + describe(ty.elem) + ")";
    case Type::Kind::Tuple: {
      std::string out = "Tuple(";
      for (std::size_t i = 0; i < ty.elems.size(); ++i) {
        if (i != 0) out += ", ";
        out += describe(ty.elems[i]);
      }
      return out + ")";
    }
    case Type::Kind::Array: return "Array(" + describe(ty.elem) + ")";
    case Type::Kind::Slice: return "Slice(" + describe(ty.elem) + ")";
    case Type::Kind::Paren: return "Paren(" + describe(ty.elem) + ")";
    case Type::Kind::Group: return "Group(" + describe(ty.elem) + ")";
    // From here on only the kind is printed, except for null-free wrappers above, so rows with
    // these kinds do not check bounds or signatures; what they check is how many tokens the type
    // took.
    case Type::Kind::BareFn: return "BareFn";
    case Type::Kind::TraitObject: return "TraitObject";
    case Type::Kind::ImplTrait: return "ImplTrait";
    case Type::Kind::Never: return "Never";
    case Type::Kind::Infer: return "Infer";
    case Type::Kind::Macro: return "Macro";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// Cursor and lookahead.

TEST(Cursor, PeeksPunctuationRunsByTheirSpacing) {
  struct Row {
    const char* source;
    const char* punct;
    bool expected;
  };
  // Characters of an operator must be joined to the next one, except for the last, whose own
  // spacing does not matter. That is why `:: a` matches and `: :a` does not.
  const Row rows[] = {
      {"::a", "::", true},
      {": :a", "::", false},   // two lone colons are no path separator
      {":: a", "::", true},    // the last character may stand alone
      {"->", "->", true},
      {"- >", "->", false},
      {"..=", "..=", true},
      {".. =", "..=", false},
      {"=", "==", false},      // shorter than asked
      {"a", ":", false},
  };
  for (const Row& r : rows) {
    TokenStream tokens = lex_ok(r.source);
    Cursor c(tokens);
    EXPECT_EQ(c.peek_punct(r.punct), r.expected) << r.source;
  }
}

TEST(Cursor, LooksAheadForksAndCommits) {
  // A lifetime is two trees, the quote and the name. The offsets are therefore 0 and 1 for `'a`, 2
  // for `b`, 3 and 4 for the two colons and 5 for `c`; offset 6 is past the end and gives null.
  TokenStream tokens = lex_ok("'a b :: c");
  Cursor c(tokens);
  EXPECT_TRUE(c.peek_lifetime());
  EXPECT_TRUE(c.peek_ident("b", 2));
  EXPECT_TRUE(c.peek_punct("::", 3));
  EXPECT_TRUE(c.peek_ident("c", 5));
  EXPECT_EQ(c.peek(6), nullptr);
  EXPECT_FALSE(c.peek_lifetime(2));

  Cursor fork = c.fork();
  // Skips the two trees of the lifetime, which puts the fork on `b`.
  fork.advance(2);
  EXPECT_TRUE(fork.eat_ident("b"));
  // A failed eat must leave the fork where it is, or the eat of `::` on the next line would fail.
  EXPECT_FALSE(fork.eat_ident("c"));  // `::` comes first
  EXPECT_TRUE(fork.eat_punct("::"));
  EXPECT_EQ(c.remaining(), 6u);  // the fork did not move the original
  // The fork has passed five of the six trees, and since() returns exactly those between the two
  // positions.
  EXPECT_EQ(words(fork.since(c)), words(std::string("'a b ::")));
  // Commits the speculative read, leaving one tree for the original cursor.
  c.advance_to(fork);
  EXPECT_EQ(words(c.rest()), words(std::string("c")));
  c.advance();
  EXPECT_TRUE(c.eof());
}

// A `macro_rules!` fragment arrives as an invisible group (`$[...]` in fixtures): peeks at a
// token see through one that holds a single tree, and a lifetime peek through one that holds
// just a lifetime, which is then one tree wide.
TEST(Cursor, SeesThroughInvisibleGroupsOfOneToken) {
  struct Row {
    const char* source;
    const char* peek;       // "'" for a lifetime, "lit" for a literal, else an identifier or punct
    bool expected;
    std::size_t consumed;   // trees an eat of it takes
  };
  // A lifetime written directly takes two trees, but one wrapped in a group takes one, however
  // deep the wrapping. A literal with a minus in front takes the minus and the group. Rows that
  // fail expect zero, so a failed read must not move the cursor.
  const Row rows[] = {
      {"$['a] x", "'", true, 1},
      {"$[$['a]] x", "'", true, 1},  // a fragment passed on through a second macro
      {"'a x", "'", true, 2},
      {"$['a 'b]", "'", false, 0},
      {"$['a x]", "'", false, 0},
      {"$[a]", "'", false, 0},
      {"$[]", "'", false, 0},
      {"$[x] y", "x", true, 1},
      {"$[$[x]]", "x", true, 1},
      {"$[x y]", "x", false, 0},
      {"$[=] y", "=", true, 1},
      {"$[= =]", "=", false, 0},
      {"$[3] y", "lit", true, 1},
      {"- $[3] y", "lit", true, 2},
      {"$[- 3]", "lit", false, 0},
      {"$[\"s\"]", "lit", true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    TokenStream tokens = fixture(r.source);
    Cursor c(tokens);
    // A string_view makes the comparisons below look at the characters; with the plain pointers
    // `==` would compare addresses.
    const std::string_view what = r.peek;
    if (what == "'") {
      EXPECT_EQ(c.peek_lifetime(), r.expected);
      // The result points at the quote, with the name right behind it. For a wrapped lifetime the
      // pointer leads into the group, so quote[1] is valid in both cases while the cursor itself
      // moves over one tree.
      const TokenTree* quote = c.eat_lifetime();
      EXPECT_EQ(quote != nullptr, r.expected);
      if (quote) {
        EXPECT_TRUE(quote[0].is_punct('\''));
        EXPECT_EQ(quote[1].text, "a");
      }
    } else if (what == "lit") {
      // There is no separate peek for literals in this test, so success of the parse stands for
      // the expected peek.
      auto lit = parse_literal(c);
      EXPECT_EQ(lit.ok(), r.expected);
    } else if (is_punct_char(what[0])) {
      EXPECT_EQ(c.eat_punct(what), r.expected);
    } else {
      EXPECT_EQ(c.eat_ident(what), r.expected);
    }
    // The number of trees taken is the drop in what remains, counted at the top level; trees
    // inside a group do not add to it.
    EXPECT_EQ(tokens.size() - c.remaining(), r.consumed);
  }
}

TEST(Cursor, ErrorAtTokenOrAtEnd) {
  // With this text the name lies at offset 1 and the closing parenthesis at offset 2, so the
  // position checked below tells the token from its group.
  SourceMap map("t.rs", "(x)");
  auto tokens = lex(map);
  ASSERT_TRUE(tokens.ok());
  const TokenTree& group = tokens->front();
  // The cursor sees only the contents of the group but still knows where the group closes, which
  // the error at the end relies on.
  Cursor c = Cursor::inside(group);
  Error at = c.error("expected thing");
  EXPECT_EQ(at.messages()[0].text, "expected thing");
  EXPECT_EQ(map.range(at.messages()[0].start).lo, 1u);
  // With `x` passed the cursor is at its end. The message gains its prefix, and the span becomes
  // that of the closing delimiter, since there is no token left to point at.
  c.advance();
  Error end = c.error("expected thing");
  EXPECT_EQ(end.messages()[0].text, "unexpected end of input, expected thing");
  EXPECT_EQ(end.messages()[0].start, group.group->close);
  EXPECT_EQ(end.messages()[0].end, group.group->close);
}

TEST(Lookahead, ComposesTheNamesItLookedFor) {
  struct Row {
    const char* source;
    int names;  // how many alternatives are tried, in the order below
    const char* message;
  };
  // One name stands alone, two are joined by `or`, and three switch to the `one of` list. The
  // names appear in the order in which they were peeked, and an empty input adds the prefix about
  // the end.
  const Row rows[] = {
      {"42", 1, "expected `transparent`"},
      {"42", 2, "expected `transparent` or `,`"},
      {"42", 3, "expected one of: `transparent`, `,`, `=`"},
      {"", 2, "unexpected end of input, expected `transparent` or `,`"},
  };
  for (const Row& r : rows) {
    TokenStream tokens = lex_ok(r.source);
    Cursor c(tokens);
    Lookahead la(c);
    bool any = la.peek_ident("transparent");
    // The peek has to stand left of `||`. With `any` first, a true value would skip the call and
    // the name would not be recorded for the message.
    if (r.names > 1) any = la.peek_punct(",") || any;
    if (r.names > 2) any = la.peek_punct("=") || any;
    EXPECT_FALSE(any);
    EXPECT_EQ(la.error().messages()[0].text, r.message) << r.source;
  }
  TokenStream tokens = lex_ok("transparent ,");
  Cursor c(tokens);
  // Each Lookahead belongs to the position it was made at, so a new one is made after the cursor
  // advances.
  EXPECT_TRUE(Lookahead(c).peek_ident("transparent"));
  c.advance();
  EXPECT_TRUE(Lookahead(c).peek_punct(","));
}

TEST(Keywords, StrictAndReservedOnly) {
  // Every strict and reserved keyword of the 2021 edition.
  for (const char* w :
       {"Self", "abstract", "as", "async", "await", "become", "box", "break", "const", "continue",
        "crate", "do", "dyn", "else", "enum", "extern", "false", "final", "fn", "for", "if",
        "impl", "in", "let", "loop", "macro", "match", "mod", "move", "mut", "override", "priv",
        "pub", "ref", "return", "self", "static", "struct", "super", "trait", "true", "try",
        "type", "typeof", "unsafe", "unsized", "use", "virtual", "where", "while", "yield"}) {
    EXPECT_TRUE(is_keyword(w)) << w;
  }
  // Weak keywords, and words one letter away from a keyword.
  for (const char* w : {"union", "_", "macro_rules", "auto", "default", "raw", "Sized", "r#as",
                        "", "a", "Crate", "selff", "sel", "fm", "asynk", "abstracts"}) {
    // The near misses include a shorter word, longer ones, a changed letter, a changed capital and
    // the empty string, so a lookup that compares only length or first letters fails here. `r#as`
    // is refused because the raw prefix takes away the keyword meaning.
    EXPECT_FALSE(is_keyword(w)) << w;
  }
}

// ---------------------------------------------------------------------------------------------
// Types.

struct TypeRow {
  // Written as a fixture, so `$[...]` is available, and compared with what describe() prints.
  const char* source;
  const char* describe;
  // The default lets rows whose type takes the whole input leave this out; such a row then asserts
  // that nothing remains.
  const char* rest = "";  // what the type parser leaves behind
};

// Shared by the two grammars for types. A fatal assertion returns from this function only, so the
// remaining rows are skipped while the calling test goes on.
void check_type_rows(const std::vector<TypeRow>& rows, bool no_plus) {
  for (const TypeRow& r : rows) {
    SCOPED_TRACE(r.source);
    TokenStream tokens = fixture(r.source);
    Cursor c(tokens);
    // Both entry points take the same cursor and return the same node; the flag decides whether a
    // top-level `+` belongs to the type.
    auto ty = no_plus ? parse_type_no_plus(c) : parse_type(c);
    ASSERT_TRUE(ty.ok()) << ty.error().messages()[0].text;
    EXPECT_EQ(describe(*ty), r.describe);
    EXPECT_EQ(words(c.rest()), words(std::string(r.rest)));
    // The node keeps exactly the tokens it consumed.
    EXPECT_EQ(text(ty->tokens), text(TokenStream(c.since(Cursor(tokens)))));
    // Together with the comparison above this accounts for each top-level tree once: it is either
    // in the node or still ahead of the cursor.
    EXPECT_EQ(ty->tokens.size() + c.remaining(), tokens.size());
  }
}

// The rows pair forms that differ by little. `(T)` is a parenthesised type but `(T,)` a tuple of
// one; `&&'a T` is two references, with the lifetime on the inner one; `Tr + Send` is a trait
// object without `dyn`. Among generic arguments, literals and braced blocks are constants, a bare
// name is a type, and a substituted `N + 1` is a constant because the group does not hold a type.
TEST(Type, EveryForm) {
  // The last four rows leave tokens behind: a comma, an equals sign, a colon and a brace end the
  // type without an error, and the caller decides whether they fit.
  check_type_rows(
      {
          {"u8", "Path(u8)"},
          {"::std::vec::Vec<T>", "Path(::std::vec::Vec<Path(T)>)"},
          {"Option::<T>", "Path(Option::<Path(T)>)"},
          {"Self", "Path(Self)"},
          {"crate::a::B", "Path(crate::a::B)"},
          {"super::B", "Path(super::B)"},
          {"r#type", "Path(type)"},
          {"Vec<Vec<u8>>", "Path(Vec<Path(Vec<Path(u8)>)>)"},
          {"Foo<'a, 'static, T>", "Path(Foo<'a, 'static, Path(T)>)"},
          {"A<3, -1, { N + 1 }, true, 'x'>",
           "Path(A<const 3, const - 1, const {N + 1}, const true, const 'x'>)"},
          {"Iterator<Item = u8>", "Path(Iterator<assoc Path(u8)>)"},
          {"Tr<Gat<'a> = &'a u8>", "Path(Tr<assoc Ref('a Path(u8))>)"},
          {"Tr<N = 3>", "Path(Tr<assoc const N = 3>)"},
          {"Tr<Item: Clone + 'a>", "Path(Tr<constraint Item : Clone + 'a>)"},
          {"Box<dyn Fn(A, B) -> C + Send>", "Path(Box<TraitObject>)"},
          {"Fn(A, B) -> C", "Path(Fn(Path(A), Path(B)) -> Path(C))"},
          {"FnMut()", "Path(FnMut())"},
          {"<T as Tr<U>>::X", "Path(<Path(T)> Tr<Path(U)>::X)"},
          {"<T>::X", "Path(<Path(T)> X)"},
          {"<<T as A>::B as C>::D", "Path(<Path(<Path(T)> A::B)> C::D)"},
          {"<Vec<T> as ::core::Tr>::X::Y", "Path(<Path(Vec<Path(T)>)> ::core::Tr::X::Y)"},
          {"&u8", "Ref(Path(u8))"},
          {"&'a mut T", "Ref('a mut Path(T))"},
          {"&&'a T", "Ref(Ref('a Path(T)))"},
          {"*const T", "Ptr(const Path(T))"},
          {"*mut [u8]", "Ptr(mut Slice(Path(u8)))"},
          {"()", "Tuple()"},
          {"(T,)", "Tuple(Path(T))"},
          {"(A, B)", "Tuple(Path(A), Path(B))"},
          {"(A, B,)", "Tuple(Path(A), Path(B))"},
          {"(T)", "Paren(Path(T))"},
          {"(dyn A + B)", "Paren(TraitObject)"},
          {"[T; N]", "Array(Path(T))"},
          {"[u8; 4 * 2]", "Array(Path(u8))"},
          {"[T]", "Slice(Path(T))"},
          {"fn()", "BareFn"},
          {"unsafe extern \"C\" fn(u8, ...) -> u8", "BareFn"},
          {"extern fn(x: u8, _: u16)", "BareFn"},
          {"for<'a> fn(&'a u8) -> &'a u8", "BareFn"},
          {"fn() -> !", "BareFn"},
          {"dyn A + B + 'a", "TraitObject"},
          {"dyn for<'a> Fn(&'a u8) + ?Sized + ~const Drop", "TraitObject"},
          {"dyn (A) + B", "TraitObject"},
          {"Tr + Send", "TraitObject"},
          {"for<'a> Tr<'a>", "TraitObject"},
          {"impl Tr + 'a", "ImplTrait"},
          {"impl Fn() -> u8 + use<'a, T>", "ImplTrait"},
          {"!", "Never"},
          {"_", "Infer"},
          {"m!(a b)", "Macro"},
          {"a::m![x]", "Macro"},
          {"$[u8]", "Group(Path(u8))"},
          {"$[$[Vec<T>]]", "Group(Group(Path(Vec<Path(T)>)))"},
          {"Vec<$[u8]>", "Path(Vec<Group(Path(u8))>)"},
          {"Arr<$[N + 1]>", "Path(Arr<const $[N + 1]>)"},  // a substituted expression
          {"&$[dyn A + B]", "Ref(Group(TraitObject))"},
          // What a type leaves to the construct around it.
          {"u8, u16", "Path(u8)", ", u16"},
          {"Vec<u8> = x", "Path(Vec<Path(u8)>)", "= x"},
          {"T: Clone", "Path(T)", ": Clone"},
          {"Foo {}", "Path(Foo)", "{}"},
      },
      false);
}

// Bounds behind a top-level `+` are left to the caller, so `dyn A + B` ends after A and `Tr +
// Send` is read as a plain path, not a trait object. Inside angle brackets or parentheses the
// restriction does not apply, so `Box<dyn A + B> + C` stops only before the last plus. It does
// carry through `&` and a function's return type.
TEST(Type, WithoutPlusStopsBeforeTopLevelPlus) {
  check_type_rows(
      {
          {"dyn A + B", "TraitObject", "+ B"},
          {"impl A + 'a", "ImplTrait", "+ 'a"},
          {"Tr + Send", "Path(Tr)", "+ Send"},
          {"&dyn A + B", "Ref(TraitObject)", "+ B"},
          {"(A) + B", "Paren(Path(A))", "+ B"},
          {"Box<dyn A + B> + C", "Path(Box<TraitObject>)", "+ C"},
          {"(dyn A + B)", "Paren(TraitObject)"},
          {"fn() -> u8 + Send", "BareFn", "+ Send"},
          {"u8 as", "Path(u8)", "as"},
      },
      true);
}

TEST(Type, ReferenceLifetimeAndQselfFields) {
  // A reference to a qualified path has both optional parts that the one-line description
  // shortens, so they are looked at field by field here.
  TokenStream tokens = fixture("&'x <Vec<T> as IntoIterator>::Item");
  Cursor c(tokens);
  auto ty = parse_type(c);
  ASSERT_TRUE(ty.ok());
  ASSERT_TRUE(ty->lifetime.has_value());
  EXPECT_EQ(ty->lifetime->name(), "x");
  EXPECT_TRUE(ty->lifetime->apostrophe.is_punct('\''));
  const Type& elem = *ty->elem;
  ASSERT_TRUE(elem.qself);
  // The self type is kept apart from the path and covers only what stands between `<` and `as`.
  EXPECT_EQ(words(elem.qself->tokens), words(std::string("Vec < T >")));
  // The path's tokens start at the opening `<`, so printing them gives back the whole qualified
  // form and not just the trait and member.
  EXPECT_EQ(text(elem.path.tokens), text(elem.tokens));
  // The segments are the trait and the associated type; `Vec` belongs to the self type and is not
  // counted.
  ASSERT_EQ(elem.path.segments.size(), 2u);
  EXPECT_EQ(elem.path.segments[1].ident.text, "Item");
}

// ---------------------------------------------------------------------------------------------
// Paths, generic arguments, literals and lifetimes.

TEST(PathExpr, ArgumentsOnlyAfterPathSeparator) {
  struct Row {
    const char* source;
    const char* describe;
    const char* rest;
  };
  // In expressions a `<` after a name is a comparison, so `a < b` ends at `a` and arguments need
  // `::` first. Calls, field accesses and macro bangs are left for the caller. The describe()
  // overload for paths leaves out the self type, which is why `<T as Tr>::X` shows as `Tr::X`.
  const Row rows[] = {
      {"a", "a", ""},
      {"::a::b", "::a::b", ""},
      {"Vec::<u8>::new", "Vec::<Path(u8)>::new", ""},
      {"<T as Tr>::X", "Tr::X", ""},
      {"<T>::f::<U>", "f::<Path(U)>", ""},
      {"Self", "Self", ""},
      {"self.x", "self", ". x"},
      {"super::x", "super::x", ""},
      {"crate::x(1)", "crate::x", "(1)"},
      {"a < b", "a", "< b"},
      {"a::b!()", "a::b", "! ()"},
      {"r#match::x", "match::x", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    TokenStream tokens = fixture(r.source);
    Cursor c(tokens);
    auto path = parse_path_expr(c);
    ASSERT_TRUE(path.ok()) << path.error().messages()[0].text;
    EXPECT_EQ(describe(*path), r.describe);
    EXPECT_EQ(words(c.rest()), words(std::string(r.rest)));
    EXPECT_EQ(path->tokens.size() + c.remaining(), tokens.size());
  }
  // A keyword, a number, a separator without a name, and an `as` without a trait are refused, each
  // at a different point of the path grammar.
  for (const char* bad : {"match", "1", "::", "<T as>::X"}) {
    TokenStream tokens = fixture(bad);
    Cursor c(tokens);
    EXPECT_FALSE(parse_path_expr(c).ok()) << bad;
  }
}

TEST(GenericArgs, TurbofishListsLiteralsAndLifetimes) {
  {
    // The cursor starts on `<` and the call takes the matching `>` too, so only `x` remains. One
    // list holds five different kinds of argument, and their order in the result is the order
    // written.
    TokenStream tokens = fixture("<'a, T, 3, Item = u8, Item: Clone> x");
    Cursor c(tokens);
    auto args = parse_generic_args(c);
    ASSERT_TRUE(args.ok());
    std::vector<GenericArgument::Kind> kinds;
    for (const GenericArgument& a : *args) kinds.push_back(a.kind);
    using K = GenericArgument::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Lifetime, K::Type, K::Const, K::AssocType, K::Constraint}));
    // An associated argument keeps its name in its tokens even though describe() prints only the
    // type.
    EXPECT_EQ(words((*args)[3].tokens), words(std::string("Item = u8")));
    EXPECT_EQ(words(c.rest()), words(std::string("x")));
  }
  {
    // The two closing brackets stand together and belong to different lists: the first ends
    // `Vec<T>` and the second ends the turbofish. Only the call's parentheses are left.
    TokenStream tokens = fixture("::<u8, Vec<T>>()");
    Cursor c(tokens);
    EXPECT_TRUE(parse_turbofish(c).ok());
    EXPECT_EQ(words(c.rest()), words(std::string("()")));
    // Without the leading `::` the same list is refused, which separates this entry point from
    // parse_generic_args.
    TokenStream bare = fixture("<u8>");
    Cursor b(bare);
    EXPECT_FALSE(parse_turbofish(b).ok());
  }
  struct Lit {
    const char* source;
    const char* literal;  // empty: not a literal
  };
  // A minus belongs to the literal only in front of a number, so `- 1.5` is taken as two tokens
  // while `-x` and `- "s"` are refused. The words `true` and `false` are identifiers to the lexer
  // but count as literals here.
  const Lit lits[] = {
      {"1u8 x", "1u8"}, {"\"s\"", "\"s\""}, {"true", "true"},      {"false", "false"},
      {"- 1.5", "- 1.5"}, {"-x", ""},       {"x", ""},             {"- \"s\"", ""},
  };
  for (const Lit& l : lits) {
    TokenStream tokens = fixture(l.source);
    Cursor c(tokens);
    auto lit = parse_literal(c);
    // An empty expected text has a zero as its first character, so this reads as: the parse
    // succeeds exactly when the row names a literal.
    EXPECT_EQ(lit.ok(), *l.literal != 0) << l.source;
    if (lit.ok()) {
      EXPECT_EQ(words(*lit), words(std::string(l.literal))) << l.source;
    }
  }
  // The name comes without its quote. The second call meets `x`, an ordinary identifier, and has
  // to fail.
  TokenStream lt = fixture("'static x");
  Cursor c(lt);
  auto l = parse_lifetime(c);
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->name(), "static");
  EXPECT_FALSE(parse_lifetime(c).ok());
}

// ---------------------------------------------------------------------------------------------
// Generics: the split into impl generics, type generics and where clause.

TEST(Generics, SplitPrintsBoundsWithoutDefaultsAndNamesOnly) {
  // One declaration is printed three ways: with bounds for the impl header, with names alone for
  // the type, and as the where clause.
  struct Row {
    const char* source;
    const char* impl_generics;
    const char* type_generics;
    const char* where_clause;
  };
  // For `T: Clone = u8, const N: usize = 3` the header gets `<T: Clone, const N: usize>`, since
  // Rust allows no defaults there, and the type gets `<T, N>`. Attributes and a trailing `+` stay
  // in the header. A trailing comma after the parameters is dropped, but one after the predicates
  // is kept. Empty angle brackets print nothing, and an empty bound still prints its colon.
  const Row rows[] = {
      {"struct S;", "", "", ""},
      {"struct S<>;", "", "", ""},
      {"struct S<T>(T);", "<T>", "<T>", ""},
      {"struct S<'a: 'b + 'c, 'b, 'c: 'b +>(&'a u8);", "<'a: 'b + 'c, 'b, 'c: 'b +>",
       "<'a, 'b, 'c>", ""},
      {"struct S<T: Clone = u8, const N: usize = 3>;", "<T: Clone, const N: usize>", "<T, N>", ""},
      {"struct S<T = u8, const N: u8 = { 1 + 2 }, const M: i8 = -1,>;",
       "<T, const N: u8, const M: i8>", "<T, N, M>", ""},
      {"struct S<T: Clone + ?Sized + for<'a> Fn(&'a u8) -> u8 + 'static>;",
       "<T: Clone + ?Sized + for<'a> Fn(&'a u8) -> u8 + 'static>", "<T>", ""},
      {"struct S<#[cfg(x)] 'a, #[may_dangle] T:>;", "<#[cfg(x)] 'a, #[may_dangle] T:>",
       "<'a, T>", ""},
      {"struct S<T: Iterator<Item = Vec<u8>>>;", "<T: Iterator<Item = Vec<u8>>>", "<T>", ""},
      {"struct S<T>(T) where T: X;", "<T>", "<T>", "where T: X"},
      {"struct S<T> where for<'a> &'a T: Tr<'a>, 'x: 'y + 'z, T: {}", "<T>", "<T>",
       "where for<'a> &'a T: Tr<'a>, 'x: 'y + 'z, T:"},
      {"struct S<T> where T: A + B, Vec<T>: C, { a: T }", "<T>", "<T>",
       "where T: A + B, Vec<T>: C,"},
      {"struct S<T> where {}", "<T>", "<T>", ""},  // a bare `where` prints nothing
      {"struct S<T> where;", "<T>", "<T>", ""},
      {"enum E<T: $[Clone]> where $[T]: Copy { V }", "<T: $[Clone]>", "<T>", "where $[T]: Copy"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(fixture(r.source));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    // The printers append to the stream they are given, so each needs an empty one of its own.
    TokenStream impl_generics, type_generics, where_clause;
    d->generics.impl_generics_to_tokens(impl_generics);
    d->generics.type_generics_to_tokens(type_generics);
    d->generics.where_clause_to_tokens(where_clause);
    EXPECT_EQ(words(impl_generics), words(std::string(r.impl_generics)));
    EXPECT_EQ(words(type_generics), words(std::string(r.type_generics)));
    EXPECT_EQ(words(where_clause), words(std::string(r.where_clause)));
  }
}

TEST(Generics, ParamFieldsAndSpans) {
  // The offsets checked below count from this text: `<` is character 8 and the quote of `'a` is
  // character 9.
  SourceMap map("t.rs", "struct S<'a, T: Tr = u8, const N: usize = 3>(T);");
  auto tokens = lex(map);
  ASSERT_TRUE(tokens.ok());
  auto d = parse_derive_input(*tokens);
  ASSERT_TRUE(d.ok());
  const Generics& g = d->generics;
  ASSERT_EQ(g.params.size(), 3u);
  EXPECT_TRUE(g.has_type_param());
  using K = GenericParam::Kind;
  EXPECT_EQ(g.params[0].kind, K::Lifetime);
  EXPECT_EQ(g.params[0].ident().text, "a");
  EXPECT_EQ(g.params[1].kind, K::Type);
  EXPECT_EQ(g.params[1].ident().text, "T");
  // The tokens of a parameter include its default.
  EXPECT_EQ(words(g.params[1].tokens), words(std::string("T : Tr = u8")));
  EXPECT_EQ(g.params[2].kind, K::Const);
  EXPECT_EQ(g.params[2].ident().text, "N");
  // The declaration is the part before the default, which is the form the impl header prints.
  EXPECT_EQ(words(g.params[2].declaration), words(std::string("const N : usize")));

  TokenStream impl_generics;
  g.impl_generics_to_tokens(impl_generics);
  // The user's angle brackets and parameter tokens keep their spans; the joining commas are new.
  EXPECT_EQ(impl_generics.front().span, g.lt->span);
  EXPECT_EQ(map.range(impl_generics.front().span).lo, 8u);
  EXPECT_EQ(impl_generics.back().span, g.gt->span);
  // Index 0 is the bracket, 1 the quote, 2 the name and 3 the comma made during printing.
  EXPECT_EQ(map.range(impl_generics[1].span).lo, 9u);  // the quote of 'a
  EXPECT_EQ(impl_generics[3].span, call_site);         // the comma after 'a

  // A lifetime alone does not count as a type parameter.
  auto plain = parse_derive_input(lex_ok("struct S<'a>(&'a u8);"));
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->generics.has_type_param());

  // `<` is joined to the attribute's `#` in the input; the type generics leave the attribute
  // out, and their `<` must not join the lifetime's quote that now follows it.
  auto attributed = parse_derive_input(lex_ok("struct S<#[b]'a>(&'a u8);"));
  ASSERT_TRUE(attributed.ok());
  // Asserts the precondition of the case. If the lexer had already marked `<` as standing alone,
  // the check below would pass without testing anything.
  ASSERT_EQ(attributed->generics.lt->spacing, Spacing::Joint);
  TokenStream type_generics;
  attributed->generics.type_generics_to_tokens(type_generics);
  EXPECT_EQ(type_generics.front().spacing, Spacing::Alone);
}

TEST(WhereClause, PushPredicateCommaRule) {
  // Each row starts from a declaration and pushes the same predicate a given number of times onto
  // a copy of its clause.
  struct Row {
    const char* source;
    int pushes;
    const char* printed;
  };
  // A comma is added only when something stands before the new predicate and no comma follows it
  // yet. Pushing onto `T: X,` therefore gives `T: X, T: Debug` with a single comma, and the second
  // push adds its own. A bare `where` counts as empty and gets no comma.
  const Row rows[] = {
      {"struct S<T>(T);", 1, "where T: Debug"},
      {"struct S<T>(T);", 2, "where T: Debug, T: Debug"},
      {"struct S<T>(T) where;", 1, "where T: Debug"},
      {"struct S<T>(T) where T: X;", 1, "where T: X, T: Debug"},
      {"struct S<T>(T) where T: X,;", 1, "where T: X, T: Debug"},
      {"struct S<T>(T) where T: X,;", 2, "where T: X, T: Debug, T: Debug"},
  };
  TokenStream predicate = lex_ok("T: Debug");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(lex_ok(r.source));
    ASSERT_TRUE(d.ok());
    WhereClause w = d->generics.where_clause;
    for (int i = 0; i < r.pushes; ++i) w.push_predicate(predicate);
    TokenStream out;
    w.to_tokens(out);
    EXPECT_EQ(words(out), words(std::string(r.printed)));
    // The clause now ends in a predicate, so the flag has to be cleared; if it stayed set, the
    // next push would omit the comma it needs.
    EXPECT_FALSE(w.trailing_comma);
  }
  // The declaration's own clause is a copy: extending it leaves the parsed one alone.
  auto d = parse_derive_input(lex_ok("struct S<T>(T) where T: X;"));
  ASSERT_TRUE(d.ok());
  WhereClause w = d->generics.where_clause;
  w.push_predicate(predicate);
  EXPECT_EQ(d->generics.where_clause.predicate_count, 1u);
  EXPECT_EQ(w.predicate_count, 2u);
}

// ---------------------------------------------------------------------------------------------
// Item declarations.

TEST(DeriveInput, StructBodiesFieldsAndTokens) {
  // One declaration combines three attributes, a restricted visibility, a type parameter and three
  // fields with different visibilities, so that the boundaries between these parts are checked
  // against each other.
  const char* source =
      "#[derive(Error)] #[error(\"x {a}\")] #[doc = \"d\"] pub(crate) struct S<T> {"
      "  #[source] pub a: T,"
      "  b: Vec<u8>,"
      "  pub(in crate::m) r#type: &'static str,"
      "}";
  auto d = parse_derive_input(lex_ok(source));
  ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
  EXPECT_EQ(d->kind, DeriveInput::Kind::Struct);
  EXPECT_EQ(d->ident.text, "S");
  EXPECT_EQ(words(d->vis.tokens), words(std::string("pub (crate)")));
  // The node's tokens are the whole item, attributes and closing brace included. The source goes
  // through the same printing before the comparison, so line breaks and indentation do not count.
  EXPECT_EQ(text(d->tokens), normalised(source));
  ASSERT_EQ(d->attrs.size(), 3u);
  EXPECT_EQ(d->attrs[0].meta, Attribute::Meta::List);
  EXPECT_EQ(words(d->attrs[0].path.tokens), words(std::string("derive")));
  // The list is a group, and its stream holds what is inside the parentheses without the
  // parentheses themselves.
  EXPECT_EQ(words(d->attrs[1].list->group->stream), words(std::string("\"x {a}\"")));
  EXPECT_EQ(d->attrs[2].meta, Attribute::Meta::NameValue);
  EXPECT_EQ(words(d->attrs[2].value), words(std::string("\"d\"")));

  ASSERT_EQ(d->fields.kind, Fields::Kind::Named);
  ASSERT_EQ(d->fields.fields.size(), 3u);
  const Field& a = d->fields.fields[0];
  EXPECT_EQ(a.ident->text, "a");
  EXPECT_EQ(words(a.vis.tokens), words(std::string("pub")));
  EXPECT_EQ(a.attrs.size(), 1u);
  // A field's tokens take in its attributes and visibility but stop before the separating comma.
  EXPECT_EQ(words(a.tokens), words(std::string("#[source] pub a : T")));
  EXPECT_EQ(describe(d->fields.fields[1].ty), "Path(Vec<Path(u8)>)");
  const Field& r = d->fields.fields[2];
  // The raw prefix lives in this flag and not in the text; code that prints the name has to
  // consult it, or `type` would come out as a keyword.
  EXPECT_TRUE(r.ident->raw);
  EXPECT_EQ(words(r.vis.tokens), words(std::string("pub (in crate :: m)")));
  EXPECT_EQ(describe(r.ty), "Ref('static Path(str))");
}

TEST(DeriveInput, TupleUnitUnionAndEnum) {
  {
    auto d = parse_derive_input(lex_ok("struct S(pub(crate) u8, pub (A, B), pub(self) C, D,);"));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    const auto& f = d->fields.fields;
    // The trailing comma adds no fifth field.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(d->fields.kind, Fields::Kind::Unnamed);
    EXPECT_EQ(words(f[0].vis.tokens), words(std::string("pub (crate)")));
    // `pub (A, B)` is a public field of tuple type, not a restricted visibility.
    EXPECT_EQ(words(f[1].vis.tokens), words(std::string("pub")));
    EXPECT_EQ(describe(f[1].ty), "Tuple(Path(A), Path(B))");
    EXPECT_EQ(words(f[2].vis.tokens), words(std::string("pub (self)")));
    EXPECT_TRUE(f[3].vis.tokens.empty());
    // A tuple field has no identifier at all, as opposed to an empty one.
    EXPECT_FALSE(f[3].ident.has_value());
  }
  {
    auto d = parse_derive_input(lex_ok("struct S;"));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->fields.kind, Fields::Kind::Unit);
    EXPECT_TRUE(d->fields.fields.empty());
  }
  {
    // A union keeps its members in the same field list as a struct; the kind is what tells them
    // apart.
    auto d = parse_derive_input(lex_ok("pub union U<T: Copy> where T: Clone { a: T, b: u8 }"));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    EXPECT_EQ(d->kind, DeriveInput::Kind::Union);
    EXPECT_EQ(d->ident.text, "U");
    EXPECT_EQ(d->fields.fields.size(), 2u);
    EXPECT_EQ(d->generics.where_clause.predicate_count, 1u);
  }
  {
    // The variants cover each shape of body and several forms of discriminant, including one
    // behind a tuple body.
    auto d = parse_derive_input(
        lex_ok("enum E { #[error(\"a\")] A = 1 << 2, B(#[from] io::Error) = f(x, y), "
               "C { x: u8, y: u16 }, D = -1, F = size_of::<Pair<u8, u16>>() + 1, pub G }"));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    EXPECT_EQ(d->kind, DeriveInput::Kind::Enum);
    const auto& v = d->variants;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].attrs.size(), 1u);
    EXPECT_EQ(v[0].fields.kind, Fields::Kind::Unit);
    EXPECT_EQ(words(v[0].discriminant), words(std::string("1 << 2")));
    // A variant's tokens run from its first attribute to the end of its discriminant, without the
    // comma.
    EXPECT_EQ(words(v[0].tokens), words(std::string("#[error(\"a\")] A = 1 << 2")));
    EXPECT_EQ(v[1].fields.kind, Fields::Kind::Unnamed);
    EXPECT_EQ(v[1].fields.fields[0].attrs.size(), 1u);
    // The comma inside the call is hidden in the parenthesised group, so it does not end the
    // discriminant.
    EXPECT_EQ(words(v[1].discriminant), words(std::string("f(x, y)")));
    EXPECT_EQ(v[2].fields.kind, Fields::Kind::Named);
    EXPECT_EQ(v[2].fields.fields[1].ident->text, "y");
    // An empty stream stands for a discriminant that was not written.
    EXPECT_TRUE(v[2].discriminant.empty());
    EXPECT_EQ(words(v[3].discriminant), words(std::string("- 1")));
    // A turbofish's commas do not end the discriminant.
    EXPECT_EQ(words(v[4].discriminant), words(std::string("size_of::<Pair<u8, u16>>() + 1")));
    // A visibility in front of a variant is accepted by the parser and does not become part of the
    // name.
    EXPECT_EQ(v[5].ident.text, "G");
  }
  {
    auto d = parse_derive_input(lex_ok("enum Never {}"));
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d->variants.empty());
  }
}

TEST(DeriveInput, AttributeForms) {
  struct Row {
    const char* source;
    Attribute::Meta meta;
    const char* path;
    const char* rest;  // the list group or the value
  };
  using M = Attribute::Meta;
  // What follows the path decides the form: nothing, a group in any of the three delimiters, or an
  // equals sign. The wrapped row is read as if the group were absent, and `type` shows that a
  // keyword may be an attribute's name.
  const Row rows[] = {
      {"#[source]", M::Path, "source", ""},
      {"#[a::b]", M::Path, "a :: b", ""},
      {"#[::a]", M::Path, ":: a", ""},
      {"#[error(\"x\", y)]", M::List, "error", "(\"x\" , y)"},
      {"#[cfg_attr[a, b]]", M::List, "cfg_attr", "[a , b]"},
      {"#[m{a}]", M::List, "m", "{a}"},
      {"#[doc = \"text\"]", M::NameValue, "doc", "\"text\""},
      {"#[doc = include_str!(\"x\")]", M::NameValue, "doc", "include_str ! (\"x\")"},
      {"#[$[error(transparent)]]", M::List, "error", "(transparent)"},  // `#[$m]`, `$m:meta`
      {"#[type]", M::Path, "type", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(fixture(std::string(r.source) + " struct S;"));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    ASSERT_EQ(d->attrs.size(), 1u);
    const Attribute& a = d->attrs[0];
    EXPECT_EQ(a.meta, r.meta);
    EXPECT_EQ(words(a.path.tokens), words(std::string(r.path)));
    // The optional parts follow the form exactly, so code that has tested `meta` may dereference
    // `list` or `eq`.
    EXPECT_EQ(a.list.has_value(), r.meta == M::List);
    EXPECT_EQ(a.eq.has_value(), r.meta == M::NameValue);
    // The list is printed as a group with its delimiters. For a bare path the value is empty,
    // which matches the empty column.
    std::string rest = r.meta == M::List ? words(TokenStream{*a.list}) : words(a.value);
    EXPECT_EQ(rest, words(std::string(r.rest)));
    // The attribute's own tokens include the `#` and the brackets, and keep an invisible group
    // that the path and list were read through.
    EXPECT_EQ(words(a.tokens), words(std::string(r.source)));
  }
  auto d = parse_derive_input(lex_ok("#[error] #[other::error] struct S;"));
  ASSERT_TRUE(d.ok());
  // This returns an identifier only for a path of one segment, so `other::error` gives null and
  // cannot be mistaken for `error`. Callers have to test the pointer.
  ASSERT_NE(d->attrs[0].path_ident(), nullptr);
  EXPECT_EQ(d->attrs[0].path_ident()->text, "error");
  EXPECT_EQ(d->attrs[1].path_ident(), nullptr);
}

TEST(DeriveInput, VisibilityForms) {
  struct Row {
    const char* source;
    const char* vis;
  };
  // A substituted visibility keeps its group in the tokens, so it prints with `$[` here. An empty
  // group is dropped instead, which lets code test for an inherited visibility by asking whether
  // the tokens are empty.
  const Row rows[] = {
      {"struct S;", ""},
      {"pub struct S;", "pub"},
      {"pub(crate) struct S;", "pub(crate)"},
      {"pub(self) struct S;", "pub(self)"},
      {"pub(super) struct S;", "pub(super)"},
      {"pub(in super::super) struct S;", "pub(in super::super)"},
      {"$[pub(crate)] struct S;", "$[pub(crate)]"},  // `$vis:vis`
      {"$[] struct S;", ""},                         // an inherited `$vis:vis`
      {"pub union U { a: u8 }", "pub"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(fixture(r.source));
    ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
    EXPECT_EQ(words(d->vis.tokens), words(std::string(r.vis)));
  }
  // `union` is a name unless another name follows it.
  auto d = parse_derive_input(lex_ok("struct union;"));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->ident.text, "union");
}

TEST(DeriveInput, SubstitutedFieldTypes) {
  // Each invisible group stays in the tree as a type of its own kind, both around a whole field
  // and around an argument inside one.
  auto d = parse_derive_input(fixture("struct S<T>($[T], $[Vec<$[u8]>]) where $[T]: Clone;"));
  ASSERT_TRUE(d.ok()) << d.error().messages()[0].text;
  ASSERT_EQ(d->fields.fields.size(), 2u);
  EXPECT_EQ(describe(d->fields.fields[0].ty), "Group(Path(T))");
  EXPECT_EQ(describe(d->fields.fields[1].ty), "Group(Path(Vec<Group(Path(u8))>))");
  // A group at the start of a field could be a visibility or a type. Here it holds a type, so the
  // visibility has to come out empty and the group must not be taken for it.
  EXPECT_TRUE(d->fields.fields[0].vis.tokens.empty());
}

// What the parser read of a declaration, in one line: the visibility, the attributes (the
// identifier of a one-word path, else `?`), the parameters (`'a`, `T`, `const N`), the number of
// where predicates, then each field (name and type) or variant (name and discriminant).
std::string summary(const DeriveInput& d) {
  // The parts are gathered first and joined at the end, so absent ones leave no empty columns. The
  // fields of a variant are not shown; a row that needs them has to use a struct.
  std::vector<std::string> parts;
  // Printed with text(), which shows no delimiters for an invisible group, so `$[pub(crate)]` and
  // `pub(crate)` read alike.
  if (!d.vis.tokens.empty()) parts.push_back("vis " + text(d.vis.tokens));
  for (const Attribute& a : d.attrs) {
    parts.push_back("#" + (a.path_ident() ? std::string(a.path_ident()->text) : "?"));
  }
  for (const GenericParam& p : d.generics.params) {
    // A lifetime's identifier has no quote, so the prefix restores it and keeps `'a` apart from a
    // type parameter `a`.
    const char* prefix = p.kind == GenericParam::Kind::Lifetime ? "'"
                         : p.kind == GenericParam::Kind::Const  ? "const "
                                                                 : "";
    parts.push_back(prefix + std::string(p.ident().text));
  }
  // Left out when zero, so a bare `where` looks the same as none.
  if (d.generics.where_clause.predicate_count != 0) {
    parts.push_back("where " + std::to_string(d.generics.where_clause.predicate_count));
  }
  for (const Field& f : d.fields.fields) {
    std::string field = f.vis.tokens.empty() ? "" : text(f.vis.tokens) + " ";
    if (f.ident) field += std::string(f.ident->text) + ": ";
    parts.push_back(field + describe(f.ty));
  }
  // Discriminants go through words(), so unlike visibilities they show a substituted group as
  // `$[...]`.
  for (const Variant& v : d.variants) {
    parts.push_back(std::string(v.ident.text) +
                    (v.discriminant.empty() ? "" : " = " + words(v.discriminant)));
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " | ") + part;
  return out;
}

// Every kind of `macro_rules!` fragment in the places a declaration can hold it, as the compiler
// hands it over (`$[...]`: an invisible group; `$i:ident` arrives as a plain identifier). Each
// row parses as its written form would.
TEST(DeriveInput, MacroFragments) {
  struct Row {
    const char* source;
    const char* read;
  };
  // The groups are looked through wherever a name, lifetime, path, visibility or attribute is
  // read, but a substituted type or expression keeps its group in the result. For example `$['a]
  // str` behind `&` reads as `Ref('a Path(str))`, while `<$[u8] as Tr>::X` shows `Group(Path(u8))`
  // as its self type. Nested groups, as from a second macro, give the same reading as one.
  const Row rows[] = {
      // $l:lifetime
      {"struct E<$['a]> { x: &$['a] str }", "'a | x: Ref('a Path(str))"},
      {"struct E<$['a], 'b: $['a] + 'static> { x: &'b str }", "'a | 'b | x: Ref('b Path(str))"},
      {"struct E<$['a]: 'static> where $['a]: 'static { x: &$['a] mut u8 }",
       "'a | where 1 | x: Ref('a mut Path(u8))"},
      {"struct E<$['a], T: $['a]> where T: $['a] { x: Cow<$['a], T> }",
       "'a | T | where 1 | x: Path(Cow<'a, Path(T)>)"},
      {"struct E where for<$['a]> &$['a] u8: Clone { f: for<$['a]> fn(&$['a] u8) }",
       "where 1 | f: BareFn"},
      {"struct E<$['a]> { x: Box<dyn Debug + $['a]> }", "'a | x: Path(Box<TraitObject>)"},
      {"struct E<$[$['a]]> { x: &$[$['a]] str }", "'a | x: Ref('a Path(str))"},
      // $t:ty
      {"struct E<T = $[u8], const N: $[usize]> where $[u8]: Clone { x: <$[u8] as Tr>::X }",
       "T | const N | where 1 | x: Path(<Group(Path(u8))> Tr::X)"},
      {"struct E(fn($[u8]) -> $[u8], Box<dyn Fn($[u8]) -> $[u8]>,"
       " Box<dyn Iterator<Item = $[u8]>>);",
       "BareFn | Path(Box<TraitObject>) | Path(Box<TraitObject>)"},
      // $e:expr and $lit:literal
      {"enum E { A = $[1 + 2], B = $[3] }", "A = $[1 + 2] | B = $[3]"},
      {"struct E { x: [u8; $[1 + 2]], y: S<{ $[1 + 2] }>, z: S<$[3]>, w: S<-$[3]> }",
       "x: Array(Path(u8)) | y: Path(S<const {$[1 + 2]}>) | z: Path(S<const $[3]>) | "
       "w: Path(S<const - $[3]>)"},
      {"struct E<const N: u8 = $[3]> { f: extern $[\"C\"] fn() }", "const N | f: BareFn"},
      // $p:path
      {"struct E<T: $[m::Tr]> where T: $[m::Tr] { x: Box<dyn $[m::Tr] + Send> }",
       "T | where 1 | x: Path(Box<TraitObject>)"},
      {"struct E { x: <u8 as $[crate::Tr]>::X, pub(in $[crate::n]) y: u8 }",
       "x: Path(<Path(u8)> crate::Tr::X) | pub (in crate :: n) y: Path(u8)"},
      {"#[$[error](\"x\")] #[$[doc] = \"x\"] #[$[a::b]] struct E;", "#error | #doc | #?"},
      // $v:vis
      {"$[pub(crate)] struct E { $[pub(crate)] x: u8, $[] y: u8 }",
       "vis pub (crate) | pub (crate) x: Path(u8) | y: Path(u8)"},
      // $m:meta
      {"#[$[error(\"x\")]] #[$[$[source]]] struct E { #[$[from]] x: u8 }",
       "#error | #source | x: Path(u8)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(fixture(r.source));
    if (!d.ok()) {
      // Reports the row and goes on to the next, where a fatal assertion would end the test and
      // hide the results of the later rows.
      ADD_FAILURE() << d.error().messages()[0].text;
      continue;
    }
    EXPECT_EQ(summary(*d), r.read);
  }
}

// `async`, `await`, `dyn` and `try` are names in a 2015 crate; `dyn` before a bound is still a
// trait object, as every edition reads it.
TEST(DeriveInput, NamesOfThe2015Edition) {
  struct Row {
    const char* source;
    const char* read;
  };
  // What comes after `dyn` decides. Before a comma, `<`, `>` or `::` inside a path it is a name,
  // so `Box<dyn>` holds the path `dyn`. Before a path, a leading `::`, a lifetime, `?`, `for` or a
  // parenthesis it opens a trait object. In `dyn + Send` it is the name of the first bound, and
  // the plus makes the whole a trait object.
  const Row rows[] = {
      {"struct S { async: u8, await: u8, dyn: u8, try: u8 }",
       "async: Path(u8) | await: Path(u8) | dyn: Path(u8) | try: Path(u8)"},
      {"struct async<dyn, 'try>(fn(async: u8), &'try u8);",
       "dyn | 'try | BareFn | Ref('try Path(u8))"},
      {"enum try { await(async::Error), dyn { x: dyn } }", "await | dyn"},
      {"struct S(dyn, dyn<u8>, Box<dyn>, x::dyn::Y, async::X<dyn + Send>);",
       "Path(dyn) | Path(dyn<Path(u8)>) | Path(Box<Path(dyn)>) | Path(x::dyn::Y) | "
       "Path(async::X<TraitObject>)"},
      {"struct S(Box<dyn Tr>, Box<dyn ::a::Tr>, Box<dyn 'static + Tr>, Box<dyn ?Sized>,"
       " Box<dyn for<'a> Fn(&'a u8)>, Box<dyn (Tr)>, Box<dyn async::Tr>);",
       "Path(Box<TraitObject>) | Path(Box<TraitObject>) | Path(Box<TraitObject>) | "
       "Path(Box<TraitObject>) | Path(Box<TraitObject>) | Path(Box<TraitObject>) | "
       "Path(Box<TraitObject>)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    auto d = parse_derive_input(lex_ok(r.source));
    if (!d.ok()) {
      ADD_FAILURE() << d.error().messages()[0].text;
      continue;
    }
    EXPECT_EQ(summary(*d), r.read);
  }
  // The keywords of every edition stay keywords.
  for (const char* source : {"struct S { fn: u8 }", "struct S<impl>;", "struct S(x::fn::Y);"}) {
    // The three sources put a keyword in the place of a field name, a parameter and a middle path
    // segment, so each of these readers has to refuse it.
    EXPECT_FALSE(parse_derive_input(lex_ok(source)).ok()) << source;
  }
}

// ---------------------------------------------------------------------------------------------
// Errors: the message and the source text its span covers ("" for the call site).

TEST(Errors, MessageAtTheTokenWhereParsingStopped) {
  struct Row {
    const char* source;
    const char* message;
    const char* covered;
  };
  // A missing token inside a group is reported at the closing delimiter, as with `}` for `struct S
  // { a: }`. At the top level there is no delimiter to point at, so `struct` alone gives the call
  // site. The expected names depend on what could still follow: after a tuple body it is `where`
  // or `;`, while after the bare name all the ways to go on are listed.
  const Row rows[] = {
      {"fn f() {}", "expected one of: `struct`, `enum`, `union`", "fn"},
      {"pub union", "expected one of: `struct`, `enum`, `union`", "union"},
      {"struct", "unexpected end of input, expected identifier", ""},
      {"struct fn;", "expected identifier", "fn"},
      {"struct S", "unexpected end of input, expected one of: `(`, `where`, `{`, `;`", ""},
      {"struct S(u8) x", "expected `where` or `;`", "x"},
      {"struct S where T: X [u8];", "expected `{` or `;`", "[u8]"},
      {"struct S<T;", "expected `,` or `>`", ";"},
      {"struct S<1>;", "expected one of: lifetime, `const`, identifier, `>`", "1"},
      {"struct S<const N>;", "expected `:`", ">"},
      {"struct S { a u8 }", "expected `:`", "u8"},
      {"struct S { a: }", "unexpected end of input, expected type", "}"},
      {"struct S { a: u8 b: u8 }", "expected `,`", "b"},
      {"struct S { a: Vec<u8 u8> }", "expected `,` or `>`", "u8"},
      {"struct S { a: *u8 }", "expected `mut` or `const`", "u8"},
      {"struct S { a: [u8; ] }", "unexpected end of input, expected expression", "]"},
      {"struct S { a: [u8 4] }", "expected `;`", "4"},
      {"struct S { a: &dyn A + B }", "expected `,`", "+"},
      {"struct S { a: <T as Tr> }", "unexpected end of input, expected `::`", "}"},
      {"struct S(u8 = 3);", "expected `,`", "="},
      {"enum E { A = }", "unexpected end of input, expected expression", "}"},
      {"enum E { A B }", "expected `,`", "B"},
      {"enum E;", "expected `where` or `{`", ";"},
      {"#[foo bar] struct S;", "expected one of: `(`, `[`, `{`, `=`", "bar"},
      {"#[a(b) c] struct S;", "unexpected token", "c"},
      {"#[] struct S;", "unexpected end of input, expected identifier", "]"},
      {"#[doc =] struct S;", "unexpected end of input, expected expression", "]"},
      {"struct S {} extra", "unexpected token", "extra"},
      {"struct S<T: 'a + 3>;", "expected `,` or `>`", "3"},
      {"struct S<T> where T X {}", "expected `:`", "X"},
      {"struct S(pub(in) u8);", "unexpected end of input, expected identifier", ")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    // A map is built for each row because the spans have to be turned back into source text.
    SourceMap map("t.rs", r.source);
    auto tokens = lex(map);
    ASSERT_TRUE(tokens.ok());
    auto d = parse_derive_input(*tokens);
    ASSERT_FALSE(d.ok());
    // Parsing stops at the first error and reports it alone.
    ASSERT_EQ(d.error().messages().size(), 1u);
    const Message& m = d.error().messages()[0];
    EXPECT_EQ(m.text, r.message);
    std::string covered;
    // The call site is left as an empty string instead of being looked up in the map.
    if (m.start != call_site) {
      auto lo = map.range(m.start).lo;
      // The message has a start and an end span, and the text runs from the beginning of the first
      // to the end of the second. For the group `[u8]` this gives all four characters, brackets
      // included.
      auto hi = map.range(m.end).hi;
      covered = std::string(map.text().substr(lo, hi - lo));
    }
    EXPECT_EQ(covered, r.covered);
  }
}

// ---------------------------------------------------------------------------------------------
// Nesting bound and linear work.

// `depth` copies of `open`, then `inner`, then `depth` copies of `close`.
std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
  // nested("Vec<", "u8", ">", 2) gives `Vec<Vec<u8>>`. Forms that only have a prefix, such as `&`,
  // pass an empty `close`.
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// `depth` levels of `prefix` DELIMITED(inner `suffix`) around `inner`, built directly: the
// lexer refuses to nest groups this deep.
TokenStream nested_groups(Delimiter d, const std::string& prefix, const std::string& suffix,
                          TokenStream inner, int depth) {
  // Works from the inside out. With suffix `,` and inner `u8` the first round gives `(u8,)` and
  // the second `((u8,),)`; with prefix `dyn Fn` two rounds give `dyn Fn(dyn Fn(u8))`.
  for (int i = 0; i < depth; ++i) {
    TokenStream level = lex_ok(prefix);
    // The suffix goes inside the group and the prefix outside, so it has to be appended before the
    // stream is wrapped.
    append(inner, lex_ok(suffix));
    level.push_back(make_group(d, std::move(inner), call_site));
    // Gives the moved-from stream a value again before the next round appends to it.
    inner = std::move(level);
  }
  return inner;
}

TokenStream nested_invisible(TokenStream inner, int depth) {
  // With both texts empty, each level is a single tree without delimiters.
  return nested_groups(Delimiter::None, "", "", std::move(inner), depth);
}

TEST(Depth, DeepInputIsAnErrorNotAStackOverflow) {
  using D = Delimiter;
  struct Row {
    const char* what;
    TokenStream tokens;
    bool ok;
  };
  // The name is that of the Rust type it holds. It is passed by value below, so each row builds on
  // its own copy.
  const TokenStream u8 = lex_ok("u8");
  // Pairs of a modest and a large depth show that the bound lies between them without fixing its
  // value here: 200 references parse and 2000 do not. Each kind of nesting has its own path
  // through the parser, so one that does not count its depth would recurse without limit and could
  // exhaust the stack.
  const Row rows[] = {
      {"references", lex_ok(nested("&", "u8", "", 200)), true},
      {"references", lex_ok(nested("&", "u8", "", 2000)), false},
      {"tuples", nested_groups(D::Parenthesis, "", ",", u8, 200), true},
      {"tuples", nested_groups(D::Parenthesis, "", ",", u8, 2000), false},
      {"slices", nested_groups(D::Bracket, "", "", u8, 2000), false},
      {"substituted types", nested_invisible(u8, 2000), false},
      {"generic arguments", lex_ok(nested("Vec<", "u8", ">", 100)), true},
      {"generic arguments", lex_ok(nested("Vec<", "u8", ">", 2000)), false},
      {"return types", lex_ok(nested("fn() -> ", "u8", "", 2000)), false},
      {"closure-trait inputs", nested_groups(D::Parenthesis, "dyn Fn", "", u8, 2000), false},
      {"qualified paths", lex_ok(nested("<", "T", " as Tr>::X", 2000)), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Cursor c(r.tokens);
    auto ty = parse_type(c);
    EXPECT_EQ(ty.ok(), r.ok);
    if (!ty.ok()) {
      // The text is the same for each form, so callers can recognise this error however the
      // nesting was written.
      EXPECT_EQ(ty.error().messages()[0].text, "nesting too deep");
    }
  }
  // Bounds in generics recurse through the same parser.
  auto d = parse_derive_input(lex_ok("struct S<T: " + nested("Tr<", "u8", ">", 2000) + ">;"));
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().messages()[0].text, "nesting too deep");
}

// A body nested past the bound is valid Rust all the same: the declaration parses with the error
// kept beside it and the body left out, so a derive can still implement its traits for the
// type. Nesting past the bound anywhere before the body fails the parse.
TEST(Depth, BodyNestedPastTheBoundKeepsTheHead) {
  // Angle brackets are not groups to the lexer, so this depth can be written as text and is first
  // refused by the parser.
  const std::string deep = nested("Box<", "u8", ">", 2000);
  struct Row {
    std::string source;
    bool parses;
    const char* head;  // what `summary` reads of the declaration when it parses
  };
  // A body that is too deep is left out as a whole: in the first row field `a` disappears along
  // with `b`, and in the enum row A and C along with B. The where clause of a tuple struct comes
  // after its body and is still read, giving `T | where 1`. In the last three rows the nesting
  // lies in a bound, a predicate or a default, outside the body, and the parse fails.
  const Row rows[] = {
      {"struct S<T> { a: T, b: " + deep + " }", true, "T"},
      {"struct S<T>(" + deep + ") where T: Clone;", true, "T | where 1"},
      {"enum E<'a> { A, B(" + deep + "), C }", true, "'a"},
      {"enum E { A = size_of::<" + deep + ">() }", true, ""},
      {"union U { a: " + deep + " }", true, ""},
      {"struct S<T: " + deep + ">(T);", false, ""},
      {"struct S<T>(T) where T: " + deep + ";", false, ""},
      {"struct S<T = " + deep + ">(T);", false, ""},
  };
  for (const Row& r : rows) {
    // The full source is over ten thousand characters long, so the trace shows only its start.
    SCOPED_TRACE(r.source.substr(0, 30));
    auto d = parse_derive_input(lex_ok(r.source));
    ASSERT_EQ(d.ok(), r.parses);
    if (d.ok()) {
      // The error has to be present before it is dereferenced below. Code that uses a parsed
      // declaration must look at it too, since an empty field list alone does not tell a skipped
      // body from an empty one.
      ASSERT_TRUE(d->body_too_deep.has_value());
    }
    // Both outcomes carry the same error in different places, so the checks on it are written
    // once.
    const Error& e = d.ok() ? *d->body_too_deep : d.error();
    ASSERT_EQ(e.messages().size(), 1u);
    EXPECT_EQ(e.messages()[0].text, "nesting too deep");
    if (d.ok()) {
      EXPECT_EQ(summary(*d), r.head);
      EXPECT_TRUE(d->fields.fields.empty());
    }
  }
  // Within the bound nothing is set aside.
  auto d = parse_derive_input(lex_ok("struct S(" + nested("Box<", "u8", ">", 100) + ");"));
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->body_too_deep.has_value());
  EXPECT_EQ(d->fields.fields.size(), 1u);
}

// Telling `Item = T` from a type argument, or a substituted type from a substituted expression,
// must not parse again what is nested inside: either would take about 2^n steps here.
TEST(Depth, NestedArgumentsParseInOnePass) {
  // With 120 levels, reading each argument twice would take about 2^120 steps. No time is
  // measured; a parser that repeats its work simply would not finish.
  TokenStream plain = lex_ok(nested("A<", "u8", ">", 120));
  Cursor p(plain);
  ASSERT_TRUE(parse_type(p).ok());
  EXPECT_TRUE(p.eof());

  // An expression that is no type, so the innermost group has to be recognised as a constant
  // argument, while each group further out holds a type.
  TokenStream inner = lex_ok("1 + 2");
  // One round gives `A<$[1 + 2]>` and two give `A<$[A<$[1 + 2]>]>`. Trying each group first as a
  // type and then again as an expression would double the work at each of the 60 levels.
  for (int i = 0; i < 60; ++i) {
    TokenStream arg = nested_invisible(std::move(inner), 1);
    inner = lex_ok("A");
    // The brackets are made by hand because the argument between them is a ready token tree and
    // cannot be written as text for the lexer.
    inner.push_back(TokenTree::punct('<', Spacing::Alone, call_site));
    append(inner, arg);
    inner.push_back(TokenTree::punct('>', Spacing::Alone, call_site));
  }
  Cursor c(inner);
  ASSERT_TRUE(parse_type(c).ok());
  // Success alone could mean that only a first part was read, so the cursor also has to be at the
  // end.
  EXPECT_TRUE(c.eof());
}

}  // namespace
