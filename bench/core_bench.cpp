// The derive's C++ core alone, on declarations of growing size: enums of 10 to 10 000 variants,
// long format strings, deep and wide generics. Each input is lexed once outside the timed loop;
// the loop runs the whole derive (parse, model, validation, expansion) on the token stream. The
// counters give the time per variant, per byte of format string or per generic parameter, which
// stay flat when the work is linear in the input.
//
// Every input is checked once before timing: an output that holds a compile error means the
// derive rejected the declaration, and the benchmark fails instead of timing the fallback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/lexer.hpp"
#include "platform/token.hpp"
#include "platform/wire.hpp"
#include "src/lib.hpp"

namespace {

// An enum of `n` variants in the shapes real error enums have: `#[from]` sources (each of its own
// type, so the `From` impls do not collide), unit variants, placeholders over named and positional
// fields, explicit sources and transparent variants.
std::string enum_source(int n) {
  std::string s = "pub enum Big {\n";
  for (int i = 0; i < n; ++i) {
    const std::string v = std::to_string(i);
    switch (i % 6) {
      case 0:
        s += "  #[error(\"source {0}\")]\n  From" + v + "(#[from] Source" + v + "),\n";
        break;
      case 1:
        s += "  #[error(\"item not found\")]\n  NotFound" + v + ",\n";
        break;
      case 2:
        s += "  #[error(\"bad input at {line}:{column}\")]\n  Bad" + v +
             " { line: u32, column: u32 },\n";
        break;
      case 3:
        s += "  #[error(\"{0} is {1} bytes, more than {2:?}\")]\n  TooLarge" + v +
             "(String, u64, u64),\n";
        break;
      case 4:
        s += "  #[error(\"reading {name}\")]\n  Read" + v +
             " { name: String, #[source] cause: std::io::Error },\n";
        break;
      default:
        s += "  #[error(transparent)]\n  Other" + v +
             "(Box<dyn std::error::Error + Send + Sync>),\n";
        break;
    }
  }
  s += "}\n";
  return s;
}

// A struct whose format string is about `bytes` long: text runs and placeholders over its fields,
// some with format specs, so shorthand expansion walks the whole string.
std::string long_format_source(int bytes) {
  std::string fmt;
  int k = 0;
  while (static_cast<int>(fmt.size()) < bytes) {
    switch (k++ % 4) {
      case 0: fmt += "while reading the {path} "; break;
      case 1: fmt += "code {code:>8} "; break;
      case 2: fmt += "{{literal braces}} and text "; break;
      default: fmt += "detail {detail:?} "; break;
    }
  }
  return "#[error(\"" + fmt + "\")]\npub struct Long { path: String, code: i32, detail: Vec<u8> }\n";
}

// A generic struct whose one field type nests `depth` levels of generic arguments around `T`.
std::string deep_generic_source(int depth) {
  std::string ty = "T";
  for (int i = 0; i < depth; ++i) ty = "Option<" + ty + ">";
  return "#[error(\"{inner:?}\")]\npub struct Deep<T> { inner: " + ty +
         ", #[source] source: std::io::Error }\n";
}

// A generic struct with `n` type parameters, each the type of a displayed field, so that bound
// inference adds one predicate per parameter.
std::string wide_generic_source(int n) {
  std::string params;
  std::string fields;
  std::string fmt;
  for (int i = 0; i < n; ++i) {
    const std::string v = std::to_string(i);
    if (i) params += ", ";
    params += "T" + v;
    fields += "  f" + v + ": T" + v + ",\n";
    fmt += "{f" + v + "} ";
  }
  return "#[error(\"" + fmt + "\")]\npub struct Wide<" + params + "> {\n" + fields + "}\n";
}

bool holds_compile_error(const snag::TokenStream& tokens) {
  for (const snag::TokenTree& t : tokens) {
    if (t.is_ident("compile_error")) return true;
    if (t.is_group() && holds_compile_error(t.group->stream)) return true;
  }
  return false;
}

// Lexes `text` and checks that the derive accepts it. On failure the benchmark is marked failed
// and an empty stream is returned.
snag::TokenStream prepare(benchmark::State& state, const std::string& text) {
  snag::Result<snag::TokenStream> lexed = snag::lex(text);
  if (!lexed.ok()) {
    state.SkipWithError(("input does not lex: " + lexed.error().messages().front().text).c_str());
    return {};
  }
  snag::TokenStream out = snagwell::derive_error(*lexed);
  if (out.empty() || holds_compile_error(out)) {
    state.SkipWithError(("derive rejected the input: " + snag::to_string(out)).substr(0, 300).c_str());
    return {};
  }
  return std::move(*lexed);
}

// Time per unit of input (variant, byte, level, parameter), and the unit count for the report.
void count_units(benchmark::State& state, double units) {
  state.counters["per_unit"] = benchmark::Counter(
      units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["units"] = units;
}

void run_derive(benchmark::State& state, const std::string& text, double units) {
  const snag::TokenStream input = prepare(state, text);
  if (input.empty()) return;
  for (auto _ : state) {
    snag::TokenStream out = snagwell::derive_error(input);
    benchmark::DoNotOptimize(out.data());
  }
  count_units(state, units);
}

void BM_EnumVariants(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run_derive(state, enum_source(n), n);
}
BENCHMARK(BM_EnumVariants)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same enums through the C entry the Rust shim calls: the wire encoding of the input, the
// derive, the encoding of the output. The input buffer is built outside the loop, as the shim
// builds it before the call.
void BM_EntryEnumVariants(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const snag::TokenStream input = prepare(state, enum_source(n));
  if (input.empty()) return;
  const snag::Vec<std::uint8_t> buf = snag::encode(input);
  {
    // The entry's answer must be the derive's own output, encoded: anything else (a decode
    // diagnostic, a failure) would time a shortcut.
    std::uint8_t* out = nullptr;
    std::size_t out_len = 0;
    const int rc = snagwell_derive_error(buf.data(), buf.size(), 0, &out, &out_len);
    const snag::Vec<std::uint8_t> expected = snag::encode(snagwell::derive_error(input));
    const bool same = rc == 0 && out_len == expected.size() &&
                      std::equal(expected.begin(), expected.end(), out);
    snagwell_free(out, out_len);
    if (!same) {
      state.SkipWithError("the C entry's answer differs from the derive's encoded output");
      return;
    }
  }
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    std::size_t out_len = 0;
    if (snagwell_derive_error(buf.data(), buf.size(), 0, &out, &out_len) != 0) {
      state.SkipWithError("the C entry reported a failure");
      snagwell_free(out, out_len);
      break;
    }
    benchmark::DoNotOptimize(out);
    snagwell_free(out, out_len);
  }
  count_units(state, n);
}
BENCHMARK(BM_EntryEnumVariants)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LongFormatString(benchmark::State& state) {
  const int bytes = static_cast<int>(state.range(0));
  run_derive(state, long_format_source(bytes), bytes);
}
BENCHMARK(BM_LongFormatString)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DeepGenerics(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  run_derive(state, deep_generic_source(depth), depth);
}
BENCHMARK(BM_DeepGenerics)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_WideGenerics(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run_derive(state, wide_generic_source(n), n);
}
BENCHMARK(BM_WideGenerics)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
