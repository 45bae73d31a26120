// Derive calls running at the same time on many threads give exactly what one thread gives:
// calls share no mutable state. Run under ThreadSanitizer by the hardening script.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/wire.hpp"
#include "src/lib.hpp"

namespace {

// Inputs that take different roads: struct and enum expansion, bounds, `From`, backtraces,
// transparent forwarding, shorthand rewriting, validation failures with the fallback, and
// tokens that are no declaration.
const char* const inputs[] = {
    "#[error(\"read {path}\")] pub struct ReadError { path: String, #[source] io: std::io::Error }",
    "#[error(\"{0} at {1:#x}\")] struct At(String, u32);",
    "#[error(transparent)] pub struct Opaque(#[from] Inner);",
    "pub enum DataStoreError {\n"
    "  #[error(\"data store disconnected\")] Disconnect(#[from] std::io::Error),\n"
    "  #[error(\"the data for key `{0}` is not available\")] Redaction(String),\n"
    "  #[error(\"invalid header (expected {expected:?}, found {found:?})\")]\n"
    "  InvalidHeader { expected: String, found: String },\n"
    "  #[error(\"unknown\")] Unknown,\n"
    "}",
    "#[error(\"parse failed at {line}\")] struct ParseError<E> { line: usize, #[source] cause: E,"
    " #[backtrace] trace: std::backtrace::Backtrace }",
    "#[error(\"{0} and {1:?}\")] pub struct G<'a, T: Clone, E>(T, &'a E) where E: Copy;",
    "pub enum Gen<T, U> where T: Copy {\n"
    "  #[error(\"t {0}\")] A(T),\n  #[error(\"u {value:x}\")] B { value: U },\n"
    "  #[error(transparent)] C(Box<dyn std::error::Error + Send + Sync>),\n}",
    "#[error(\"{x} {y}\", y = if a { b } else { c }, z = |v| v.len())] struct Args { x: u8 }",
    "#[error(\"{r#type} {}\", self.0)] struct Raw { r#type: String }",
    "#[error(\"{}\", .0)] enum Level { First, #[error(\"own {0}\")] Second(u8) }",
    "union U { a: u8 }",
    "#[error(42)] struct Bad;",
    "#[error(\"a\")] #[error(\"b\")] struct Twice;",
    "struct NoDisplay { #[source] a: E }",
    "#[error(transparent)] struct Two(A, B);",
    "fn not_a_type() {}",
};

struct Expected {
  std::string text;
  std::vector<snag::Span> spans;  // every span of the output, in order, group delimiters included
  snag::Vec<std::uint8_t> wire_in;
  snag::Vec<std::uint8_t> wire_out;
};

void spans_of(const snag::TokenStream& tokens, std::vector<snag::Span>& out) {
  for (const snag::TokenTree& t : tokens) {
    out.push_back(t.span);
    if (t.is_group()) {
      out.push_back(t.group->open);
      out.push_back(t.group->close);
      spans_of(t.group->stream, out);
    }
  }
}

// Lexes with a fresh source map, so every call numbers its spans the same way, and derives.
Expected derive_one(const char* text) {
  Expected e;
  snag::SourceMap map("input.rs", text);
  auto tokens = snag::lex(map);
  if (!tokens.ok()) {
    e.text = "does not lex";
    return e;
  }
  snag::TokenStream out = snagwell::derive_error(*tokens);
  e.text = snag::to_string(out);
  spans_of(out, e.spans);
  e.wire_in = snag::encode(*tokens);
  std::uint8_t* buf = nullptr;
  std::size_t len = 0;
  if (snagwell_derive_error(e.wire_in.data(), e.wire_in.size(), 0, &buf, &len) == 0) {
    e.wire_out = snag::Vec<std::uint8_t>(buf, buf + len);
  }
  snagwell_free(buf, len);
  return e;
}

TEST(Concurrency, ThreadsGiveTheSingleThreadedOutput) {
  constexpr std::size_t n_inputs = std::size(inputs);
  constexpr std::size_t n_threads = 12;
  constexpr std::size_t rounds = 6;

  // The threads run first, while the templates and tables behind the derive are still
  // uninitialised, so their first use also happens concurrently.
  std::vector<std::vector<Expected>> seen(n_threads);
  std::atomic<std::size_t> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < n_threads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < n_threads) std::this_thread::yield();
      std::vector<Expected>& mine = seen[t];
      mine.resize(n_inputs * rounds);
      // Each thread starts at another input, so different inputs run side by side.
      for (std::size_t k = 0; k < n_inputs * rounds; ++k) {
        std::size_t i = (t + k) % n_inputs;
        mine[(k / n_inputs) * n_inputs + i] = derive_one(inputs[i]);
      }
    });
  }
  for (std::thread& th : threads) th.join();

  std::vector<Expected> expected;
  for (const char* input : inputs) expected.push_back(derive_one(input));

  for (std::size_t i = 0; i < n_inputs; ++i) {
    SCOPED_TRACE(inputs[i]);
    ASSERT_NE(expected[i].text, "does not lex");
    ASSERT_FALSE(expected[i].wire_out.empty());
    for (std::size_t t = 0; t < n_threads; ++t) {
      for (std::size_t r = 0; r < rounds; ++r) {
        const Expected& got = seen[t][r * n_inputs + i];
        EXPECT_EQ(got.text, expected[i].text) << "thread " << t << " round " << r;
        EXPECT_EQ(got.spans, expected[i].spans) << "thread " << t << " round " << r;
        EXPECT_EQ(got.wire_out, expected[i].wire_out) << "thread " << t << " round " << r;
      }
    }
  }
}

}  // namespace
