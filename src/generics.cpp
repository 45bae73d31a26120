#include "src/generics.hpp"

namespace snagwell {

ParamsInScope::ParamsInScope(const snag::Generics& generics) {
  for (const snag::GenericParam& p : generics.params) {
    if (p.kind == snag::GenericParam::Kind::Type) names_.emplace(p.ident().text);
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
  for (const snag::PathSegment& segment : ty.path.segments) {
    if (segment.args != snag::PathSegment::Args::AngleBracketed) continue;
    for (const snag::GenericArgument& arg : segment.arguments) {
      if (arg.kind == snag::GenericArgument::Kind::Type && arg.type) crawl(in_scope, *arg.type, found);
    }
  }
}

void InferredBounds::insert(snag::TokenRange ty, snag::TokenRange bound) {
  std::string key = snag::to_string(ty);
  auto [it, inserted] = table_.try_emplace(key);
  if (inserted) order_.emplace_back(key, TokenStream(ty));
  Entry& entry = it->second;
  if (!entry.texts.insert(snag::to_string(bound)).second) return;
  if (!entry.bounds.empty()) {
    entry.bounds.push_back(TokenTree::punct('+', snag::Spacing::Alone, snag::call_site));
  }
  snag::append(entry.bounds, bound);
}

snag::WhereClause InferredBounds::augment_where_clause(const snag::Generics& generics) const {
  snag::WhereClause clause = generics.where_clause;
  for (const auto& [key, ty] : order_) {
    TokenStream predicate = ty;
    predicate.push_back(TokenTree::punct(':', snag::Spacing::Alone, snag::call_site));
    snag::append(predicate, table_.at(key).bounds);
    clause.push_predicate(predicate);
  }
  return clause;
}

}  // namespace snagwell
