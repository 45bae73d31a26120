/*
 * Builds errors from message texts and renders them as Rust tokens, one macro call per message in
 * list order, appended to whatever the caller's stream already holds.
 */
#include "diag.hpp"

#include <string>

#include "internal_error.hpp"
#include "literal.hpp"
#include "vec.hpp"

namespace snag {

// Starts with no messages, so rendering it appends nothing.
Error::Error() = default;
Error::Error(std::string text, Span start, Span end) {
  messages.push_back({std::move(text), start, end});
}
Error::Error(std::string text, Span at) : Error(std::move(text), at, at) {}
Error::Error(const Error&) = default;
Error& Error::operator=(const Error&) = default;
Error::Error(Error&&) noexcept = default;
Error& Error::operator=(Error&&) noexcept = default;
Error::~Error() = default;

void to_compile_error(const Vec<Message>& messages, TokenStream& out) {
  for (const Message& m : messages) {
    out.push_back(TokenTree::ident("compile_error", m.start));
    out.push_back(TokenTree::punct('!', Spacing::Alone, m.start));
    TokenStream inner;
    inner.push_back(TokenTree::literal(string_literal(m.text), m.end));
    // Braces let the call stand as an item without the trailing `;` that parentheses would need.
    out.push_back(make_group(Delimiter::Brace, std::move(inner), m.end));
  }
}

void bad_result_access(const char* what) {
  throw InternalError(std::string("read the ") + what + " of a result that holds none");
}

// The `snag::` is needed: inside the member, the plain name finds the member itself and hides the
// free function.
void Error::to_compile_error(TokenStream& out) const { snag::to_compile_error(messages, out); }

}  // namespace snag
