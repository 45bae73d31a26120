// Bound inference: which fields mention a type parameter, and the where-clause predicates one
// generated implementation needs.
#pragma once

#include <string>
#include <string_view>

#include "platform/string_index.hpp"
#include "platform/syntax.hpp"
#include "platform/vec.hpp"

namespace snagwell {

using snag::TokenStream;
using snag::TokenTree;

class ParamsInScope {
 public:
  explicit ParamsInScope(const snag::Generics& generics);
  bool intersects(const snag::Type& ty) const;
  bool contains(std::string_view name) const { return names_.contains(name); }

 private:
  snag::StringIndex names_;
};

void crawl(const ParamsInScope& in_scope, const snag::Type& ty, bool& found);

class InferredBounds {
 public:
  void insert(snag::TokenRange ty, snag::TokenRange bound);
  snag::WhereClause augment_where_clause(const snag::Generics& generics) const;

 private:
  // The bounds of one type, in the order they were first inserted, each once.
  struct Predicate {
    TokenStream ty;
    snag::Vec<std::string> bound_texts;  // a few: one per kind of bound the expansion writes
    TokenStream bounds;
  };
  // The predicates in the order their types were first inserted, each at the number its type's
  // printed text has in `types_`.
  snag::StringIndex types_;
  snag::Vec<Predicate> predicates_;
};

}  // namespace snagwell
