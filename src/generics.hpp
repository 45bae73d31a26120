// Bound inference: which fields mention a type parameter, and the where-clause predicates one
// generated implementation needs.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/syntax.hpp"
#include "platform/vec.hpp"

namespace snagwell {

using snag::TokenStream;
using snag::TokenTree;

class ParamsInScope {
 public:
  explicit ParamsInScope(const snag::Generics& generics);
  bool intersects(const snag::Type& ty) const;
  bool contains(std::string_view name) const { return names_.find(name) != names_.end(); }

 private:
  std::set<std::string, std::less<>> names_;
};

void crawl(const ParamsInScope& in_scope, const snag::Type& ty, bool& found);

class InferredBounds {
 public:
  void insert(snag::TokenRange ty, snag::TokenRange bound);
  snag::WhereClause augment_where_clause(const snag::Generics& generics) const;

 private:
  struct Entry {
    std::set<std::string> texts;
    TokenStream bounds;
  };
  std::map<std::string, Entry> table_;
  snag::Vec<std::pair<std::string, TokenStream>> order_;
};

}  // namespace snagwell
