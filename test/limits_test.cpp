// Limits of the whole derive: input the derive reads, nested past the bound, ends in one
// diagnostic at the place where it goes too deep and, where the declaration's head was read,
// the fallback implementations; groups it never reads may nest to any depth; nesting up to the
// bound goes through every stage; long inputs cost work in proportion.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/literal.hpp"
#include "platform/parse.hpp"
#include "platform/wire.hpp"
#include "platform/wire_records.hpp"
#include "src/lib.hpp"
#include "test/support.hpp"

namespace {

using snag::TokenStream;

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   std::size_t depth) {
  return repeat(open, depth) + inner + repeat(close, depth);
}

// Replaces the `@` in `pattern` by `piece`.
std::string fill(const std::string& pattern, const std::string& piece) {
  std::size_t at = pattern.find('@');
  return pattern.substr(0, at) + piece + pattern.substr(at + 1);
}

// The byte offset of the opening delimiter that first reaches nesting level `level` (the top
// level's groups are level 1). The fixtures hold no delimiters inside literals.
std::size_t opener_at_level(const std::string& text, std::size_t level) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      if (++depth == level) return i;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string::npos;
}

struct Diagnostic {
  std::string message;
  snag::Span start = snag::call_site;
  snag::Span end = snag::call_site;
};

// The leading `compile_error! { "..." }` invocations of `out`, and whether nothing else follows
// them.
std::vector<Diagnostic> diagnostics(const TokenStream& out, bool* only = nullptr) {
  std::vector<Diagnostic> found;
  std::size_t i = 0;
  while (i + 3 <= out.size() && out[i].is_ident("compile_error") &&
         out[i + 2].is_group(snag::Delimiter::Brace) && out[i + 2].group->stream.size() == 1) {
    const snag::TokenTree& lit = out[i + 2].group->stream[0];
    found.push_back({snag::string_value(lit.text).value_or("?"), out[i].span, lit.span});
    i += 3;
  }
  if (only) *only = i == out.size();
  return found;
}

// One derive over source text, with the source map that resolves its spans.
struct Derived {
  snag::SourceMap map;
  bool lexed = false;
  snag::Error lex_error;
  TokenStream output;

  explicit Derived(const std::string& text) : map("limits.rs", text) {
    auto tokens = snag::lex(map);
    if (!tokens.ok()) {
      lex_error = tokens.error();
      return;
    }
    lexed = true;
    output = snagwell::derive_error(*tokens);
  }
  std::uint32_t offset(snag::Span s) const { return map.range(s).lo; }
};

// What the C entry answers for a buffer.
snag::Vec<std::uint8_t> entry_bytes(const snag::Vec<std::uint8_t>& in) {
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  int rc = snagwell_derive_error(in.data(), in.size(), 0, &out, &len);
  EXPECT_EQ(rc, 0);
  snag::Vec<std::uint8_t> bytes(out, out + len);
  snagwell_free(out, len);
  return bytes;
}

// The fallback implementations for the type `head` (`S`, or `S<T>` with type parameters only),
// declared without a where clause.
std::string fallback_impls(const std::string& head) {
  const std::size_t lt = head.find('<');
  const std::string params = lt == std::string::npos ? "" : head.substr(lt);
  return snag_test::normalised(
      "#[automatically_derived] impl" + params + " std::error::Error for " + head +
      " where for<'workaround> " + head + " : ::core::fmt::Debug, {}"
      " #[automatically_derived] impl" + params +
      " ::core::fmt::Display for " + head +
      " { fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
      " ::core::unreachable!() } }");
}

// The printed output after its first `count` diagnostics.
std::string after_diagnostics(const TokenStream& out, std::size_t count) {
  const auto skip = static_cast<std::ptrdiff_t>(3 * count);
  return snag::to_string(TokenStream(out.begin() + skip, out.end()));
}

// ---------------------------------------------------------------------------------------------
// Nesting of groups.

// Source text nested far past the bound fails in the lexer, at the first delimiter that goes one
// level too deep; at the bound itself it lexes.
TEST(Limits, GroupsNestedPastTheBoundInSourceText) {
  struct Row {
    const char* name;
    std::string pattern;  // `@` stands for the nested run
    std::string open, inner, close;
  };
  const Row rows[] = {
      {"brackets in an attribute", "#[derive(Error)]\n#[error(\"x\", @)]\nstruct S;", "[", "1",
       "]"},
      {"parentheses in a field type", "#[error(\"x\")]\nstruct S(@);", "(", "u8", ")"},
      {"braces in a discriminant", "#[error(\"x\")]\nenum E { A = @ }", "{", "1", "}"},
      {"mixed delimiters in a where clause", "#[error(\"x\")]\nstruct S<T> where T: Tr<@> { a: T }",
       "([{", "u8", "}])"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string text = fill(r.pattern, nested(r.open, r.inner, r.close, 100000));
    Derived run(text);
    ASSERT_FALSE(run.lexed);
    ASSERT_EQ(run.lex_error.messages().size(), 1u);
    EXPECT_NE(run.lex_error.messages()[0].text.find("nested too deeply"), std::string::npos)
        << run.lex_error.messages()[0].text;
    EXPECT_EQ(run.offset(run.lex_error.messages()[0].start),
              opener_at_level(text, snag::max_depth + 1));
  }

  // Exactly at the bound: the lexer accepts it and the derive answers without crashing.
  std::string pattern = "#[error(\"x\", @)]\nstruct S;";
  std::string at_bound = fill(pattern, nested("[", "1", "]", snag::max_depth - 2));
  ASSERT_EQ(opener_at_level(at_bound, snag::max_depth + 1), std::string::npos);
  ASSERT_NE(opener_at_level(at_bound, snag::max_depth), std::string::npos);
  Derived run(at_bound);
  ASSERT_TRUE(run.lexed);
  EXPECT_TRUE(diagnostics(run.output).empty()) << snag::to_string(run.output).substr(0, 300);
}

// Groups as deep as the bound go through the shim's buffer and the derive, and the C entry
// answers what the derive gives.
TEST(Limits, GroupsAtTheBoundGoThroughTheBuffer) {
  // `#[error("x", [[[...1...]]])] struct S;`, group k (1-based, the attribute's bracket is 1 and
  // its parenthesis 2) having spans 3k (whole), 3k+1 (open), 3k+2 (close). Written record by
  // record: no token stream in memory could be built without the recursion tested against.
  using namespace snag::wire;
  auto open = [](snag::Delimiter d, std::uint32_t k) {
    return OpenRecord{.delimiter = d, .span = 3 * k, .open = 3 * k + 1, .close = 3 * k + 2};
  };
  Writer w;
  w.write(PunctRecord{.span = 1, .ch = '#'}).write(open(snag::Delimiter::Bracket, 1));
  w.write(IdentRecord{.span = 2, .name = "error"}).write(open(snag::Delimiter::Parenthesis, 2));
  w.write(LiteralRecord{.span = 9, .text = "\"x\""}).write(PunctRecord{.span = 10, .ch = ','});
  for (std::uint32_t k = 3; k <= snag::max_depth; ++k) w.write(open(snag::Delimiter::Bracket, k));
  w.write(LiteralRecord{.span = 11, .text = "1"});
  for (std::uint32_t k = 1; k <= snag::max_depth; ++k) w.write(CloseRecord{});
  w.write(IdentRecord{.span = 12, .name = "struct"}).write(IdentRecord{.span = 13, .name = "S"});
  w.write(PunctRecord{.span = 14, .ch = ';'});
  const snag::Vec<std::uint8_t> at_bound = std::move(w).take();
  auto input = snag::decode(at_bound.data(), at_bound.size());
  ASSERT_TRUE(input.ok());
  TokenStream out = snagwell::derive_error(*input);
  EXPECT_TRUE(diagnostics(out).empty()) << snag::to_string(out).substr(0, 300);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(entry_bytes(at_bound), snag::encode(out));
}

// Spans of the deep groups below: far from those of a lexed fixture (all the call site).
constexpr std::uint32_t deep_spans = 1000000;

// `depth` groups around `1`, the outermost delimited by `outer` and the others by brackets. Group
// k (1 the outermost) has the spans deep_spans + 3k (whole), + 3k + 1 (open), + 3k + 2 (close).
snag::TokenTree deep_group(snag::Delimiter outer, std::uint32_t depth) {
  TokenStream inner = {snag::TokenTree::literal("1", snag::call_site)};
  for (std::uint32_t k = depth; k >= 1; --k) {
    const std::uint32_t s = deep_spans + 3 * k;
    const snag::Delimiter d = k == 1 ? outer : snag::Delimiter::Bracket;
    TokenStream level;
    level.push_back(snag::make_group(d, std::move(inner), s, s + 1, s + 2));
    inner = std::move(level);
  }
  return inner[0];
}

// `tokens` with every identifier `__deep` replaced by `deep`.
TokenStream substitute(const TokenStream& tokens, const snag::TokenTree& deep) {
  TokenStream out;
  for (const snag::TokenTree& t : tokens) {
    if (t.is_ident("__deep")) {
      out.push_back(deep);
    } else if (t.is_group()) {
      const snag::Group& g = *t.group;
      out.push_back(
          snag::make_group(g.delimiter, substitute(g.stream, deep), g.span, g.open, g.close));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// `tokens` with the tree that holds `group` replaced by `by`; no deep group is looked into.
// `*found` is set when the tree was there.
TokenStream replace_group(const TokenStream& tokens, const snag::Group* group,
                          const snag::TokenTree& by, bool* found) {
  TokenStream out;
  for (const snag::TokenTree& t : tokens) {
    if (t.is_group() && t.group.get() == group) {
      out.push_back(by);
      *found = true;
    } else if (t.is_group() && t.group->span < deep_spans) {
      const snag::Group& g = *t.group;
      out.push_back(snag::make_group(g.delimiter, replace_group(g.stream, group, by, found),
                                     g.span, g.open, g.close));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// Groups nested far past the bound, as the compiler hands them over (it reads any depth; the
// lexer here refuses them, so they are built directly). Where the derive never reads them it
// answers as for a shallow group in their place, carrying them over untouched where it repeats
// the tokens around them. Inside format arguments, which it reads, they end in one diagnostic at
// the group that goes past the bound, counted from the attribute's parentheses, followed by the
// fallback implementations.
TEST(Limits, GroupsNestedPastTheBound) {
  using D = snag::Delimiter;
  struct Row {
    const char* where;
    const char* pattern;  // `__deep` stands for the deep group
    D outer;
    bool repeated;              // whether the output carries the deep group
    const char* fallback_for;   // the type, when the derive reads the group
    std::uint32_t refused = 0;  // then the deep group refused, 1 the outermost
  };
  const std::uint32_t bound = snag::max_depth;
  const Row rows[] = {
      {"an attribute the derive ignores", "#[serde(__deep)] #[error(\"x\")] struct S;", D::Bracket,
       false, nullptr},
      {"a list-form from attribute", "#[error(\"x\")] struct S(#[from(__deep)] u8);", D::Bracket,
       false, nullptr},
      {"a doc attribute's value", "#[doc = __deep] #[error(\"x\")] struct S;", D::Brace, false,
       nullptr},
      {"a discriminant", "#[error(\"x\")] enum E { A = __deep }", D::Parenthesis, false, nullptr},
      {"an array length", "#[error(\"x\")] struct S { a: [u8; __deep] }", D::Brace, false,
       nullptr},
      {"a macro type", "#[error(\"x\")] struct S { a: m! __deep }", D::Parenthesis, false, nullptr},
      {"a constant argument of a generic source",
       "#[error(\"x\")] struct S<T>(#[source] Src<T, __deep>);", D::Brace, true, nullptr},
      // The outermost deep group is level 1 inside the parentheses, so level `bound + 1` is
      // the one refused.
      {"format arguments", "#[error(\"{}\", __deep)] struct S(u8);", D::Parenthesis, false, "S",
       bound + 1},
      // Here it is level 2, inside `f(...)`.
      {"a variant's format arguments", "enum E { #[error(\"x\", f(__deep))] A }", D::Bracket, false,
       "E", bound},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    const TokenStream pattern = snag_test::lex_ok(r.pattern);
    const snag::TokenTree deep = deep_group(r.outer, 100000);
    const TokenStream out = snagwell::derive_error(substitute(pattern, deep));
    bool only = false;
    const auto found = diagnostics(out, &only);
    if (!r.fallback_for) {
      EXPECT_TRUE(found.empty()) << found[0].message;
      const snag::TokenTree shallow = deep_group(r.outer, 1);
      bool repeated = false;
      const TokenStream with_shallow = replace_group(out, deep.group.get(), shallow, &repeated);
      EXPECT_EQ(repeated, r.repeated);
      EXPECT_EQ(snag::to_string(with_shallow),
                snag::to_string(snagwell::derive_error(substitute(pattern, shallow))));
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "nesting too deep");
    EXPECT_EQ(found[0].start, deep_spans + 3 * r.refused + 1);
    EXPECT_EQ(found[0].end, deep_spans + 3 * r.refused + 2);
    EXPECT_FALSE(only);
    EXPECT_EQ(after_diagnostics(out, 1), fallback_impls(r.fallback_for));
  }
}

// ---------------------------------------------------------------------------------------------
// Nesting of types: within one group, so only the parser's own bound applies.

struct DeepType {
  const char* name;
  std::string pattern;  // the declaration; `@` stands for the nested type
  std::string open, inner, close;
  bool echoed;  // whether the expansion repeats the whole type (in a bound, a header or `From<..>`)
  // The type, when the nested type is in the body: the head of the declaration is read, so the
  // derive still implements its traits. In the generics or the where clause, nothing is read.
  const char* fallback_for;
};

const DeepType deep_types[] = {
    {"boxes", "#[error(\"{0}\")]\nstruct S<T>(@);", "Box<", "T", ">", true, "S<T>"},
    {"references", "#[error(\"x\")]\nstruct S<T>(#[from] @);", "&'static ", "T", "", true,
     "S<T>"},
    {"double references", "#[error(\"x\")]\nstruct S<T>(#[from] @);", "&&", "T", "", true,
     "S<T>"},
    {"raw pointers", "#[error(\"{0:p}\")]\nstruct S<T>(#[from] @);", "*const ", "T", "", true,
     "S<T>"},
    {"options of a source", "#[error(\"x\")]\nstruct S<T> { #[source] a: @ }", "Option<", "T",
     ">", false, "S<T>"},
    {"options of a backtrace", "#[error(\"x\")]\nstruct S { #[backtrace] a: @ }", "Option<",
     "std::backtrace::Backtrace", ">", false, "S"},
    {"function pointers", "#[error(\"{0:p}\")]\nstruct S<T>(#[from] @);", "fn() -> ", "T", "", true,
     "S<T>"},
    {"qualified paths", "#[error(\"{0:?}\")]\nstruct S<T>(#[from] @);", "<", "T", " as Tr>::X",
     true, "S<T>"},
    {"bounds in generics", "#[error(\"x\")]\nstruct S<T: @>(T);", "Tr<", "u8", ">", true, nullptr},
    {"bounds in a where clause", "#[error(\"x\")]\nstruct S<T>(T) where T: @;", "Tr<", "u8", ">",
     true, nullptr},
    {"from field", "#[error(\"x\")]\nstruct S<T>(#[from] @);", "Vec<", "T", ">", true, "S<T>"},
    {"enum variant", "#[error(\"{0}\")]\nenum E<T> { A(@), B(T) }", "Box<", "T", ">", true, "E<T>"},
};

// Past the bound, a declaration gets one diagnostic that points into the type. The fallback
// implementations follow it where the type is in the body; nothing does where the type is in
// the generics or the where clause, without which there is nothing to implement for.
TEST(Limits, TypesNestedPastTheBound) {
  for (const DeepType& r : deep_types) {
    SCOPED_TRACE(r.name);
    const std::string type = nested(r.open, r.inner, r.close, 10000);
    const std::string text = fill(r.pattern, type);
    Derived run(text);
    ASSERT_TRUE(run.lexed);
    bool only = false;
    auto found = diagnostics(run.output, &only);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "nesting too deep");
    const std::size_t type_at = r.pattern.find('@');
    EXPECT_GE(run.offset(found[0].start), type_at);
    EXPECT_LT(run.offset(found[0].start), type_at + type.size());
    if (r.fallback_for) {
      EXPECT_EQ(after_diagnostics(run.output, 1), fallback_impls(r.fallback_for));
    } else {
      EXPECT_TRUE(only);
    }
  }
}

// Well inside the bound, every stage (model, bound inference, expansion) handles the deep type
// and the output carries it unchanged.
TEST(Limits, TypesNestedWithinTheBoundExpand) {
  for (const DeepType& r : deep_types) {
    SCOPED_TRACE(r.name);
    const std::string type = nested(r.open, r.inner, r.close, 60);
    Derived run(fill(r.pattern, type));
    ASSERT_TRUE(run.lexed);
    EXPECT_TRUE(diagnostics(run.output).empty()) << snag::to_string(run.output).substr(0, 300);
    if (r.echoed) {
      const std::string printed = snag::to_string(run.output);
      EXPECT_NE(printed.find(snag::to_string(*snag::lex(type))), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Long inputs: output and time grow in proportion to the input.

struct LongInput {
  const char* name;
  std::function<std::string(std::size_t)> make;
  std::size_t n;  // compared with ten times as much
  bool output_grows;  // else the output does not depend on n at all
};

std::string enum_of(std::size_t n) {
  std::string s = "#[derive(Error, Debug)]\npub enum Big {\n";
  for (std::size_t i = 0; i < n; ++i) {
    s += "  #[error(\"variant {0} number " + std::to_string(i) + "\")]\n  V" +
         std::to_string(i) + "(u32),\n";
  }
  return s + "}\n";
}

std::string struct_of(std::size_t n) {
  std::string s = "#[error(\"";
  for (std::size_t i = 0; i < n; ++i) s += "{f" + std::to_string(i) + ":?}";
  s += "\")]\nstruct Big<T> {\n";
  for (std::size_t i = 0; i < n; ++i) s += "  f" + std::to_string(i) + ": Vec<T>,\n";
  return s + "}\n";
}

std::string arguments_of(std::size_t n) {
  std::string s = "#[error(\"{}\"";
  for (std::size_t i = 0; i < n; ++i) {
    s += ", a" + std::to_string(i) + " = if x { .0 } else { b.c::<u8>(1, 2)? }";
  }
  return s + ")]\nstruct Big(u8);\n";
}

std::string predicates_of(std::size_t n) {
  std::string s = "#[error(\"{0}\")]\nstruct Big<T>(T) where\n";
  for (std::size_t i = 0; i < n; ++i) s += "  T: Tr" + std::to_string(i) + "<'static>,\n";
  return s + ";\n";
}

std::string literal_of(std::size_t n) {
  return "#[error(\"" + repeat("long text \\n {{ }} ", n) + "{0}\")]\nstruct Big(u8);\n";
}

std::string params_of(std::size_t n) {
  std::string params, fields;
  for (std::size_t i = 0; i < n; ++i) {
    params += (i ? ", T" : "T") + std::to_string(i);
    fields += (i ? ", Vec<T" : "Vec<T") + std::to_string(i) + ">";
  }
  return "#[error(\"{0}\")]\nstruct Big<" + params + ">(" + fields + ");\n";
}

std::string from_variants_of(std::size_t n) {
  std::string s = "pub enum Big {\n";
  for (std::size_t i = 0; i < n; ++i) {
    s += "  #[error(\"v\")] V" + std::to_string(i) + "(#[from] E" + std::to_string(i) + "),\n";
  }
  return s + "}\n";
}

std::string doc_lines_of(std::size_t n) {
  std::string s = "#[error(\"x\")]\nstruct Big {\n";
  for (std::size_t i = 0; i < n; ++i) s += "  /// line " + std::to_string(i) + "\n";
  return s + "  a: u8,\n}\n";
}

const LongInput long_inputs[] = {
    {"enum of many variants", enum_of, 10000, true},
    {"struct of many fields", struct_of, 3000, true},
    {"many format arguments", arguments_of, 3000, true},
    {"many where predicates", predicates_of, 3000, true},
    {"long format string", literal_of, 10000, true},
    {"many type parameters", params_of, 3000, true},
    {"many from variants", from_variants_of, 3000, true},
    {"many doc comments on a field", doc_lines_of, 3000, false},
};

// The fastest of a few runs, so a stray pause of the machine does not decide the result.
double best_ms(const std::string& text, int runs, std::size_t* printed_size) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    Derived run(text);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ms);
    EXPECT_TRUE(run.lexed);
    EXPECT_TRUE(diagnostics(run.output).empty()) << snag::to_string(run.output).substr(0, 300);
    *printed_size = snag::to_string(run.output).size();
  }
  return best;
}

// Ten times the input gives about ten times the output (or the same output, where the input's
// bulk is not repeated in it). The time is compared only loosely (linear work gives a ratio
// near 10, quadratic work near 100), as a guard against work that grows with the square of the
// input, not as a measurement.
TEST(Limits, LongInputsCostLinearWork) {
  for (const LongInput& r : long_inputs) {
    SCOPED_TRACE(r.name);
    std::size_t small_size = 0, large_size = 0;
    double small_ms = best_ms(r.make(r.n), 3, &small_size);
    double large_ms = best_ms(r.make(10 * r.n), 1, &large_size);
    if (r.output_grows) {
      double size_ratio = static_cast<double>(large_size) / static_cast<double>(small_size);
      EXPECT_GT(size_ratio, 8.0) << small_size << " -> " << large_size;
      EXPECT_LT(size_ratio, 12.0) << small_size << " -> " << large_size;
    } else {
      EXPECT_EQ(small_size, large_size);
    }
    EXPECT_LT(large_ms / std::max(small_ms, 1.0), 30.0) << small_ms << " ms -> " << large_ms << " ms";
  }
}

}  // namespace
