// A bug in this program, or a limit no derive input can sensibly reach, met where no `Result` can
// carry it: a template that does not lex or a hole it is given no value for, a token text over
// 4 GiB. The core is built without exceptions, so such a fault is recorded for the thread's
// current derive call, the code goes on with a harmless stand-in (nothing rendered, an empty
// text), and the entry points take the record afterwards and report it as an internal error
// instead of the output. A fault after which no value can be produced at all (reading the side
// a result does not hold, a size that overflows) prints its message and aborts.
#pragma once

#include <string>

namespace snag {

// Records `message` unless an earlier fault is still recorded on this thread.
void report_internal_error(std::string message);

// The fault recorded on this thread since the last call, or an empty string; clears it.
std::string take_internal_error();

[[noreturn]] void abort_internal_error(const std::string& message);

}  // namespace snag
