// Source text through the lexer and the whole derive: the whole token stream as one input, and
// each top-level run that looks like one item as its own input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/lexer.hpp"
#include "src/lib.hpp"

namespace {

struct Pass {
  bool lexed = false;
  snag::TokenStream tokens;
  std::string lex_error;
  std::vector<snag::TokenStream> outputs;  // the whole stream first, then each run
};

Pass run(const std::string& text) {
  Pass p;
  snag::SourceMap map("fuzz.rs", text);
  auto tokens = snag::lex(map);
  if (!tokens.ok()) {
    p.lex_error = tokens.error().messages.empty() ? "" : tokens.error().messages[0].text;
    return p;
  }
  p.lexed = true;
  p.tokens = std::move(tokens.value());
  p.outputs.push_back(snagwell::derive_error(p.tokens));
  for (const snag::TokenStream& item : snag_fuzz::item_runs(p.tokens)) {
    p.outputs.push_back(snagwell::derive_error(item));
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  snag_fuzz::Stopwatch first_clock;
  Pass first = run(text);
  double first_ms = first_clock.ms();
  snag_fuzz::Stopwatch second_clock;
  Pass second = run(text);
  double second_ms = second_clock.ms();
  snag_fuzz::check_time(first_ms < second_ms ? first_ms : second_ms, size);

  snag_fuzz::check(first.lexed == second.lexed && first.lex_error == second.lex_error,
                   "lexing is not deterministic", first.lex_error + " / " + second.lex_error);
  if (!first.lexed) {
    snag_fuzz::check(!first.lex_error.empty(), "lex error without a message");
    return 0;
  }
  snag_fuzz::check_deterministic(first.tokens, second.tokens);
  snag_fuzz::check(first.outputs.size() == second.outputs.size(), "runs differ between passes");

  // Lexed tokens are ones the host could build, so the output must be too.
  std::vector<snag::TokenStream> runs = snag_fuzz::item_runs(first.tokens);
  for (std::size_t i = 0; i < first.outputs.size(); ++i) {
    snag_fuzz::check_deterministic(first.outputs[i], second.outputs[i]);
    snag_fuzz::check_output(i == 0 ? first.tokens : runs[i - 1], first.outputs[i], true);
  }
  return 0;
}
