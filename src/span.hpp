// The span a field's member is reported under.
#pragma once

#include "src/ast.hpp"

namespace snagwell {

// A named member's identifier span, or the span stored with a positional member.
Span member_span(const Member& member);

}  // namespace snagwell
