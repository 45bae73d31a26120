// Diagnostics: an error is one or more messages, each with a start and an end span. Fallible
// operations return `Result<T>`: the value or the error, never both.
#pragma once

#include <string>
#include <utility>
#include <new>

#include "token.hpp"
#include "vec.hpp"

namespace snag {

struct Message {
  std::string text;
  Span start = call_site;
  Span end = call_site;
};

struct Error {
  Vec<Message> messages;

  // Defined once in diag.cpp: every result and every propagated error would inline them.
  Error();
  Error(std::string text, Span start, Span end);
  Error(std::string text, Span at);
  Error(const Error&);
  Error& operator=(const Error&);
  Error(Error&&) noexcept;
  Error& operator=(Error&&) noexcept;
  ~Error();

  // An error spanning a token range from its first token to its last.
  static Error spanning(std::string text, TokenRange tokens) {
    return Error(std::move(text), first_span(tokens), last_span(tokens));
  }

  // `to_compile_error` below, for this error's messages.
  void to_compile_error(TokenStream& out) const;
};

// Renders every message as `compile_error! { "..." }`: the macro name and `!` carry the start span,
// the brace group and its literal carry the end span, so the host underlines the range. The name
// is not written `::core::compile_error`: a path's leading `::` resolves by the edition of its
// span, here the user's, and in a 2015 crate `::core` then means a module `core` of the crate root,
// which does not exist. The plain name finds the built-in macro in every edition, `no_std` or not
// (a macro of that name that the user brings into scope would take its place).
void to_compile_error(const Vec<Message>& messages, TokenStream& out);

struct Ok {};

// Aborts with a message: a result's `what` was read although it holds the other side.
[[noreturn]] void bad_result_access(const char* what);

// A tagged union rather than std::variant: the core instantiates a result for some thirty value
// types, and the variant's machinery for each of them cost about a tenth of the core's compile.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }
  Result(Error error) : ok_(false) {
    ::new (static_cast<void*>(&error_)) Error(std::move(error));
  }
  Result(Result&& other) : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
    } else {
      ::new (static_cast<void*>(&error_)) Error(std::move(other.error_));
    }
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&& other) {
    if (this != &other) {
      destroy();
      ok_ = other.ok_;
      if (ok_) {
        ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
      } else {
        ::new (static_cast<void*>(&error_)) Error(std::move(other.error_));
      }
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Reading the side a result does not hold is a bug in the caller, after which no value can be
  // produced: it aborts with a message rather than read the other member.
  T& value() {
    if (!ok_) bad_result_access("value");
    return value_;
  }
  const T& value() const {
    if (!ok_) bad_result_access("value");
    return value_;
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  Error& error() {
    if (ok_) bad_result_access("error");
    return error_;
  }
  const Error& error() const {
    if (ok_) bad_result_access("error");
    return error_;
  }

 private:
  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Error();
    }
  }

  union {
    T value_;
    Error error_;
  };
  bool ok_;
};

using Status = Result<Ok>;

}  // namespace snag

// C++'s `?` for `Result`: on an error, return it from the enclosing function (whose result type
// takes an `Error`); otherwise go on. `SNAG_TRY(expr)` discards the value;
// `SNAG_TRY_ASSIGN(target, expr)` moves it into `target`, which may be a declaration
// (`SNAG_TRY_ASSIGN(auto attrs, parse_outer_attributes(c));`). A macro, not a function, since
// only a macro can return from its caller.
#define SNAG_TRY(expr)                                      \
  do {                                                      \
    if (auto snag_try_result_ = (expr); !snag_try_result_)  \
      return std::move(snag_try_result_.error());           \
  } while (false)

#define SNAG_TRY_ASSIGN(target, expr) \
  SNAG_TRY_ASSIGN_IMPL_(SNAG_TRY_CONCAT_(snag_try_result_, __LINE__), target, expr)
#define SNAG_TRY_CONCAT_(a, b) SNAG_TRY_CONCAT2_(a, b)
#define SNAG_TRY_CONCAT2_(a, b) a##b
#define SNAG_TRY_ASSIGN_IMPL_(result, target, expr) \
  auto result = (expr);                             \
  if (!result) return std::move(result.error());    \
  target = std::move(*result)
