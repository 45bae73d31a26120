/*
 * Finds out which types mention a generic type parameter, and gathers the bounds that a generated
 * where clause adds. A `ParamsInScope` is built from the declaration's generics and then queried
 * by type. An `InferredBounds` takes pairs of type and bound, which it finally appends to a copy
 * of the declared clause.
 */
#include "src/generics.hpp"

#include <string>
#include <utility>

namespace snagwell {

ParamsInScope::ParamsInScope(const snag::Generics& generics) {
  // Lifetime and const parameters are left out, so a type that mentions only those does not
  // intersect.
  for (const snag::GenericParam& p : generics.params) {
    if (p.kind == snag::GenericParam::Kind::Type) names_.insert(p.ident().text);
  }
}

bool ParamsInScope::intersects(const snag::Type& ty) const {
  bool found = false;
  crawl(*this, ty, found);
  return found;
}

// Types a macro substituted (`$t:ty`) are looked into like any other, so that a field declared
// through a macro gets the same bounds as one written out.
void crawl(const ParamsInScope& in_scope, const snag::Type& written, bool& found) {
  const snag::Type& ty = written.ungrouped();
  if (ty.kind != snag::Type::Kind::Path) return;
  if (!ty.qself) {
    if (const TokenTree* ident = ty.path.get_ident(); ident && in_scope.contains(ident->text)) {
      found = true;
    }
  }
  // Arguments are searched even when the path has a `qself`. For `Vec<Option<T>>` the recursion
  // passes through both lists to reach `T`; a reference or tuple ends it at the kind check above.
  for (const snag::PathSegment& segment : ty.path.segments) {
    if (segment.args != snag::PathSegment::Args::AngleBracketed) continue;
    for (const snag::GenericArgument& arg : segment.arguments) {
      if (arg.kind == snag::GenericArgument::Kind::Type && arg.type) crawl(in_scope, *arg.type, found);
    }
  }
}

// Inserting `T: Debug`, `T: Display` and `T: Debug` again leaves one predicate, `T: Debug +
// Display`.
void InferredBounds::insert(snag::TokenRange ty, snag::TokenRange bound) {
  const snag::StringIndex::Added type = types_.insert(snag::to_string(ty));
  if (type.added) predicates_.push_back({TokenStream(ty), {}, {}});
  Predicate& predicate = predicates_[type.index];
  std::string text = snag::to_string(bound);
  for (const std::string& seen : predicate.bound_texts) {
    if (seen == text) return;
  }
  predicate.bound_texts.push_back(std::move(text));
  if (!predicate.bounds.empty()) {
    predicate.bounds.push_back(TokenTree::punct('+', snag::Spacing::Alone, snag::call_site));
  }
  snag::append(predicate.bounds, bound);
}

snag::WhereClause InferredBounds::augment_where_clause(const snag::Generics& generics) const {
  snag::WhereClause clause = generics.where_clause;
  for (const Predicate& p : predicates_) {
    TokenStream predicate = p.ty;
    predicate.push_back(TokenTree::punct(':', snag::Spacing::Alone, snag::call_site));
    snag::append(predicate, p.bounds);
    clause.push_predicate(predicate);
  }
  return clause;
}

}  // namespace snagwell
