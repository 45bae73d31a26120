/*
 * Chooses the source position that stands for a field in diagnostics.
 */
#include "src/span.hpp"

namespace snagwell {

Span member_span(const Member& member) { return member.named ? member.ident.span : member.span; }

}  // namespace snagwell
