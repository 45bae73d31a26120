// Source text through the lexer and the whole derive: the whole token stream as one input, and
// each top-level run that looks like one item as its own input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/lexer.hpp"
#include "src/lib.hpp"

namespace {

// The tokens as the derive sees them apart from their spans: kinds, texts, spacing and
// delimiters, so that two runs with the same key take the same path through the derive. Texts
// go in with their length, as a literal may hold any character.
void append_shape(const snag::TokenStream& tokens, std::string& key) {
  auto text = [&](char kind, std::string_view t) {
    key += kind;
    key += std::to_string(t.size());
    key += ':';
    key += t;
  };
  for (const snag::TokenTree& t : tokens) {
    switch (t.kind) {
      case snag::TokenKind::Ident:
        text(t.raw ? 'R' : 'I', t.text.view());
        break;
      case snag::TokenKind::Literal:
        text('L', t.text.view());
        break;
      case snag::TokenKind::Punct:
        key += t.spacing == snag::Spacing::Joint ? 'J' : 'P';
        key += t.ch;
        break;
      case snag::TokenKind::Group:
        key += '(';
        key += static_cast<char>('0' + static_cast<int>(t.group->delimiter));
        append_shape(t.group->stream, key);
        key += ')';
        break;
    }
  }
}

struct Pass {
  bool lexed = false;
  std::string lex_error;
  // The derive's inputs and outputs: the lexed stream first, then each run when there are
  // several, each shape once. A single run is the whole stream, and a run that repeats an
  // earlier one but for its spans takes the same path: mutations that copy `;` or `{}` hundreds
  // of times would otherwise make one input hundreds of derive calls, and reward the fuzzer for
  // each new count of repeats.
  std::vector<snag::TokenStream> inputs;
  std::vector<snag::TokenStream> outputs;
};

Pass run(std::string_view text) {
  Pass p;
  snag::SourceMap map("fuzz.rs", std::string(text));
  auto tokens = snag::lex(map);
  if (!tokens.ok()) {
    p.lex_error = tokens.error().messages().empty() ? "" : tokens.error().messages()[0].text;
    return p;
  }
  p.lexed = true;
  std::vector<snag::TokenStream> runs = snag_fuzz::item_runs(*tokens);
  p.inputs.push_back(std::move(tokens.value()));
  if (runs.size() > 1) {
    std::unordered_set<std::string> shapes;
    for (snag::TokenStream& item : runs) {
      std::string key;
      append_shape(item, key);
      if (shapes.insert(std::move(key)).second) p.inputs.push_back(std::move(item));
    }
  }
  for (const snag::TokenStream& input : p.inputs) {
    p.outputs.push_back(snagwell::derive_error(input));
  }
  return p;
}

void check_same_passes(const Pass& first, const Pass& second) {
  snag_fuzz::check(first.lexed == second.lexed && first.lex_error == second.lex_error,
                   "lexing is not deterministic", first.lex_error + " / " + second.lex_error);
  if (!first.lexed) return;
  snag_fuzz::check_deterministic(first.inputs[0], second.inputs[0]);
  snag_fuzz::check(first.outputs.size() == second.outputs.size(), "runs differ between passes");
  for (std::size_t i = 0; i < first.outputs.size(); ++i) {
    snag_fuzz::check_deterministic(first.outputs[i], second.outputs[i]);
  }
}

// Whether every input is run a second time, to check that the lexer and the derive give the same
// tokens, spans and errors again (SNAGWELL_FUZZ_TWICE set). The search runs each input once: a
// second pass over every input made it 1.3 to 1.7 times slower, and one made for some inputs
// only would double their coverage counts, which the fuzzer would take for new behaviour. Output
// that differs between runs comes from memory read before it was written or from addresses, on
// some path through the core; the work corpus holds an input for every path the search found,
// so scripts/hardening.sh runs each of its inputs twice after the search.
bool every_input_twice() {
  static const bool twice = std::getenv("SNAGWELL_FUZZ_TWICE") != nullptr;
  return twice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  snag_fuzz::Stopwatch first_clock;
  Pass first = run(text);
  double first_ms = first_clock.ms();
  // A slow first pass is timed again, so that a single preemption of the process is not reported
  // as a slow input.
  if (every_input_twice() || !snag_fuzz::within_time(first_ms, size)) {
    snag_fuzz::Stopwatch second_clock;
    Pass second = run(text);
    double second_ms = second_clock.ms();
    snag_fuzz::check_time(first_ms < second_ms ? first_ms : second_ms, size);
    check_same_passes(first, second);
  }
  if (!first.lexed) {
    snag_fuzz::check(!first.lex_error.empty(), "lex error without a message");
    return 0;
  }

  // Lexed tokens are ones the host could build, so the output must be too.
  snag_fuzz::OutputChecker checker;
  for (std::size_t i = 0; i < first.outputs.size(); ++i) {
    checker.check_output(first.inputs[i], first.outputs[i], true);
  }
  return 0;
}
