#include "src/expand.hpp"

#include <string>
#include <utility>

#include "platform/quote.hpp"
#include "src/generics.hpp"
#include "src/lib.hpp"
#include "src/prop.hpp"
#include "src/span.hpp"
#include "src/valid.hpp"

namespace snagwell {

using snag::Result;
using snag::Spacing;
using snag::Template;

namespace {

constexpr Span default_span = snag::call_site;

// A fixed token run written as text, lexed once.
TokenStream fixed(const Template& t) {
  TokenStream out;
  t.render(out, {});
  return out;
}

TokenStream tokens_of(const snag::Type& ty) { return TokenStream(ty.tokens); }

TokenStream trait_tokens(Trait t) {
  TokenStream out;
  emit_tokens(t, out);
  return out;
}

// The identifier `fields_pat` binds a field to: its name, or `_` and its index.
TokenTree binding(const Member& m) {
  if (m.named) return m.ident;
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about `"_" + std::to_string(..)`.
  std::string name = "_";
  name += std::to_string(m.index);
  return TokenTree::ident(name, m.span);
}

struct SplitGenerics {
  TokenStream impl_generics;
  TokenStream type_generics;
  TokenStream where_clause;
};

SplitGenerics split(const snag::Generics& generics) {
  SplitGenerics s;
  generics.impl_generics_to_tokens(s.impl_generics);
  generics.type_generics_to_tokens(s.type_generics);
  generics.where_clause_to_tokens(s.where_clause);
  return s;
}

TokenStream where_tokens(const snag::WhereClause& clause) {
  TokenStream out;
  clause.to_tokens(out);
  return out;
}

const TokenStream& request_ident() {
  static const TokenStream request{TokenTree::ident("request", default_span)};
  return request;
}

const TokenStream& self_keyword() {
  static const TokenStream self{TokenTree::ident("Self", default_span)};
  return self;
}

const TokenStream& error_bound() {
  static const Template t("std::error::Error");
  static const TokenStream bound = fixed(t);
  return bound;
}

const TokenStream& static_error_bound() {
  static const Template t("std::error::Error + 'static");
  static const TokenStream bound = fixed(t);
  return bound;
}

// `request.provide_ref::<Backtrace>(...)` for the type's own backtrace bound as `backtrace`
// (enum arms) or reached through `self` (structs).
TokenStream self_provide_struct(const Field& bt) {
  TokenStream out;
  TokenTree member = bt.member.token();
  if (bt.option_param) {
    static const Template t(
        "if let ::core::option::Option::Some(backtrace) = &self.#member {"
        "  request.provide_ref::<std::backtrace::Backtrace>(backtrace);"
        "}");
    t.render(out, {{"member", member}});
  } else {
    static const Template t("request.provide_ref::<std::backtrace::Backtrace>(&self.#member);");
    t.render(out, {{"member", member}});
  }
  return out;
}

TokenStream self_provide_binding(const Field& bt) {
  TokenStream out;
  if (bt.option_param) {
    static const Template t(
        "if let ::core::option::Option::Some(backtrace) = backtrace {"
        "  request.provide_ref::<std::backtrace::Backtrace>(backtrace);"
        "}");
    t.render(out, {});
  } else {
    static const Template t("request.provide_ref::<std::backtrace::Backtrace>(backtrace);");
    t.render(out, {});
  }
  return out;
}

const TokenStream& use_provide() {
  static const Template t("use snagwell::__private::SnagwellProvide as _;");
  static const TokenStream line = fixed(t);
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Driver and fallback.

TokenStream derive_error(const TokenStream& input) {
  auto node = snag::parse_derive_input(input);
  if (!node) {
    TokenStream out;
    node.error().to_compile_error(out);
    return out;
  }
  return derive(node.value());
}

TokenStream derive(const snag::DeriveInput& node) {
  auto tokens = try_expand(node);
  if (tokens) return std::move(tokens.value());
  return fallback(node, std::move(tokens.error()));
}

Result<TokenStream> try_expand(const snag::DeriveInput& node) {
  if (node.body_too_deep) return *node.body_too_deep;
  auto input = from_parsed(node);
  if (!input) return std::move(input.error());
  if (auto status = validate(input.value()); !status) return std::move(status.error());
  if (auto* s = std::get_if<Struct>(&input.value())) return impl_struct(std::move(*s));
  return impl_enum(std::move(std::get<Enum>(input.value())));
}

TokenStream fallback(const snag::DeriveInput& node, snag::Error error) {
  TokenStream out;
  error.to_compile_error(out);
  SplitGenerics g = split(node.generics);
  TokenStream ident{node.ident};

  // `where OWN, for<'workaround> NAME<..>: Debug,` keeps the error-trait implementation from
  // claiming more than the type can give, without asking anything of a well-formed program.
  const snag::WhereClause& own = node.generics.where_clause;
  TokenStream predicates = own.predicates;
  if (own.predicate_count != 0 && !own.trailing_comma) {
    predicates.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
  }
  static const Template fallback_where(
      "where #predicates for<'workaround> #ident #ty_generics : ::core::fmt::Debug,");
  TokenStream where_clause;
  fallback_where.render(where_clause, {{"predicates", predicates},
                                       {"ident", ident},
                                       {"ty_generics", g.type_generics}});

  static const Template impls(
      "#[allow(unused_qualifications)]"
      "#[automatically_derived]"
      "impl #impl_generics std::error::Error for #ident #ty_generics #fallback_where {}"
      "#[allow(unused_qualifications)]"
      "#[automatically_derived]"
      "impl #impl_generics ::core::fmt::Display for #ident #ty_generics #where_clause {"
      "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
      "    ::core::unreachable!()"
      "  }"
      "}");
  impls.render(out, {{"impl_generics", g.impl_generics},
                     {"ident", ident},
                     {"ty_generics", g.type_generics},
                     {"fallback_where", where_clause},
                     {"where_clause", g.where_clause}});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Generation helpers.

TokenStream fields_pat(const std::vector<Field>& fields) {
  TokenStream inner;
  if (!fields.empty()) inner.reserve(2 * fields.size() - 1);
  bool named = !fields.empty() && fields.front().member.named;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) inner.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
    inner.push_back(binding(fields[i].member));
  }
  TokenStream out;
  out.push_back(snag::make_group(fields.empty() || named ? snag::Delimiter::Brace
                                                         : snag::Delimiter::Parenthesis,
                                 std::move(inner), default_span));
  return out;
}

const snag::Type* type_parameter_of_option(const snag::Type& written) {
  const snag::Type& ty = written.ungrouped();
  if (ty.kind != snag::Type::Kind::Path || ty.path.segments.empty()) return nullptr;
  const snag::PathSegment& last = ty.path.segments.back();
  if (!last.ident.is_ident("Option")) return nullptr;
  if (last.args != snag::PathSegment::Args::AngleBracketed || last.arguments.size() != 1) {
    return nullptr;
  }
  const snag::GenericArgument& arg = last.arguments.front();
  if (arg.kind != snag::GenericArgument::Kind::Type || !arg.type) return nullptr;
  return arg.type.get();
}

bool type_is_option(const snag::Type& ty) { return type_parameter_of_option(ty) != nullptr; }

TokenStream unoptional_type(const snag::Type& ty) {
  if (const snag::Type* inner = type_parameter_of_option(ty)) return TokenStream(inner->tokens);
  return TokenStream(ty.tokens);
}

TokenStream unoptional_type(const Field& field) {
  if (field.option_param) return TokenStream(field.option_param->tokens);
  return TokenStream(field.ty->tokens);
}

TokenStream use_as_display(bool flag) {
  if (!flag) return {};
  static const Template t("use snagwell::__private::AsDisplay as _;");
  return fixed(t);
}

TokenStream from_initializer(const Field& from_field, const Field* backtrace_field) {
  TokenTree from_member = from_field.member.token();
  TokenStream value;
  if (from_field.option_param) {
    static const Template t("::core::option::Option::Some(source)");
    t.render(value, {});
  } else {
    value.push_back(TokenTree::ident("source", default_span));
  }
  TokenStream backtrace;
  if (backtrace_field) {
    TokenTree bt_member = backtrace_field->member.token();
    if (backtrace_field->option_param) {
      static const Template t(
          "#member: ::core::option::Option::Some(std::backtrace::Backtrace::capture()),");
      t.render(backtrace, {{"member", bt_member}});
    } else {
      static const Template t(
          "#member: ::core::convert::From::from(std::backtrace::Backtrace::capture()),");
      t.render(backtrace, {{"member", bt_member}});
    }
  }
  static const Template t("{ #member: #value, #backtrace }");
  TokenStream out;
  t.render(out, {{"member", from_member}, {"value", value}, {"backtrace", backtrace}});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Pieces shared by both expansions.

namespace {

TokenStream source_method(TokenStream body) {
  static const Template t(
      "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> {"
      "  use snagwell::__private::AsDynError as _;"
      "  #body"
      "}");
  TokenStream out;
  t.render(out, {{"body", std::move(body)}});
  return out;
}

TokenStream error_impl(const SplitGenerics& g, const TokenStream& ident, TokenStream where_clause,
                       TokenStream methods) {
  static const Template t(
      "#[allow(unused_qualifications)]"
      "#[automatically_derived]"
      "impl #impl_generics std::error::Error for #ident #ty_generics #where_clause {"
      "  #methods"
      "}");
  TokenStream out;
  t.render(out, {{"impl_generics", g.impl_generics},
                 {"ident", ident},
                 {"ty_generics", g.type_generics},
                 {"where_clause", std::move(where_clause)},
                 {"methods", std::move(methods)}});
  return out;
}

TokenStream from_impl(const SplitGenerics& g, const TokenStream& ident, const Field& from,
                      const TokenStream& constructor, const Field* backtrace) {
  static const Template t(
      "#[allow(unused_qualifications)]"
      "#[automatically_derived]"
      "impl #impl_generics ::core::convert::From<#from_type> for #ident #ty_generics #where_clause {"
      "  #[allow(deprecated)]"
      "  fn from(source: #from_type) -> Self {"
      "    #constructor #initializer"
      "  }"
      "}");
  TokenStream from_type = unoptional_type(from);
  TokenStream initializer = from_initializer(from, backtrace);
  TokenStream out;
  t.render(out, {{"impl_generics", g.impl_generics},
                 {"from_type", from_type},
                 {"ident", ident},
                 {"ty_generics", g.type_generics},
                 {"where_clause", g.where_clause},
                 {"constructor", constructor},
                 {"initializer", std::move(initializer)}});
  return out;
}

// For a source field: its bound when its type mentions a type parameter, and `.as_ref()?` (at the
// field's span) when it is written `Option<...>`, so that `source()` returns what it holds.
TokenStream source_bound_and_as_ref(const Field& source, InferredBounds& error_bounds) {
  if (source.contains_type_param) {
    error_bounds.insert(unoptional_type(source), static_error_bound());
  }
  TokenStream as_ref;
  if (source.option_param) {
    static const Template t(".as_ref()?");
    t.render(as_ref, member_span(source.member), {});
  }
  return as_ref;
}

// Passes the request on to the source field, reached through `value` (`self.field` in a struct,
// the binding `source` in an enum arm); `by_ref` borrows it for the `Option` form. Fixed tokens
// carry `s`, the request keeps the call site.
TokenStream source_provide(const Field& src, Span s, const TokenStream& value, bool by_ref) {
  TokenStream out;
  if (src.option_param) {
    TokenStream borrowed;
    if (by_ref) borrowed.push_back(TokenTree::punct('&', snag::Spacing::Alone, s));
    snag::append(borrowed, value);
    static const Template t(
        "if let ::core::option::Option::Some(source) = #value {"
        "  source.snagwell_provide(#request);"
        "}");
    t.render(out, s, {{"value", borrowed}, {"request", request_ident()}});
  } else {
    static const Template t("#value.snagwell_provide(#request);");
    t.render(out, s, {{"value", value}, {"request", request_ident()}});
  }
  return out;
}

void insert_self_bounds(InferredBounds& bounds, const snag::Generics& generics) {
  if (!generics.has_type_param()) return;
  bounds.insert(self_keyword(), trait_tokens(Trait::Debug));
  bounds.insert(self_keyword(), trait_tokens(Trait::Display));
}

void insert_display_bounds(InferredBounds& bounds, const PlaceholderTraits& implied,
                           const std::vector<Field>& fields) {
  for (const auto& [position, trait] : implied) {
    if (position >= fields.size()) continue;
    const Field& f = fields[position];
    if (f.contains_type_param) bounds.insert(tokens_of(*f.ty), trait_tokens(trait));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Structs.

TokenStream impl_struct(Struct input) {
  SplitGenerics g = split(*input.generics);
  TokenStream ident{input.ident};
  InferredBounds error_bounds;

  // The `source` method.
  TokenStream source_body;
  const Field* source = source_field(input);
  if (input.attrs.transparent) {
    const Field& only = input.fields.front();
    if (only.contains_type_param) error_bounds.insert(tokens_of(*only.ty), error_bound());
    static const Template t("std::error::Error::source(self.#member.as_dyn_error())");
    t.render(source_body, input.attrs.transparent->span, {{"member", only.member.token()}});
  } else if (source) {
    TokenStream as_ref = source_bound_and_as_ref(*source, error_bounds);
    TokenStream dyn_error;
    static const Template dyn("self.#member #as_ref .as_dyn_error()");
    dyn.render(dyn_error, source_span(*source),
               {{"member", source->member.token()}, {"as_ref", as_ref}});
    static const Template some("::core::option::Option::Some(#dyn_error)");
    some.render(source_body, {{"dyn_error", dyn_error}});
  }
  TokenStream methods;
  if (!source_body.empty()) snag::append(methods, source_method(std::move(source_body)));

  // The `provide` method.
  if (const Field* bt = backtrace_field(input)) {
    TokenStream body;
    if (source) {
      Span s = member_span(source->member);
      TokenStream field;
      static const Template self_field("self.#member");
      self_field.render(field, s, {{"member", source->member.token()}});
      snag::append(body, use_provide());
      snag::append(body, source_provide(*source, s, field, true));
      if (!(source->member == bt->member)) snag::append(body, self_provide_struct(*bt));
    } else {
      body = self_provide_struct(*bt);
    }
    static const Template t(
        "fn provide<'_request>(&'_request self, request: &mut std::error::Request<'_request>) {"
        "  #body"
        "}");
    t.render(methods, {{"body", std::move(body)}});
  }

  // The `Display` implementation.
  TokenStream display_impl;
  std::optional<TokenStream> display_body;
  PlaceholderTraits implied;
  if (input.attrs.transparent) {
    implied = {{0, Trait::Display}};
    static const Template t("::core::fmt::Display::fmt(&self.#member, __formatter)");
    display_body.emplace();
    t.render(*display_body, {{"member", input.fields.front().member.token()}});
  } else if (input.attrs.display) {
    const Display& display = *input.attrs.display;
    implied = display.placeholder_traits;
    TokenStream use_line = use_as_display(display.uses_as_display);
    TokenStream pat = fields_pat(input.fields);
    TokenStream tokens;
    display.emit_tokens(tokens);
    static const Template t(
        "#use_as_display"
        "#[allow(unused_variables, deprecated)]"
        "let Self #pat = self;"
        "#display");
    display_body.emplace();
    t.render(*display_body, {{"use_as_display", use_line}, {"pat", pat}, {"display", tokens}});
  }
  if (display_body) {
    InferredBounds display_bounds;
    insert_display_bounds(display_bounds, implied, input.fields);
    TokenStream where_clause = where_tokens(display_bounds.augment_where_clause(*input.generics));
    static const Template t(
        "#[allow(unused_qualifications)]"
        "#[automatically_derived]"
        "impl #impl_generics ::core::fmt::Display for #ident #ty_generics #where_clause {"
        "  #[allow(clippy::used_underscore_binding)]"
        "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
        "    #body"
        "  }"
        "}");
    t.render(display_impl, {{"impl_generics", g.impl_generics},
                            {"ident", ident},
                            {"ty_generics", g.type_generics},
                            {"where_clause", std::move(where_clause)},
                            {"body", std::move(*display_body)}});
  }

  // The error-trait implementation comes first in the output.
  insert_self_bounds(error_bounds, *input.generics);
  TokenStream out = error_impl(g, ident, where_tokens(error_bounds.augment_where_clause(*input.generics)),
                               std::move(methods));
  snag::append(out, std::move(display_impl));
  if (const Field* from = from_field(input)) {
    snag::append(out, from_impl(g, ident, *from, ident, distinct_backtrace_field(input.fields)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Enums.

namespace {

// One `match` body: `arm(out, i)` appends the arm of variant `i`. The arms of one match have nearly
// the same number of top-level trees, so room for all of them is reserved after the first: the
// body of a large enum is then written once instead of being moved to a new buffer at every
// doubling, and fresh pages are touched once.
template <class Arm>
TokenStream match_arms(std::size_t count, Arm arm) {
  TokenStream out;
  for (std::size_t i = 0; i < count; ++i) {
    arm(out, i);
    if (i == 0 && count > 1) out.reserve(out.size() * count);
  }
  return out;
}

TokenStream variant_path(const TokenStream& enum_ident, const Variant& v) {
  TokenStream out;
  out.reserve(enum_ident.size() + 3);
  snag::append(out, enum_ident);
  snag::append_path_sep(out, default_span);
  out.push_back(v.ident);
  return out;
}

// The arm builders append to the `match` body being built, so that no arm needs a stream of its own.
void source_arm(TokenStream& out, const TokenStream& path, const Variant& v,
                InferredBounds& error_bounds) {
  if (v.attrs.transparent) {
    const Field& only = v.fields.front();
    if (only.contains_type_param) error_bounds.insert(tokens_of(*only.ty), error_bound());
    TokenStream value;
    static const Template source("std::error::Error::source(transparent.as_dyn_error())");
    source.render(value, v.attrs.transparent->span, {});
    static const Template t("#path { #member: transparent } => #value,");
    t.render(out, {{"path", path}, {"member", only.member.token()}, {"value", std::move(value)}});
  } else if (const Field* src = source_field(v)) {
    TokenStream as_ref = source_bound_and_as_ref(*src, error_bounds);
    TokenStream as_dyn;
    static const Template dyn(".as_dyn_error()");
    dyn.render(as_dyn, source_span(*src), {});
    static const Template t(
        "#path { #member: source, .. } => ::core::option::Option::Some(source #as_ref #as_dyn),");
    t.render(out, {{"path", path},
                   {"member", src->member.token()},
                   {"as_ref", as_ref},
                   {"as_dyn", as_dyn}});
  } else {
    static const Template t("#path {..} => ::core::option::Option::None,");
    t.render(out, {{"path", path}});
  }
}

TokenStream source_provide_binding(const Field& src, Span s) {
  TokenStream binding{TokenTree::ident("source", default_span)};
  return source_provide(src, s, binding, false);
}

void provide_arm(TokenStream& out, const TokenStream& path, const Variant& v) {
  const Field* bt = backtrace_field(v);
  const Field* src = source_field(v);
  if (bt && src && !bt->attrs.backtrace) {
    TokenStream body = use_provide();
    snag::append(body, source_provide_binding(*src, member_span(src->member)));
    snag::append(body, self_provide_binding(*bt));
    static const Template t("#path { #bt: backtrace, #src: source, .. } => { #body }");
    t.render(out, {{"path", path},
                   {"bt", bt->member.token()},
                   {"src", src->member.token()},
                   {"body", std::move(body)}});
  } else if (bt && src && bt->member == src->member) {
    TokenStream body = use_provide();
    snag::append(body, source_provide_binding(*src, member_span(bt->member)));
    static const Template t("#path { #bt: source, .. } => { #body }");
    t.render(out, {{"path", path}, {"bt", bt->member.token()}, {"body", std::move(body)}});
  } else if (bt) {
    static const Template t("#path { #bt: backtrace, .. } => { #body }");
    t.render(out, {{"path", path}, {"bt", bt->member.token()}, {"body", self_provide_binding(*bt)}});
  } else {
    static const Template t("#path {..} => {}");
    t.render(out, {{"path", path}});
  }
}

// `PATH PATTERN => BODY ,`
void display_arm(TokenStream& out, const TokenStream& path, const Variant& v,
                 InferredBounds& display_bounds) {
  snag::append(out, path);
  snag::append(out, fields_pat(v.fields));
  static const Template arrow("=>");
  arrow.render(out, {});
  static const PlaceholderTraits only_display{{0, Trait::Display}};
  const PlaceholderTraits* implied = &only_display;
  if (v.attrs.display) {
    implied = &v.attrs.display->placeholder_traits;
    v.attrs.display->emit_tokens(out);
  } else {
    TokenTree only = binding(v.fields.front().member);
    static const Template t("::core::fmt::Display::fmt(#only, __formatter)");
    t.render(out, {{"only", only}});
  }
  insert_display_bounds(display_bounds, *implied, v.fields);
  out.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
}

}  // namespace

TokenStream impl_enum(Enum input) {
  SplitGenerics g = split(*input.generics);
  TokenStream ident{input.ident};
  InferredBounds error_bounds;
  std::vector<TokenStream> paths;
  paths.reserve(input.variants.size());
  for (const Variant& v : input.variants) paths.push_back(variant_path(ident, v));

  TokenStream methods;
  if (has_source(input)) {
    TokenStream arms = match_arms(input.variants.size(), [&](TokenStream& out, std::size_t i) {
      source_arm(out, paths[i], input.variants[i], error_bounds);
    });
    static const Template t(
        "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> {"
        "  use snagwell::__private::AsDynError as _;"
        "  #[allow(deprecated)]"
        "  match self { #arms }"
        "}");
    t.render(methods, {{"arms", std::move(arms)}});
  }
  if (has_backtrace(input)) {
    TokenStream arms = match_arms(input.variants.size(), [&](TokenStream& out, std::size_t i) {
      provide_arm(out, paths[i], input.variants[i]);
    });
    static const Template t(
        "fn provide<'_request>(&'_request self, #request: &mut std::error::Request<'_request>) {"
        "  #[allow(deprecated)]"
        "  match self { #arms }"
        "}");
    t.render(methods, {{"request", request_ident()}, {"arms", std::move(arms)}});
  }

  TokenStream display_impl;
  if (has_display(input)) {
    InferredBounds display_bounds;
    bool as_display = false;
    TokenStream arms = match_arms(input.variants.size(), [&](TokenStream& out, std::size_t i) {
      const Variant& v = input.variants[i];
      if (v.attrs.display && v.attrs.display->uses_as_display) as_display = true;
      display_arm(out, paths[i], v, display_bounds);
    });
    TokenStream void_deref;
    if (input.variants.empty()) void_deref.push_back(TokenTree::punct('*', Spacing::Alone, default_span));
    TokenStream where_clause = where_tokens(display_bounds.augment_where_clause(*input.generics));
    static const Template t(
        "#[allow(unused_qualifications)]"
        "#[automatically_derived]"
        "impl #impl_generics ::core::fmt::Display for #ident #ty_generics #where_clause {"
        "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
        "    #use_as_display"
        "    #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]"
        "    match #void_deref self { #arms }"
        "  }"
        "}");
    t.render(display_impl, {{"impl_generics", g.impl_generics},
                            {"ident", ident},
                            {"ty_generics", g.type_generics},
                            {"where_clause", std::move(where_clause)},
                            {"use_as_display", use_as_display(as_display)},
                            {"void_deref", void_deref},
                            {"arms", std::move(arms)}});
  }

  insert_self_bounds(error_bounds, *input.generics);
  TokenStream out = error_impl(g, ident, where_tokens(error_bounds.augment_where_clause(*input.generics)),
                               std::move(methods));
  snag::append(out, std::move(display_impl));
  // The `From` implementations have nearly the same size; room for all that remain is reserved
  // after the first, as for the arms of a match.
  std::size_t from_count = 0;
  for (const Variant& v : input.variants) {
    if (from_field(v)) ++from_count;
  }
  for (std::size_t i = 0; i < input.variants.size(); ++i) {
    const Variant& v = input.variants[i];
    if (const Field* from = from_field(v)) {
      TokenStream impl = from_impl(g, ident, *from, paths[i], distinct_backtrace_field(v.fields));
      if (from_count > 1) {
        out.reserve(out.size() + impl.size() * from_count);
        from_count = 0;
      }
      snag::append(out, std::move(impl));
    }
  }
  return out;
}

}  // namespace snagwell
