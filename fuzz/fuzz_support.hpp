// Checks shared by the fuzz targets. A failed check prints what went wrong and aborts, so that
// libFuzzer reports the input as a crash and saves it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/syntax.hpp"
#include "platform/token.hpp"
#include "platform/wire.hpp"

namespace snag_fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) fail(what, detail);
}

// Wall time of one pass over an input, in milliseconds.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// A pass over an input may take 50 ms plus 5 ms per kilobyte. The check takes the faster of two
// passes over the input: that keeps a single preemption of the process from being reported as a
// slow input, while work that grows faster than the input shows in both. A target that makes one
// pass over most inputs makes the second one when the first was not `within_time`.
inline double time_budget_ms(std::size_t input_size) {
  return 50.0 + 5.0 * static_cast<double>(input_size) / 1024.0;
}

inline bool within_time(double ms, std::size_t input_size) {
  return ms <= time_budget_ms(input_size);
}

inline void check_time(double best_ms, std::size_t input_size) {
  double budget = time_budget_ms(input_size);
  if (best_ms > budget) {
    fail("input too slow",
         "best of two passes " + std::to_string(best_ms) + " ms, budget " +
             std::to_string(budget) + " ms for " + std::to_string(input_size) + " bytes");
  }
}

// Token-by-token equality, spans included, descending into groups.
inline bool same_tokens(const snag::TokenStream& a, const snag::TokenStream& b);

inline bool same_tree(const snag::TokenTree& x, const snag::TokenTree& y) {
  if (x.kind != y.kind || x.span != y.span) return false;
  switch (x.kind) {
    case snag::TokenKind::Ident:
      return x.text == y.text && x.raw == y.raw;
    case snag::TokenKind::Literal:
      return x.text == y.text;
    case snag::TokenKind::Punct:
      return x.ch == y.ch && x.spacing == y.spacing;
    case snag::TokenKind::Group:
      return x.group->delimiter == y.group->delimiter && x.group->span == y.group->span &&
             x.group->open == y.group->open && x.group->close == y.group->close &&
             same_tokens(x.group->stream, y.group->stream);
  }
  return false;
}

inline bool same_tokens(const snag::TokenStream& a, const snag::TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_tree(a[i], b[i])) return false;
  }
  return true;
}

// Token equality is checked first: it implies the same printed text, so the two printouts are
// made only to describe a failure.
inline void check_deterministic(const snag::TokenStream& first, const snag::TokenStream& second) {
  if (same_tokens(first, second)) return;
  std::string a = snag::to_string(first);
  std::string b = snag::to_string(second);
  check(a == b, "second run printed differently", "first:  " + a + "\nsecond: " + b);
  fail("second run gave the same text with other tokens or spans", a);
}

// Appends every span handle in a stream, group delimiters included.
inline void collect_spans(const snag::TokenStream& tokens, std::vector<snag::Span>& spans) {
  for (const snag::TokenTree& t : tokens) {
    spans.push_back(t.span);
    if (t.is_group()) {
      spans.push_back(t.group->span);
      spans.push_back(t.group->open);
      spans.push_back(t.group->close);
      collect_spans(t.group->stream, spans);
    }
  }
}

// The span handles of a stream, sorted, each once, in `spans` (whose buffer is reused).
inline void known_spans(const snag::TokenStream& tokens, std::vector<snag::Span>& spans) {
  spans.clear();
  collect_spans(tokens, spans);
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
}

inline void check_span_known(snag::Span s, const std::vector<snag::Span>& known) {
  if (s != snag::call_site && !std::binary_search(known.begin(), known.end(), s)) {
    fail("output carries a span handle the input never had", std::to_string(s));
  }
}

// The host resolves every span handle it gets back in its own table, so output may only carry
// the call site and handles that came in with the input. `known` is sorted.
inline void check_spans_known(const snag::TokenStream& out, const std::vector<snag::Span>& known) {
  for (const snag::TokenTree& t : out) {
    check_span_known(t.span, known);
    if (t.is_group()) {
      check_span_known(t.group->span, known);
      check_span_known(t.group->open, known);
      check_span_known(t.group->close, known);
      check_spans_known(t.group->stream, known);
    }
  }
}

// Whether each token is one the host could build: an identifier or literal whose text lexes back
// to exactly that token, punctuation the language has. `what` names the first bad token.
inline bool tokens_well_formed(const snag::TokenStream& tokens, std::string* what) {
  for (const snag::TokenTree& t : tokens) {
    switch (t.kind) {
      case snag::TokenKind::Ident: {
        const std::string text = (t.raw ? "r#" : "") + std::string(t.text);
        auto lexed = snag::lex(text);
        if (t.text.empty() || !lexed.ok() || lexed->size() != 1 || !(*lexed)[0].is_ident() ||
            (*lexed)[0].text != t.text || (*lexed)[0].raw != t.raw) {
          if (what) *what = "identifier `" + text + "`";
          return false;
        }
        break;
      }
      case snag::TokenKind::Literal: {
        auto lexed = snag::lex(t.text);
        if (!lexed.ok() || lexed->size() != 1 || !(*lexed)[0].is_literal() ||
            (*lexed)[0].text != t.text) {
          if (what) *what = "literal `" + std::string(t.text) + "`";
          return false;
        }
        break;
      }
      case snag::TokenKind::Punct:
        if (!snag::is_punct_char(t.ch)) {
          if (what) *what = "punctuation character " + std::to_string(static_cast<int>(t.ch));
          return false;
        }
        break;
      case snag::TokenKind::Group:
        if (!tokens_well_formed(t.group->stream, what)) return false;
        break;
    }
  }
  return true;
}

// One step of a stream as far as its printed form can tell: a token (with the spacing that
// shows in print), or the opening or closing delimiter of a visible group. Invisible groups leave
// no step of their own, and spans do not show.
struct PrintedStep {
  enum class Kind : std::uint8_t { Token, Open, Close };
  Kind kind = Kind::Token;
  snag::Delimiter delimiter = snag::Delimiter::None;
  snag::Spacing spacing = snag::Spacing::Alone;
  const snag::TokenTree* token = nullptr;
};

inline void append_steps(const snag::TokenStream& tokens, std::vector<PrintedStep>& steps) {
  using Kind = PrintedStep::Kind;
  for (const snag::TokenTree& t : tokens) {
    if (t.is_group(snag::Delimiter::None)) {
      std::size_t before = steps.size();
      append_steps(t.group->stream, steps);
      // A group's last token is followed by nothing inside it, however it is joined.
      if (steps.size() > before && steps.back().kind == Kind::Token) {
        steps.back().spacing = snag::Spacing::Alone;
      }
    } else if (t.is_group()) {
      steps.push_back({Kind::Open, t.group->delimiter, snag::Spacing::Alone, nullptr});
      append_steps(t.group->stream, steps);
      steps.push_back({Kind::Close, t.group->delimiter, snag::Spacing::Alone, nullptr});
    } else {
      steps.push_back({Kind::Token, snag::Delimiter::None, t.spacing, &t});
    }
  }
}

// The steps of a stream, in `steps` (whose buffer is reused). The spacing of punctuation counts
// only before more punctuation: a `&` joined to the word after it is still `&`; a `&` joined to
// another `&` is half of `&&`.
inline void printed_steps(const snag::TokenStream& tokens, std::vector<PrintedStep>& steps) {
  steps.clear();
  append_steps(tokens, steps);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    bool punct_next = i + 1 < steps.size() && steps[i + 1].kind == PrintedStep::Kind::Token &&
                      steps[i + 1].token->is_punct();
    if (!punct_next) steps[i].spacing = snag::Spacing::Alone;
  }
}

inline bool same_step(const PrintedStep& x, const PrintedStep& y) {
  if (x.kind != y.kind || x.delimiter != y.delimiter) return false;
  if (x.kind != PrintedStep::Kind::Token) return true;
  const snag::TokenTree& a = *x.token;
  const snag::TokenTree& b = *y.token;
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case snag::TokenKind::Ident:
      return a.text == b.text && a.raw == b.raw;
    case snag::TokenKind::Literal:
      return a.text == b.text;
    case snag::TokenKind::Punct:
      return a.ch == b.ch && x.spacing == y.spacing;
    case snag::TokenKind::Group:
      break;
  }
  return false;
}

inline bool same_steps(const std::vector<PrintedStep>& a, const std::vector<PrintedStep>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_step(a[i], b[i])) return false;
  }
  return true;
}

// The encoding of an answer must give the host the same tokens and spans.
inline void check_answer_encoding(const snag::TokenStream& out) {
  snag::Vec<std::uint8_t> bytes = snag::encode(out);
  auto back = snag::decode(bytes.data(), bytes.size());
  if (!back.ok()) {
    const snag::Vec<snag::Message>& messages = back.error().messages();
    fail("answer does not decode", messages.empty() ? std::string() : messages[0].text);
  }
  if (!same_tokens(*back, out)) {
    fail("answer encodes to other tokens",
         snag::to_string(*back) + "\nwanted: " + snag::to_string(out));
  }
}

// Buffers for checking whether printed tokens lex back to the same tokens, reused from one
// check to the next.
struct ReprintBuffers {
  std::string text;
  std::vector<PrintedStep> printed;
  std::vector<PrintedStep> lexed;
};

// Whether the printed tokens lex back to the same tokens; `again` keeps the lexed tokens, which
// the steps in `buffers` point into.
inline bool reprints(const snag::TokenStream& tokens, ReprintBuffers& buffers,
                     snag::Result<snag::TokenStream>& again) {
  buffers.text.clear();
  snag::print(tokens, buffers.text);
  again = snag::lex(buffers.text);
  if (!again.ok()) return false;
  printed_steps(tokens, buffers.printed);
  printed_steps(*again, buffers.lexed);
  return same_steps(buffers.printed, buffers.lexed);
}

inline bool reprints(const snag::TokenStream& tokens) {
  ReprintBuffers buffers;
  snag::Result<snag::TokenStream> again = snag::TokenStream{};
  return reprints(tokens, buffers, again);
}

// The printed output must lex back to the same tokens: otherwise the printer fused or split
// tokens, and the spelling that keys bound inference would be wrong.
inline void check_reprints(const snag::TokenStream& out, ReprintBuffers& buffers) {
  snag::Result<snag::TokenStream> again = snag::TokenStream{};
  if (reprints(out, buffers, again)) return;
  if (!again.ok()) fail("printed output does not lex", buffers.text);
  fail("printed output lexes to other tokens",
       buffers.text + "\nreprinted: " + snag::to_string(*again));
}

inline void check_reprints(const snag::TokenStream& out) {
  ReprintBuffers buffers;
  check_reprints(out, buffers);
}

// The leading `compile_error! { "..." }` invocations, and how many tokens they take.
inline std::size_t compile_errors_prefix(const snag::TokenStream& out) {
  std::size_t i = 0;
  while (i + 3 <= out.size() && out[i].is_ident("compile_error") && out[i + 1].is_punct('!') &&
         out[i + 2].is_group(snag::Delimiter::Brace)) {
    const snag::TokenStream& inner = out[i + 2].group->stream;
    if (!(inner.size() == 1 && inner[0].is_literal() && !inner[0].text.empty() &&
          inner[0].text[0] == '"')) {
      fail("compile_error! does not hold one string literal", snag::to_string(out[i + 2]));
    }
    i += 3;
  }
  return i;
}

// Derive output is either items, or compile errors first and then items; an item is a run of
// `#[...]` attributes, `impl`, and tokens up to a brace group that ends the output or is followed
// by the next item. Input that parses as a declaration always gets at least the error-trait
// implementation (generated or fallback); input that does not gets only diagnostics.
inline void check_shape(const snag::TokenStream& out, bool declaration) {
  std::size_t i = compile_errors_prefix(out);
  std::size_t n = out.size();
  std::size_t items = 0;
  // The whole output is printed only when a check fails: it is most of the cost otherwise.
  auto fail_shape = [&](const char* what) { fail(what, snag::to_string(out)); };
  auto item_start = [&](std::size_t k) {
    return out[k].is_ident("impl") || (out[k].is_punct('#') && k + 1 < n &&
                                       out[k + 1].is_group(snag::Delimiter::Bracket));
  };
  while (i < n) {
    while (i < n && out[i].is_punct('#')) {
      if (!(i + 1 < n && out[i + 1].is_group(snag::Delimiter::Bracket))) {
        fail_shape("`#` without `[...]`");
      }
      i += 2;
    }
    if (!(i < n && out[i].is_ident("impl"))) fail_shape("item does not start with `impl`");
    ++i;
    bool closed = false;
    while (i < n) {
      const snag::TokenTree& t = out[i++];
      if (t.is_group(snag::Delimiter::Brace) && (i == n || item_start(i))) {
        closed = true;
        break;
      }
    }
    if (!closed) fail_shape("item without a `{...}` body");
    ++items;
  }
  if (declaration) {
    if (items < 1) fail_shape("a declaration got no implementation");
  } else {
    if (!(items == 0 && !out.empty())) {
      fail_shape("input that is no declaration got more than diagnostics");
    }
  }
}

// All output checks for one derive result: shape, tokens the host accepts (when the input's
// tokens were acceptable), spans the host knows, and a printed form that lexes back. One checker
// serves all the results of an input, so that its buffers are allocated once.
class OutputChecker {
 public:
  void check_output(const snag::TokenStream& input, const snag::TokenStream& out,
                    bool input_well_formed) {
    check_shape(out, snag::parse_derive_input(input).ok());
    known_spans(input, spans_);
    check_spans_known(out, spans_);
    check_answer_encoding(out);
    if (input_well_formed) check_host_tokens(out);
  }

 private:
  // Output that prints and lexes back to the same tokens holds only tokens the host can build:
  // a bad identifier or literal would lex to other tokens, or not at all, in any surroundings.
  // So the output is lexed once, and its tokens one by one only to name the bad one.
  void check_host_tokens(const snag::TokenStream& out) {
    snag::Result<snag::TokenStream> again = snag::TokenStream{};
    if (reprints(out, reprint_, again)) return;
    std::string what;
    check(tokens_well_formed(out, &what), "output holds a token the host cannot build", what);
    check_reprints(out, reprint_);
  }

  std::vector<snag::Span> spans_;
  ReprintBuffers reprint_;
};

inline void check_output(const snag::TokenStream& input, const snag::TokenStream& out,
                         bool input_well_formed) {
  OutputChecker().check_output(input, out, input_well_formed);
}

// The top-level runs of a stream that look like one item each: cut after every `;` and every
// brace group, so `#[derive(Error)] struct A {..} enum B {..} struct C(u8);` gives three runs.
inline std::vector<snag::TokenStream> item_runs(const snag::TokenStream& tokens) {
  std::vector<snag::TokenStream> runs;
  snag::TokenStream current;
  for (const snag::TokenTree& t : tokens) {
    current.push_back(t);
    if (t.is_punct(';') || t.is_group(snag::Delimiter::Brace)) {
      runs.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) runs.push_back(std::move(current));
  return runs;
}

}  // namespace snag_fuzz
