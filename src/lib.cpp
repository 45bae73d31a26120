// The C entry the Rust shim calls: one token buffer in, one token buffer (or a failure message)
// out. The core throws nothing (it is built without exceptions): a fault of the program that it
// records on the way (platform/internal_error.hpp) is the message here, in place of the output. The
// derive's diagnostics become `compile_error!` invocations here, the only form the host takes them
// in.
#include "src/lib.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/diag.hpp"
#include "platform/internal_error.hpp"
#include "platform/vec.hpp"
#include "platform/wire.hpp"

namespace snagwell {

snag::TokenStream derive_error(const snag::TokenStream& input, const Options& options) {
  Expansion expansion = expand(input, options);
  if (expansion.diagnostics.empty()) return std::move(expansion.tokens);
  snag::TokenStream out;
  snag::to_compile_error(expansion.diagnostics, out);
  snag::append(out, std::move(expansion.tokens));
  return out;
}

}  // namespace snagwell

namespace {

// Copies `bytes` into a buffer of our own that `snagwell_free` releases. False when even that
// allocation fails; the outputs are then left empty.
bool hand_out(const std::uint8_t* bytes, std::size_t size, std::uint8_t** out,
              std::size_t* out_len) {
  *out = nullptr;
  *out_len = 0;
  if (size == 0) return true;
  std::uint8_t* buf = new (std::nothrow) std::uint8_t[size];
  if (buf == nullptr) return false;
  std::memcpy(buf, bytes, size);
  *out = buf;
  *out_len = size;
  return true;
}

int fail(std::string_view message, std::uint8_t** out, std::size_t* out_len) {
  hand_out(reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), out, out_len);
  return 1;
}

}  // namespace

// A buffer that does not decode is a diagnostic of the input, so it answers 0 with that
// diagnostic as the token stream. An option bit this core does not know is a failure: the caller
// asked for something it would not get.
extern "C" int snagwell_derive_error(const std::uint8_t* in, std::size_t in_len,
                                     std::uint32_t options, std::uint8_t** out,
                                     std::size_t* out_len) {
  if (out == nullptr || out_len == nullptr) return 2;
  *out = nullptr;
  *out_len = 0;
  if ((options & ~snagwell::option_omit_provide) != 0) {
    return fail("unknown options " + std::to_string(options), out, out_len);
  }
  const snagwell::Options chosen{.provide = (options & snagwell::option_omit_provide) == 0};
  snag::Result<snag::TokenStream> input = snag::decode(in, in_len);
  snag::TokenStream result;
  if (input.ok()) {
    result = snagwell::derive_error(*input, chosen);
  } else {
    input.error().to_compile_error(result);
  }
  // A fault of this program met on the way replaces the output.
  if (std::string fault = snag::take_internal_error(); !fault.empty()) {
    return fail(fault, out, out_len);
  }
  snag::Vec<std::uint8_t> bytes = snag::encode(result);
  if (!hand_out(bytes.data(), bytes.size(), out, out_len)) {
    return fail("out of memory", out, out_len);
  }
  return 0;
}

extern "C" void snagwell_free(std::uint8_t* ptr, std::size_t len) {
  (void)len;
  delete[] ptr;
}
