/*
 * Holds error messages behind a pointer, renders them as tokens, and keeps a per-thread record of
 * internal faults. Rendering turns each message into a macro call appended to the caller's stream.
 * Faults take a separate path: one is stored until taken, while the aborting functions print to
 * stderr and never return.
 */
#include "diag.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal_error.hpp"
#include "literal.hpp"
#include "vec.hpp"

namespace snag {

Error::Error(std::string text, Span start, Span end) : messages_(new Vec<Message>()) {
  messages_->push_back({std::move(text), start, end});
}
Error::Error(std::string text, Span at) : Error(std::move(text), at, at) {}
// Deep copy: each error owns its list, and a null pointer stays null without allocating.
Error::Error(const Error& other)
    : messages_(other.messages_ ? new Vec<Message>(*other.messages_) : nullptr) {}
Error& Error::operator=(const Error& other) {
  // The temporary selects move assignment, so this does not call itself.
  if (this != &other) *this = Error(other);
  return *this;
}

void Error::free_messages(Vec<Message>* messages) noexcept { delete messages; }

namespace {
const Vec<Message> none;
}  // namespace

const Vec<Message>& Error::no_messages() { return none; }

Vec<Message>& Error::own_messages() {
  messages_ = new Vec<Message>();
  return *messages_;
}

void to_compile_error(const Vec<Message>& messages, TokenStream& out) {
  for (const Message& m : messages) {
    out.push_back(TokenTree::ident("compile_error", m.start));
    out.push_back(TokenTree::punct('!', Spacing::Alone, m.start));
    TokenStream inner;
    inner.push_back(TokenTree::literal(string_literal(m.text), m.end));
    out.push_back(make_group(Delimiter::Brace, std::move(inner), m.end));
  }
}

namespace {

// One derive call runs on one thread; calls on other threads keep their own record.
thread_local std::string recorded_fault;
// Kept apart from the text, so even an empty message counts as recorded.
thread_local bool fault_recorded = false;

}  // namespace

void report_internal_error(std::string message) {
  if (fault_recorded) return;
  recorded_fault = std::move(message);
  fault_recorded = true;
}

std::string take_internal_error() {
  // Without this reset, later reports on this thread would be dropped.
  fault_recorded = false;
  return std::move(recorded_fault);
}

void abort_internal_error(const std::string& message) {
  std::fprintf(stderr, "internal error in derive(Error): %s\n", message.c_str());
  std::abort();
}

void bad_result_access(const char* what) {
  abort_internal_error(std::string("read the ") + what + " of a result that holds none");
}

// The qualification is needed because the member's name hides the free function.
void Error::to_compile_error(TokenStream& out) const { snag::to_compile_error(messages(), out); }

}  // namespace snag
