// The expression scanner on its own, over a lexed argument list: scan one expression, expect a
// `,` or the end, step over the comma, repeat.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/lexer.hpp"
#include "src/scan_expr.hpp"

namespace {

// Text that lexes is scanned twice over the same token stream, and both passes must stop at the
// same places with the same outcome and messages. Each pass yields a list of stops, checking
// cursor movement on the way, and the lists are then compared. A scanner error is an accepted
// result as long as its first message has text; a broken check aborts the process.
struct Stop {
  std::size_t offset;  // where the scan of one expression stopped
  bool ok;
  snag::Vec<snag::Message> messages;
};

std::vector<Stop> scan_all(const snag::TokenStream& tokens) {
  std::vector<Stop> stops;
  snag::Cursor cursor(tokens);
  while (!cursor.eof()) {
    const snag::TokenTree* before = cursor.position();
    snag::Status status = snagwell::scan_expr(cursor);
    // The offset counts top-level tokens from the start of the stream: `a, b` gives stops at 1 and
    // 3.
    Stop stop{static_cast<std::size_t>(cursor.position() - tokens.data()), status.ok(), {}};
    snag_fuzz::check(cursor.position() >= before && cursor.position() <= cursor.end(),
                     "scanner moved the cursor backwards or past the end");
    if (!status.ok()) {
      stop.messages = status.error().messages();
      snag_fuzz::check(!stop.messages.empty() && !stop.messages[0].text.empty(),
                       "scanner error without a message");
      stops.push_back(std::move(stop));
      // An error ends the pass, so a failed stop can only be the last one.
      break;
    }
    stops.push_back(std::move(stop));
    if (cursor.eof()) break;
    // A scan that succeeds stops before the `,` that ends the expression.
    snag_fuzz::check(cursor.peek()->is_punct(','), "scanner stopped before something not a `,`",
                     snag::to_string(cursor.rest()));
    // Stepping over the comma guarantees progress even if the scan consumed nothing. After a
    // trailing comma the loop ends without another stop.
    cursor.advance();
  }
  return stops;
}

bool same_stops(const std::vector<Stop>& a, const std::vector<Stop>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Equal message counts are established here, before the loop below indexes both lists with one
    // counter.
    if (a[i].offset != b[i].offset || a[i].ok != b[i].ok ||
        a[i].messages.size() != b[i].messages.size()) {
      return false;
    }
    for (std::size_t k = 0; k < a[i].messages.size(); ++k) {
      const snag::Message& x = a[i].messages[k];
      const snag::Message& y = b[i].messages[k];
      if (x.text != y.text || x.start != y.start || x.end != y.end) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  snag::SourceMap map("fuzz.rs", std::string(reinterpret_cast<const char*>(data), size));
  auto tokens = snag::lex(map);
  if (!tokens.ok()) return 0;

  snag_fuzz::Stopwatch first_clock;
  std::vector<Stop> first = scan_all(*tokens);
  double first_ms = first_clock.ms();
  snag_fuzz::Stopwatch second_clock;
  std::vector<Stop> second = scan_all(*tokens);
  double second_ms = second_clock.ms();
  snag_fuzz::check_time(first_ms < second_ms ? first_ms : second_ms, size);
  snag_fuzz::check(same_stops(first, second), "second scan stopped elsewhere");
  return 0;
}
