// Token buffers as the Rust shim sends them, through the wire decoder and the derive, and through
// the C entry the shim calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "platform/wire.hpp"
#include "src/lib.hpp"

namespace {

struct Pass {
  bool decoded = false;
  snag::TokenStream input;
  snag::TokenStream output;  // the derive's output, or the decode error as compile errors
};

Pass run(const std::uint8_t* data, std::size_t size) {
  Pass p;
  auto tokens = snag::decode(data, size);
  if (tokens.ok()) {
    p.decoded = true;
    p.input = std::move(tokens.value());
    p.output = snagwell::derive_error(p.input);
  } else {
    snag_fuzz::check(!tokens.error().messages().empty(), "decode error without a message");
    tokens.error().to_compile_error(p.output);
  }
  return p;
}

// The C entry must answer 0 with the encoding of the output computed directly.
void check_entry(const std::uint8_t* data, std::size_t size, const snag::TokenStream& expected) {
  std::uint8_t* out = nullptr;
  std::size_t out_len = 0;
  int rc = snagwell_derive_error(data, size, 0, &out, &out_len);
  snag::Vec<std::uint8_t> bytes;
  if (out != nullptr) bytes = snag::Vec<std::uint8_t>(out, out + out_len);
  snagwell_free(out, out_len);
  snag_fuzz::check(rc == 0, "C entry failed", std::string(bytes.begin(), bytes.end()));
  snag_fuzz::check(bytes == snag::encode(expected), "C entry output differs from the derive's",
                   snag::to_string(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  snag_fuzz::Stopwatch first_clock;
  Pass first = run(data, size);
  double first_ms = first_clock.ms();
  snag_fuzz::Stopwatch second_clock;
  Pass second = run(data, size);
  double second_ms = second_clock.ms();
  snag_fuzz::check_time(first_ms < second_ms ? first_ms : second_ms, size);

  snag_fuzz::check(first.decoded == second.decoded, "decoding is not deterministic");
  snag_fuzz::check_deterministic(first.output, second.output);
  check_entry(data, size, first.output);
  if (!first.decoded) {
    snag_fuzz::check(snag_fuzz::compile_errors_prefix(first.output) == first.output.size(),
                     "a decode error renders as something other than compile errors",
                     snag::to_string(first.output));
    return 0;
  }

  // What decodes encodes back to a buffer that decodes to the same tokens.
  snag::Vec<std::uint8_t> again = snag::encode(first.input);
  auto round = snag::decode(again.data(), again.size());
  snag_fuzz::check(round.ok() && snag_fuzz::same_tokens(*round, first.input),
                   "decode, encode, decode changes the tokens");

  // The shim checks the tokens it builds; a buffer can name tokens rustc would refuse (or join
  // punctuation to a word), and those may pass through, so the token checks apply only to
  // inputs the host could have sent.
  bool well_formed =
      snag_fuzz::tokens_well_formed(first.input, nullptr) && snag_fuzz::reprints(first.input);
  snag_fuzz::check_output(first.input, first.output, well_formed);
  return 0;
}
