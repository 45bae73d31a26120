// A bug in this program, or a limit no derive input can sensibly reach, met where no `Result` can
// carry it: reading the wrong side of a result, a template that does not lex, a token text over
// 4 GiB. The entry points catch `std::exception` and report `what()` as an internal error.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace snag {

class InternalError : public std::exception {
 public:
  explicit InternalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace snag
