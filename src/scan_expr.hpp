// Passes over one expression of a format-argument list without a full expression grammar: a
// table-driven state machine that stops before the `,` ending the expression or at the end.
#pragma once

#include "platform/diag.hpp"
#include "platform/parse.hpp"

namespace snagwell {

snag::Status scan_expr(snag::Cursor& input);

}  // namespace snagwell
