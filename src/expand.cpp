#include "src/expand.hpp"

#include <string>
#include <utility>

#include "platform/quote.hpp"
#include "platform/vec.hpp"
#include "src/fmt.hpp"
#include "src/generics.hpp"
#include "src/prop.hpp"
#include "src/span.hpp"
#include "src/valid.hpp"

namespace snagwell {

using snag::Result;
using snag::Spacing;
using snag::Template;
using snag::TokenRange;
using snag::TokenWriter;

namespace {

constexpr Span default_span = snag::call_site;

// For a hole that holds nothing in this place.
constexpr auto nothing = [](TokenStream&) {};

// A fixed token run written as text, for the constants below, each made once.
TokenStream constant(std::string_view text) {
  TokenStream out;
  Template(text).render(out, {});
  return out;
}

// `#[allow(deprecated)]`, written only where the declaration deprecates the type, a variant or a
// field: naming those in a pattern, a path or a field access warns, since the lint looks at the
// user's own tokens the generated code repeats, and the code cannot avoid naming them. Without
// any `#[deprecated]` nothing is allowed, so a crate that forbids the lint can use the derive;
// one that forbids it and deprecates a field of a derived type still gets rustc's E0453 here.
// (A deprecated type's name in the implementation headers is not covered by these.)
struct AllowDeprecated {
  bool needed = false;
  void operator()(TokenStream& out) const {
    if (!needed) return;
    static const Template t("#[allow(deprecated)]");
    t.render(out, {});
  }
};

bool is_deprecated(const snag::Vec<snag::Attribute>& attrs) {
  for (const snag::Attribute& attr : attrs) {
    const TokenTree* ident = attr.path_ident();
    if (ident && !ident->raw && ident->text == "deprecated") return true;
  }
  return false;
}

bool any_deprecated(const snag::Vec<Field>& fields) {
  for (const Field& f : fields) {
    if (is_deprecated(f.node->attrs)) return true;
  }
  return false;
}

AllowDeprecated allow_deprecated(const Struct& s) {
  return {is_deprecated(s.node->attrs) || any_deprecated(s.fields)};
}

AllowDeprecated allow_deprecated(const Enum& e) {
  if (is_deprecated(e.node->attrs)) return {true};
  for (const Variant& v : e.variants) {
    if (is_deprecated(v.node->attrs) || any_deprecated(v.fields)) return {true};
  }
  return {false};
}

// The declaration's generics as every implementation header uses them.
struct SplitGenerics {
  TokenStream impl_generics;
  TokenStream type_generics;
  const snag::WhereClause& where_clause;  // the declaration's own
};

SplitGenerics split(const snag::Generics& generics) {
  SplitGenerics s{{}, {}, generics.where_clause};
  generics.impl_generics_to_tokens(s.impl_generics);
  generics.type_generics_to_tokens(s.type_generics);
  return s;
}

const TokenStream& request_ident() {
  static const TokenStream request{TokenTree::ident("request", default_span)};
  return request;
}

const TokenStream& self_keyword() {
  static const TokenStream self{TokenTree::ident("Self", default_span)};
  return self;
}

// `self` and the bindings a generated method makes are resolved by their span's hygiene, so they
// keep the call site whatever span the code around them carries: an attribute or field name
// handed in by a `macro_rules!` invocation belongs to the invocation, where the method's `self`
// parameter and its bindings are out of reach.
const TokenStream& self_value() {
  static const TokenStream self{TokenTree::ident("self", default_span)};
  return self;
}

const TokenStream& transparent_binding() {
  static const TokenStream transparent{TokenTree::ident("transparent", default_span)};
  return transparent;
}

const TokenStream& error_bound() {
  static const TokenStream bound = constant("std::error::Error");
  return bound;
}

const TokenStream& static_error_bound() {
  static const TokenStream bound = constant("std::error::Error + 'static");
  return bound;
}

// The tokens of the field's type, or of the `T` of a type written `Option<T>`.
TokenRange unoptional_tokens(const Field& field) {
  const snag::Type* param = type_parameter_of_option(*field.ty);
  return param ? param->tokens : field.ty->tokens;
}

// `ENUM::VARIANT`.
void variant_path(TokenStream& out, const TokenTree& enum_ident, const Variant& v) {
  out.push_back(enum_ident);
  snag::append_path_sep(out, default_span);
  out.push_back(v.ident);
}

// `request.provide_ref::<Backtrace>(...)` for the type's own backtrace, reached through `self`
// (structs) or bound as `backtrace` (enum arms).
void self_provide_struct(TokenStream& out, const Field& bt) {
  TokenTree member = bt.member.token();
  if (type_is_option(*bt.ty)) {
    static const Template t(
        "if let ::core::option::Option::Some(backtrace) = &self.#member {"
        "  request.provide_ref::<std::backtrace::Backtrace>(backtrace);"
        "}");
    t.render(out, {{"member", member}});
  } else {
    static const Template t("request.provide_ref::<std::backtrace::Backtrace>(&self.#member);");
    t.render(out, {{"member", member}});
  }
}

void self_provide_binding(TokenStream& out, const Field& bt) {
  if (type_is_option(*bt.ty)) {
    static const Template t(
        "if let ::core::option::Option::Some(backtrace) = backtrace {"
        "  request.provide_ref::<std::backtrace::Backtrace>(backtrace);"
        "}");
    t.render(out, {});
  } else {
    static const Template t("request.provide_ref::<std::backtrace::Backtrace>(backtrace);");
    t.render(out, {});
  }
}

void use_provide(TokenStream& out) {
  static const Template t("use snagwell::__private::SnagwellProvide as _;");
  t.render(out, {});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Driver and fallback.

Expansion expand(const TokenStream& input, const Options& options) {
  auto node = snag::parse_derive_input(input);
  if (!node) return Expansion{std::move(node.error().messages()), {}};
  return derive(node.value(), options);
}

Expansion derive(const snag::DeriveInput& node, const Options& options) {
  auto tokens = try_expand(node, options);
  if (tokens) return Expansion{{}, std::move(tokens.value())};
  return fallback(node, std::move(tokens.error()));
}

namespace {

// Rewrites the shorthand of every display record against the fields of its struct or variant.
// An enum's own record is not rewritten: each variant holds its own copy of it.
void expand_shorthands(Input& input) {
  if (input.is_struct()) {
    Struct& s = input.struct_item;
    if (s.attrs.display) expand_shorthand(*s.attrs.display, s.fields);
    return;
  }
  for (Variant& v : input.enum_item.variants) {
    if (v.attrs.display) expand_shorthand(*v.attrs.display, v.fields);
  }
}

}  // namespace

Result<TokenStream> try_expand(const snag::DeriveInput& node, const Options& options) {
  if (node.body_too_deep) return *node.body_too_deep;
  SNAG_TRY_ASSIGN(Input input, from_parsed(node));
  expand_shorthands(input);
  SNAG_TRY(validate(input));
  if (input.is_struct()) return impl_struct(std::move(input.struct_item), options);
  return impl_enum(std::move(input.enum_item), options);
}

namespace {

// The implementation headers every expansion writes, the fallback's included.
//
// No lint is allowed on them: an `#[allow]` of a lint the user's crate forbids is an error. The
// paths the output writes at the call site are in the derive's expansion, where rustc does not
// report unnecessary qualifications; those written at a user's span (a transparent type's
// forwarding) start with `::`, which the lint leaves alone.

// `impl std::error::Error for NAME WHERE { METHODS }`, with the attributes of every generated
// implementation.
void error_impl(TokenStream& out, const SplitGenerics& g, const TokenTree& ident,
                TokenWriter where_clause, TokenWriter methods) {
  static const Template t(
      "#[automatically_derived]"
      "impl #impl_generics std::error::Error for #ident #ty_generics #where_clause {"
      "  #methods"
      "}");
  t.render(out, {{"impl_generics", g.impl_generics},
                 {"ident", ident},
                 {"ty_generics", g.type_generics},
                 {"where_clause", where_clause},
                 {"methods", methods}});
}

// `impl ::core::fmt::Display for NAME WHERE { ATTRS fn fmt(..) -> ::core::fmt::Result { BODY } }`.
void display_impl(TokenStream& out, const SplitGenerics& g, const TokenTree& ident,
                  TokenWriter where_clause, TokenWriter fn_attrs, TokenWriter body) {
  static const Template t(
      "#[automatically_derived]"
      "impl #impl_generics ::core::fmt::Display for #ident #ty_generics #where_clause {"
      "  #fn_attrs"
      "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
      "    #body"
      "  }"
      "}");
  t.render(out, {{"impl_generics", g.impl_generics},
                 {"ident", ident},
                 {"ty_generics", g.type_generics},
                 {"where_clause", where_clause},
                 {"fn_attrs", fn_attrs},
                 {"body", body}});
}

}  // namespace

Expansion fallback(const snag::DeriveInput& node, snag::Error error) {
  Expansion out;
  out.diagnostics = std::move(error.messages());
  SplitGenerics g = split(node.generics);

  // `where OWN, for<'workaround> NAME<..>: Debug,` keeps the error-trait implementation from
  // claiming more than the type can give, without asking anything of a well-formed program.
  const snag::WhereClause& own = node.generics.where_clause;
  auto predicates = [&](TokenStream& o) {
    snag::append(o, own.predicates);
    if (own.predicate_count != 0 && !own.trailing_comma) {
      o.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
    }
  };
  auto fallback_where = [&](TokenStream& o) {
    static const Template t(
        "where #predicates for<'workaround> #ident #ty_generics : ::core::fmt::Debug,");
    t.render(o, {{"predicates", predicates},
                 {"ident", node.ident},
                 {"ty_generics", g.type_generics}});
  };
  error_impl(out.tokens, g, node.ident, fallback_where, nothing);

  auto unreachable = [](TokenStream& o) {
    static const Template t("::core::unreachable!()");
    t.render(o, {});
  };
  display_impl(out.tokens, g, node.ident, own, nothing, unreachable);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Generation helpers.

void fields_pat(TokenStream& out, const snag::Vec<Field>& fields) {
  TokenStream inner;
  if (!fields.empty()) inner.reserve(2 * fields.size() - 1);
  bool named = !fields.empty() && fields.front().member.named;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) inner.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
    const Member& m = fields[i].member;
    TokenTree local = m.binding();
    // A named field bound to another name than its own is written `field: local`.
    if (m.named && !(local.text == m.ident.text && local.raw == m.ident.raw)) {
      inner.push_back(m.ident);
      inner.push_back(TokenTree::punct(':', Spacing::Alone, default_span));
    }
    inner.push_back(std::move(local));
  }
  out.push_back(snag::make_group(fields.empty() || named ? snag::Delimiter::Brace
                                                         : snag::Delimiter::Parenthesis,
                                 std::move(inner), default_span));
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


void unoptional_type(TokenStream& out, const Field& field) {
  snag::append(out, unoptional_tokens(field));
}

void use_as_display(TokenStream& out, bool flag) {
  if (!flag) return;
  static const Template t("use snagwell::__private::AsDisplay as _;");
  t.render(out, {});
}

void from_initializer(TokenStream& out, const Field& from_field, const Field* backtrace_field) {
  auto value = [&](TokenStream& o) {
    if (type_is_option(*from_field.ty)) {
      static const Template t("::core::option::Option::Some(source)");
      t.render(o, {});
    } else {
      o.push_back(TokenTree::ident("source", default_span));
    }
  };
  auto backtrace = [&](TokenStream& o) {
    if (!backtrace_field) return;
    TokenTree bt_member = backtrace_field->member.token();
    if (type_is_option(*backtrace_field->ty)) {
      static const Template t(
          "#member: ::core::option::Option::Some(std::backtrace::Backtrace::capture()),");
      t.render(o, {{"member", bt_member}});
    } else {
      static const Template t(
          "#member: ::core::convert::From::from(std::backtrace::Backtrace::capture()),");
      t.render(o, {{"member", bt_member}});
    }
  };
  static const Template t("{ #member: #value, #backtrace }");
  t.render(out,
           {{"member", from_field.member.token()}, {"value", value}, {"backtrace", backtrace}});
}

// ---------------------------------------------------------------------------------------------
// Pieces shared by both expansions.

namespace {

// The error trait's `source` and `provide` methods around their bodies, for structs and enums.
void source_method(TokenStream& out, TokenWriter attrs, TokenWriter body) {
  static const Template t(
      "#attrs "
      "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> {"
      "  use snagwell::__private::AsDynError as _;"
      "  #body"
      "}");
  t.render(out, {{"attrs", attrs}, {"body", body}});
}

void provide_method(TokenStream& out, TokenWriter attrs, TokenWriter body) {
  static const Template t(
      "#attrs "
      "fn provide<'_request>(&'_request self, #request: &mut std::error::Request<'_request>) {"
      "  #body"
      "}");
  t.render(out, {{"attrs", attrs}, {"request", request_ident()}, {"body", body}});
}

void from_impl(TokenStream& out, const SplitGenerics& g, const TokenTree& ident, const Field& from,
               TokenWriter constructor, const Field* backtrace, TokenWriter allow_deprecated) {
  static const Template t(
      "#[automatically_derived]"
      "impl #impl_generics ::core::convert::From<#from_type> for #ident #ty_generics #where_clause {"
      "  #allow_deprecated "
      "  fn from(source: #from_type) -> Self {"
      "    #constructor #initializer"
      "  }"
      "}");
  auto from_type = [&](TokenStream& o) { unoptional_type(o, from); };
  auto initializer = [&](TokenStream& o) { from_initializer(o, from, backtrace); };
  t.render(out, {{"impl_generics", g.impl_generics},
                 {"from_type", from_type},
                 {"ident", ident},
                 {"ty_generics", g.type_generics},
                 {"where_clause", g.where_clause},
                 {"constructor", constructor},
                 {"initializer", initializer},
                 {"allow_deprecated", allow_deprecated}});
}

// The error-trait bounds of a struct or variant: its transparent field's type, or its source
// field's (without `Option`), when that mentions a type parameter.
void insert_source_bounds(InferredBounds& bounds, const Attrs& attrs,
                          const snag::Vec<Field>& fields) {
  if (attrs.transparent) {
    const Field& only = fields.front();
    if (only.contains_type_param) bounds.insert(only.ty->tokens, TokenRange(error_bound()));
  } else if (const Field* source = source_field(fields)) {
    if (source->contains_type_param) {
      bounds.insert(unoptional_tokens(*source), TokenRange(static_error_bound()));
    }
  }
}

void insert_self_bounds(InferredBounds& bounds, const snag::Generics& generics) {
  if (!generics.has_type_param()) return;
  TokenStream debug;
  emit_tokens(Trait::Debug, debug);
  bounds.insert(TokenRange(self_keyword()), TokenRange(debug));
  TokenStream display;
  emit_tokens(Trait::Display, display);
  bounds.insert(TokenRange(self_keyword()), TokenRange(display));
}

void insert_display_bounds(InferredBounds& bounds, const PlaceholderTraits& implied,
                           const snag::Vec<Field>& fields) {
  for (const auto& [position, trait] : implied) {
    if (position >= fields.size()) continue;
    const Field& f = fields[position];
    if (!f.contains_type_param) continue;
    TokenStream bound;
    emit_tokens(trait, bound);
    bounds.insert(f.ty->tokens, TokenRange(bound));
  }
}

// `.as_ref()?` at the field's span when a source field is written `Option<...>`, so that
// `source()` returns what it holds.
void source_as_ref(TokenStream& out, const Field& source) {
  if (!type_is_option(*source.ty)) return;
  static const Template t(".as_ref()?");
  t.render(out, member_span(source.member), {});
}

// Passes the request on to the source field, reached through `value` (`self.field` in a struct,
// the binding `source` in an enum arm); `by_ref` borrows it for the `Option` form. Fixed tokens
// carry `s`, the request keeps the call site.
void source_provide(TokenStream& out, const Field& src, Span s, TokenWriter value, bool by_ref) {
  if (type_is_option(*src.ty)) {
    auto borrowed = [&](TokenStream& o) {
      if (by_ref) o.push_back(TokenTree::punct('&', Spacing::Alone, s));
      value(o);
    };
    static const Template t(
        "if let ::core::option::Option::Some(source) = #value {"
        "  source.snagwell_provide(#request);"
        "}");
    t.render(out, s, {{"value", borrowed}, {"request", request_ident()}});
  } else {
    static const Template t("#value.snagwell_provide(#request);");
    t.render(out, s, {{"value", value}, {"request", request_ident()}});
  }
}

// A transparent type's backtrace is its only field's: the request goes on to that field as the
// error it forwards `source` to, reached as `self.MEMBER` in a struct and through the binding
// `transparent` in an enum arm. Every fixed token carries the `transparent` keyword's span, as in
// `source`; the request keeps the call site.
void transparent_provide(TokenStream& out, const TransparentAttr& attr, const Member* self_member) {
  auto value = [&](TokenStream& o) {
    if (self_member) {
      static const Template t("#self.#member");
      t.render(o, attr.span, {{"self", self_value()}, {"member", self_member->token()}});
    } else {
      snag::append(o, transparent_binding());
    }
  };
  static const Template t(
      "use snagwell::__private::AsDynError as _; "
      "::std::error::Error::provide(#value.as_dyn_error(), #request);");
  t.render(out, attr.span, {{"value", value}, {"request", request_ident()}});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Structs.

TokenStream impl_struct(Struct input, const Options& options) {
  SplitGenerics g = split(*input.generics);
  const AllowDeprecated deprecated = allow_deprecated(input);
  const TokenTree& ident = input.ident;
  const Field* source = source_field(input);
  const Field* bt = backtrace_field(input);

  InferredBounds error_bounds;
  insert_source_bounds(error_bounds, input.attrs, input.fields);
  insert_self_bounds(error_bounds, *input.generics);

  auto source_body = [&](TokenStream& o) {
    if (input.attrs.transparent) {
      static const Template t("::std::error::Error::source(#self.#member.as_dyn_error())");
      t.render(o, input.attrs.transparent->span,
               {{"self", self_value()}, {"member", input.fields.front().member.token()}});
      return;
    }
    auto dyn_error = [&](TokenStream& d) {
      static const Template t("#self.#member #as_ref .as_dyn_error()");
      auto as_ref = [&](TokenStream& a) { source_as_ref(a, *source); };
      t.render(d, source_span(*source),
               {{"self", self_value()}, {"member", source->member.token()}, {"as_ref", as_ref}});
    };
    static const Template t("::core::option::Option::Some(#dyn_error)");
    t.render(o, {{"dyn_error", dyn_error}});
  };
  auto provide_body = [&](TokenStream& o) {
    if (input.attrs.transparent) {
      transparent_provide(o, *input.attrs.transparent, &input.fields.front().member);
      return;
    }
    if (!source) {
      self_provide_struct(o, *bt);
      return;
    }
    Span s = member_span(source->member);
    auto field = [&](TokenStream& f) {
      static const Template t("#self.#member");
      t.render(f, s, {{"self", self_value()}, {"member", source->member.token()}});
    };
    use_provide(o);
    source_provide(o, *source, s, field, true);
    if (!(source->member == bt->member)) self_provide_struct(o, *bt);
  };
  auto methods = [&](TokenStream& o) {
    if (input.attrs.transparent || source) source_method(o, deprecated, source_body);
    if (bt && options.provide) provide_method(o, deprecated, provide_body);
  };

  // The error-trait implementation comes first in the output.
  TokenStream out;
  error_impl(out, g, ident, error_bounds.augment_where_clause(*input.generics), methods);

  // The `Display` implementation.
  if (input.attrs.transparent) {
    InferredBounds display_bounds;
    insert_display_bounds(display_bounds, {{0, Trait::Display}}, input.fields);
    auto body = [&](TokenStream& o) {
      static const Template t("::core::fmt::Display::fmt(&self.#member, __formatter)");
      t.render(o, {{"member", input.fields.front().member.token()}});
    };
    display_impl(out, g, ident, display_bounds.augment_where_clause(*input.generics), deprecated,
                 body);
  } else if (input.attrs.display) {
    const Display& display = *input.attrs.display;
    InferredBounds display_bounds;
    insert_display_bounds(display_bounds, display.placeholder_traits, input.fields);
    auto body = [&](TokenStream& o) {
      static const Template t(
          "#use_as_display "
          "let Self #pat = self;"
          "#display");
      auto use_line = [&](TokenStream& u) { use_as_display(u, display.uses_as_display); };
      auto pat = [&](TokenStream& p) { fields_pat(p, input.fields); };
      auto tokens = [&](TokenStream& d) { display.emit_tokens(d); };
      t.render(o, {{"use_as_display", use_line}, {"pat", pat}, {"display", tokens}});
    };
    display_impl(out, g, ident, display_bounds.augment_where_clause(*input.generics), deprecated,
                 body);
  }

  if (const Field* from = from_field(input)) {
    auto constructor = [&](TokenStream& o) { o.push_back(ident); };
    from_impl(out, g, ident, *from, constructor, distinct_backtrace_field(input.fields),
              deprecated);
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
void match_arms(TokenStream& out, std::size_t count, Arm arm) {
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < count; ++i) {
    arm(out, i);
    if (i == 0 && count > 1) out.reserve(start + (out.size() - start) * count);
  }
}

void source_arm(TokenStream& out, const TokenTree& enum_ident, const Variant& v) {
  auto path = [&](TokenStream& o) { variant_path(o, enum_ident, v); };
  if (v.attrs.transparent) {
    const Field& only = v.fields.front();
    auto value = [&](TokenStream& o) {
      static const Template t("::std::error::Error::source(#transparent.as_dyn_error())");
      t.render(o, v.attrs.transparent->span, {{"transparent", transparent_binding()}});
    };
    static const Template t("#path { #member: transparent } => #value,");
    t.render(out, {{"path", path}, {"member", only.member.token()}, {"value", value}});
  } else if (const Field* src = source_field(v)) {
    auto as_ref = [&](TokenStream& o) { source_as_ref(o, *src); };
    auto as_dyn = [&](TokenStream& o) {
      static const Template t(".as_dyn_error()");
      t.render(o, source_span(*src), {});
    };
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

void source_provide_binding(TokenStream& out, const Field& src, Span s) {
  auto binding = [](TokenStream& o) { o.push_back(TokenTree::ident("source", default_span)); };
  source_provide(out, src, s, binding, false);
}

void provide_arm(TokenStream& out, const TokenTree& enum_ident, const Variant& v) {
  auto path = [&](TokenStream& o) { variant_path(o, enum_ident, v); };
  const Field* bt = backtrace_field(v);
  const Field* src = source_field(v);
  if (bt && v.attrs.transparent) {
    auto body = [&](TokenStream& o) { transparent_provide(o, *v.attrs.transparent, nullptr); };
    static const Template t("#path { #member: transparent } => { #body }");
    t.render(out, {{"path", path}, {"member", bt->member.token()}, {"body", body}});
  } else if (bt && src && !bt->attrs.backtrace) {
    auto body = [&](TokenStream& o) {
      use_provide(o);
      source_provide_binding(o, *src, member_span(src->member));
      self_provide_binding(o, *bt);
    };
    static const Template t("#path { #bt: backtrace, #src: source, .. } => { #body }");
    t.render(out, {{"path", path},
                   {"bt", bt->member.token()},
                   {"src", src->member.token()},
                   {"body", body}});
  } else if (bt && src && bt->member == src->member) {
    auto body = [&](TokenStream& o) {
      use_provide(o);
      source_provide_binding(o, *src, member_span(bt->member));
    };
    static const Template t("#path { #bt: source, .. } => { #body }");
    t.render(out, {{"path", path}, {"bt", bt->member.token()}, {"body", body}});
  } else if (bt) {
    auto body = [&](TokenStream& o) { self_provide_binding(o, *bt); };
    static const Template t("#path { #bt: backtrace, .. } => { #body }");
    t.render(out, {{"path", path}, {"bt", bt->member.token()}, {"body", body}});
  } else {
    static const Template t("#path {..} => {}");
    t.render(out, {{"path", path}});
  }
}

// The traits a variant's display asks of its fields: its placeholders', or `Display` of the only
// field of a transparent variant.
const PlaceholderTraits& implied_traits(const Variant& v) {
  static const PlaceholderTraits only_display{{0, Trait::Display}};
  return v.attrs.display ? v.attrs.display->placeholder_traits : only_display;
}

// `PATH PATTERN => BODY ,`
void display_arm(TokenStream& out, const TokenTree& enum_ident, const Variant& v) {
  variant_path(out, enum_ident, v);
  fields_pat(out, v.fields);
  static const Template arrow("=>");
  arrow.render(out, {});
  if (v.attrs.display) {
    v.attrs.display->emit_tokens(out);
  } else {
    TokenTree only = v.fields.front().member.binding();
    static const Template t("::core::fmt::Display::fmt(#only, __formatter)");
    t.render(out, {{"only", only}});
  }
  out.push_back(TokenTree::punct(',', Spacing::Alone, default_span));
}

}  // namespace

TokenStream impl_enum(Enum input, const Options& options) {
  SplitGenerics g = split(*input.generics);
  const AllowDeprecated deprecated = allow_deprecated(input);
  const TokenTree& ident = input.ident;
  const std::size_t count = input.variants.size();

  InferredBounds error_bounds;
  for (const Variant& v : input.variants) insert_source_bounds(error_bounds, v.attrs, v.fields);
  insert_self_bounds(error_bounds, *input.generics);

  // `#[allow(deprecated)] match self { ARMS }`, each arm written by `arm`.
  auto match_self = [&](auto arm) {
    return [&, arm](TokenStream& o) {
      auto arms = [&](TokenStream& a) {
        match_arms(a, count, [&](TokenStream& out, std::size_t i) { arm(out, input.variants[i]); });
      };
      static const Template t("#allow_deprecated match self { #arms }");
      t.render(o, {{"allow_deprecated", deprecated}, {"arms", arms}});
    };
  };
  auto methods = [&](TokenStream& o) {
    if (has_source(input)) {
      source_method(o, nothing, match_self([&](TokenStream& arm, const Variant& v) {
                      source_arm(arm, ident, v);
                    }));
    }
    if (options.provide && has_backtrace(input)) {
      provide_method(o, nothing, match_self([&](TokenStream& arm, const Variant& v) {
                       provide_arm(arm, ident, v);
                     }));
    }
  };

  TokenStream out;
  error_impl(out, g, ident, error_bounds.augment_where_clause(*input.generics), methods);

  if (has_display(input)) {
    InferredBounds display_bounds;
    bool as_display = false;
    for (const Variant& v : input.variants) {
      if (v.attrs.display && v.attrs.display->uses_as_display) as_display = true;
      insert_display_bounds(display_bounds, implied_traits(v), v.fields);
    }
    auto body = [&](TokenStream& o) {
      static const Template t(
          "#use_as_display "
          "#allow_deprecated "
          "match #void_deref self { #arms }");
      auto use_line = [&](TokenStream& u) { use_as_display(u, as_display); };
      auto void_deref = [&](TokenStream& d) {
        if (count == 0) d.push_back(TokenTree::punct('*', Spacing::Alone, default_span));
      };
      auto arms = [&](TokenStream& a) {
        match_arms(a, count, [&](TokenStream& arm, std::size_t i) {
          display_arm(arm, ident, input.variants[i]);
        });
      };
      t.render(o, {{"use_as_display", use_line},
                   {"allow_deprecated", deprecated},
                   {"void_deref", void_deref},
                   {"arms", arms}});
    };
    display_impl(out, g, ident, display_bounds.augment_where_clause(*input.generics), nothing,
                 body);
  }

  // The `From` implementations have nearly the same size; room for all that remain is reserved
  // after the first, as for the arms of a match.
  std::size_t from_count = 0;
  for (const Variant& v : input.variants) {
    if (from_field(v)) ++from_count;
  }
  for (const Variant& v : input.variants) {
    const Field* from = from_field(v);
    if (!from) continue;
    const std::size_t start = out.size();
    auto path = [&](TokenStream& o) { variant_path(o, ident, v); };
    from_impl(out, g, ident, *from, path, distinct_backtrace_field(v.fields), deprecated);
    if (from_count > 1) {
      out.reserve(out.size() + (out.size() - start) * (from_count - 1));
      from_count = 0;
    }
  }
  return out;
}

}  // namespace snagwell
