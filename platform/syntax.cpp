#include "syntax.hpp"

#include <utility>

#include "syntax_parts.hpp"
#include "vec.hpp"

namespace snag {

Generics::Generics() = default;
Generics::Generics(Generics&&) noexcept = default;
Generics& Generics::operator=(Generics&&) noexcept = default;
Generics::~Generics() = default;

Field::Field() = default;
Field::Field(Field&&) noexcept = default;
Field& Field::operator=(Field&&) noexcept = default;
Field::~Field() = default;

Variant::Variant() = default;
Variant::Variant(Variant&&) noexcept = default;
Variant& Variant::operator=(Variant&&) noexcept = default;
Variant::~Variant() = default;

DeriveInput::DeriveInput() = default;
DeriveInput::DeriveInput(DeriveInput&&) noexcept = default;
DeriveInput& DeriveInput::operator=(DeriveInput&&) noexcept = default;
DeriveInput::~DeriveInput() = default;


// ---------------------------------------------------------------------------------------------
// Node methods.

const TokenTree& GenericParam::ident() const {
  static const TokenTree none;
  if (kind == Kind::Lifetime) {
    Cursor c(name.begin(), name.end(), call_site);
    const TokenTree* quote = c.eat_lifetime();
    return quote ? quote[1] : none;
  }
  return name.empty() ? none : name[0];
}

void WhereClause::push_predicate(const TokenStream& predicate) {
  if (predicate_count != 0 && !trailing_comma) {
    predicates.push_back(TokenTree::punct(',', Spacing::Alone, call_site));
  }
  append(predicates, predicate);
  ++predicate_count;
  trailing_comma = false;
}

void WhereClause::to_tokens(TokenStream& out) const {
  if (predicate_count == 0) return;
  out.push_back(where_token ? *where_token : TokenTree::ident("where", call_site));
  append(out, predicates);
}

bool Generics::has_type_param() const {
  for (const GenericParam& p : params) {
    if (p.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

namespace {

// `<` PIECE, PIECE `>` with the declaration's own angle brackets when it wrote them.
template <class Piece>
void angle_list(const Generics& g, TokenStream& out, Piece piece) {
  if (g.params.empty()) return;
  // The declaration's `<` keeps its span but not its spacing: in the input it may be joined to
  // an attribute's `#` that the pieces leave out, and it must not join what follows it here.
  TokenTree lt = g.lt ? *g.lt : TokenTree::punct('<', Spacing::Alone, call_site);
  lt.spacing = Spacing::Alone;
  out.push_back(lt);
  for (std::size_t i = 0; i < g.params.size(); ++i) {
    if (i != 0) out.push_back(TokenTree::punct(',', Spacing::Alone, call_site));
    append(out, piece(g.params[i]));
  }
  out.push_back(g.gt ? *g.gt : TokenTree::punct('>', Spacing::Alone, call_site));
}

}  // namespace

void Generics::impl_generics_to_tokens(TokenStream& out) const {
  angle_list(*this, out, [](const GenericParam& p) { return p.declaration; });
}

void Generics::type_generics_to_tokens(TokenStream& out) const {
  angle_list(*this, out, [](const GenericParam& p) { return p.name; });
}

// ---------------------------------------------------------------------------------------------
// Parsers of declarations: generics, where clauses, visibility, fields and variants. Attributes,
// types, paths and bounds are parsed in syntax_type.cpp.

namespace syntax_parts {

namespace {

bool is_too_deep(const Error& e) {
  return e.messages().size() == 1 && e.messages()[0].text == too_deep_message;
}

Result<TokenTree> name(Cursor& c) {
  if (!is_name(c.peek())) return c.error("expected identifier");
  return c.next();
}

// `'b + 'c`, possibly empty, with an optional trailing `+`.
Status lifetime_bounds(Cursor& c) {
  while (c.eat_lifetime()) {
    if (!c.peek_punct("+")) break;
    c.advance();
  }
  return Ok{};
}

// A const parameter's default: everything up to the `,` or `>` that ends the parameter. Groups
// are single trees, so a `>` inside `{ a > b }` is never seen.
Status const_default(Cursor& c) {
  Cursor start = c.fork();
  while (!c.eof() && !c.peek_punct(",") && !c.peek_punct(">")) c.advance();
  if (c.since(start).empty()) return c.error("expected expression");
  return Ok{};
}

}  // namespace

Result<Generics> generics(Cursor& c, Depth depth) {
  if (depth > max_depth) return too_deep(c);
  Generics g;
  if (!c.peek_punct("<")) return g;
  g.lt = c.next();
  while (!c.peek_punct(">")) {
    Cursor start = c.fork();
    SNAG_TRY(parse_outer_attributes(c));
    GenericParam p;
    Cursor name_start = c.fork();
    Lookahead la(c);
    if (la.check(c.peek_lifetime(), "lifetime")) {
      p.kind = GenericParam::Kind::Lifetime;
      c.eat_lifetime();
      p.name = c.since(name_start);
      if (peek_colon(c)) {
        c.advance();
        SNAG_TRY(lifetime_bounds(c));
      }
    } else if (la.peek_ident("const")) {
      p.kind = GenericParam::Kind::Const;
      c.advance();
      name_start = c.fork();
      SNAG_TRY(name(c));
      p.name = c.since(name_start);
      if (!peek_colon(c)) return c.error("expected `:`");
      c.advance();
      SNAG_TRY(type(c, depth + 1, true));
    } else if (la.check(is_name(c.peek()), "identifier")) {
      p.kind = GenericParam::Kind::Type;
      c.advance();
      p.name = c.since(name_start);
      if (peek_colon(c)) {
        c.advance();
        if (can_begin_bound(c)) {
          SNAG_TRY(bounds(c, depth + 1, true));
        }
      }
    } else {
      la.peek_punct(">");
      return la.error();
    }
    p.declaration = c.since(start);
    if (p.kind != GenericParam::Kind::Lifetime && peek_eq(c)) {
      c.advance();
      if (p.kind == GenericParam::Kind::Type) {
        SNAG_TRY(type(c, depth + 1, true));
      } else {
        SNAG_TRY(const_default(c));
      }
    }
    p.tokens = c.since(start);
    g.params.push_back(std::move(p));
    if (c.eat_punct(",")) continue;
    Lookahead end(c);
    end.peek_punct(",");
    if (!end.peek_punct(">")) return end.error();
  }
  g.gt = c.next();
  return g;
}

namespace {

Result<WhereClause> where_clause(Cursor& c, Depth depth) {
  WhereClause w;
  if (!c.peek_ident("where")) return w;
  w.where_token = c.next();
  Cursor start = c.fork();
  while (!c.eof() && !peek_group(c, Delimiter::Brace) && !c.peek_punct(";")) {
    if (c.eat_lifetime()) {
      if (!peek_colon(c)) return c.error("expected `:`");
      c.advance();
      SNAG_TRY(lifetime_bounds(c));
    } else {
      if (c.peek_ident("for") && c.peek_punct("<", 1)) {
        SNAG_TRY(bound_lifetimes(c, depth));
      }
      SNAG_TRY(type(c, depth + 1, true));
      if (!peek_colon(c)) return c.error("expected `:`");
      c.advance();
      if (can_begin_bound(c)) {
        SNAG_TRY(bounds(c, depth + 1, true));
      }
    }
    ++w.predicate_count;
    w.trailing_comma = c.eat_punct(",");
    if (!w.trailing_comma) break;
  }
  w.predicates = TokenStream(c.since(start));
  return w;
}

// Whether the parenthesised group after `pub` restricts it: `(crate)`, `(self)`, `(super)` or
// `(in path)`. Anything else is the type of a tuple field, as in `pub (A, B)`.
bool is_restriction(const TokenTree& group) {
  const TokenStream& s = group.group->stream;
  if (s.empty() || !s[0].is_ident()) return false;
  if (s[0].is_ident("in")) return true;
  return s.size() == 1 &&
         (s[0].is_ident("crate") || s[0].is_ident("self") || s[0].is_ident("super"));
}

Result<Visibility> visibility(Cursor& c) {
  Visibility vis;
  const TokenTree* t = c.peek();
  if (t && t->is_group(Delimiter::None)) {
    // `$vis:vis` arrives as an invisible group, empty for an inherited visibility.
    const TokenStream& inside = t->group->stream;
    if (inside.empty()) {
      c.advance();
      return vis;
    }
    if (!inside[0].is_ident("pub")) return vis;
    Cursor inner = Cursor::inside(*t);
    SNAG_TRY(visibility(inner));
    SNAG_TRY(expect_end(inner));
    vis.tokens = TokenRange(c.position(), c.position() + 1);
    c.advance();
    return vis;
  }
  if (!c.peek_ident("pub")) return vis;
  Cursor start = c.fork();
  c.advance();
  const TokenTree* group = c.peek();
  if (group && group->is_group(Delimiter::Parenthesis) && is_restriction(*group)) {
    Cursor inner = Cursor::inside(c.next());
    if (inner.eat_ident("in")) {
      SNAG_TRY(plain_path(inner, 0, PathStyle::Mod));
    } else {
      inner.advance();
    }
    SNAG_TRY(expect_end(inner));
  }
  vis.tokens = c.since(start);
  return vis;
}

// Fields inside `{ ... }` (named) or `( ... )` (unnamed).
Result<Fields> fields(const TokenTree& group, Fields::Kind kind) {
  Fields out;
  out.kind = kind;
  Cursor c = Cursor::inside(group);
  while (!c.eof()) {
    Cursor start = c.fork();
    Field f;
    SNAG_TRY_ASSIGN(f.attrs, parse_outer_attributes(c));
    SNAG_TRY_ASSIGN(f.vis, visibility(c));
    if (kind == Fields::Kind::Named) {
      SNAG_TRY_ASSIGN(f.ident, name(c));
      if (!peek_colon(c)) return c.error("expected `:`");
      c.advance();
    }
    SNAG_TRY_ASSIGN(f.ty, type(c, 0, true));
    f.tokens = c.since(start);
    out.fields.push_back(std::move(f));
    if (!c.eat_punct(",") && !c.eof()) return c.error("expected `,`");
  }
  return out;
}

Result<Vec<Variant>> variants(const TokenTree& group) {
  Vec<Variant> out;
  // About one variant per `,` on this level: reserving spares a large enum the moves of every
  // parsed variant each time the vector grows.
  std::size_t commas = 0;
  for (const TokenTree& t : group.group->stream) commas += t.is_punct(',') ? 1 : 0;
  out.reserve(commas + 1);
  Cursor c = Cursor::inside(group);
  while (!c.eof()) {
    Cursor start = c.fork();
    Variant v;
    SNAG_TRY_ASSIGN(v.attrs, parse_outer_attributes(c));
    // The language refuses a visibility on a variant after parsing it; it is read and dropped
    // here so that the compiler's own message is the one the user sees.
    SNAG_TRY(visibility(c));
    SNAG_TRY_ASSIGN(v.ident, name(c));
    if (peek_group(c, Delimiter::Brace) || peek_group(c, Delimiter::Parenthesis)) {
      const TokenTree& body = c.next();
      SNAG_TRY_ASSIGN(v.fields, fields(body, body.is_group(Delimiter::Brace)
                                                 ? Fields::Kind::Named
                                                 : Fields::Kind::Unnamed));
    }
    if (peek_eq(c)) {
      c.advance();
      // The discriminant: any expression, which ends at the next `,` outside a group. The
      // commas of a turbofish, `size_of::<(A, B)>` aside, `f::<A, B>()`, are not that `,`.
      Cursor expr = c.fork();
      while (!c.eof() && !c.peek_punct(",")) {
        if (c.peek_punct("::") && c.peek_punct("<", 2)) {
          c.advance(2);
          SNAG_TRY(generic_args(c, 1));
        } else {
          c.advance();
        }
      }
      v.discriminant = c.since(expr);
      if (v.discriminant.empty()) return c.error("expected expression");
    }
    v.tokens = c.since(start);
    out.push_back(std::move(v));
    if (!c.eat_punct(",") && !c.eof()) return c.error("expected `,`");
  }
  return out;
}

// Stores a parsed body in `into`. A body that nests deeper than the parsers go is still valid
// Rust (the compiler reads any depth): its error is kept in `d.body_too_deep` instead, so that the
// declaration's head is still there for whoever implements traits for it. Any other failure is
// the failure of the whole parse.
template <class T>
Status store_body(DeriveInput& d, Result<T> body, T& into) {
  if (body) {
    into = std::move(*body);
  } else if (is_too_deep(body.error())) {
    d.body_too_deep = std::move(body.error());
  } else {
    return std::move(body.error());
  }
  return Ok{};
}

}  // namespace

}  // namespace syntax_parts

// ---------------------------------------------------------------------------------------------
// Public parsers of declarations.

Result<Visibility> parse_visibility(Cursor& input) { return syntax_parts::visibility(input); }

Result<DeriveInput> parse_derive_input(Cursor& input) {
  using namespace syntax_parts;
  Cursor start = input.fork();
  DeriveInput d;
  SNAG_TRY_ASSIGN(d.attrs, parse_outer_attributes(input));
  SNAG_TRY_ASSIGN(d.vis, visibility(input));

  Lookahead la(input);
  if (la.peek_ident("struct")) {
    d.kind = DeriveInput::Kind::Struct;
  } else if (la.peek_ident("enum")) {
    d.kind = DeriveInput::Kind::Enum;
  } else if (la.check(input.peek_ident("union") && is_name(input.peek(1)), "`union`")) {
    // `union` is a keyword only where a name follows it.
    d.kind = DeriveInput::Kind::Union;
  } else {
    return la.error();
  }
  input.advance();
  SNAG_TRY_ASSIGN(d.ident, name(input));
  SNAG_TRY_ASSIGN(d.generics, generics(input, 0));

  switch (d.kind) {
    case DeriveInput::Kind::Struct: {
      Lookahead body(input);
      if (body.check(peek_group(input, Delimiter::Parenthesis), "`(`")) {
        d.fields.kind = Fields::Kind::Unnamed;
        SNAG_TRY(store_body(d, fields(input.next(), Fields::Kind::Unnamed), d.fields));
        bool had_where = input.peek_ident("where");
        SNAG_TRY_ASSIGN(d.generics.where_clause, where_clause(input, 0));
        Lookahead end(input);
        if (!had_where) end.peek_ident("where");
        if (!end.peek_punct(";")) return end.error();
        input.advance();
        break;
      }
      bool had_where = input.peek_ident("where");
      SNAG_TRY_ASSIGN(d.generics.where_clause, where_clause(input, 0));
      if (had_where) body = Lookahead(input);
      if (!had_where) body.peek_ident("where");
      if (body.check(peek_group(input, Delimiter::Brace), "`{`")) {
        d.fields.kind = Fields::Kind::Named;
        SNAG_TRY(store_body(d, fields(input.next(), Fields::Kind::Named), d.fields));
      } else if (body.peek_punct(";")) {
        input.advance();
        d.fields.kind = Fields::Kind::Unit;
      } else {
        return body.error();
      }
      break;
    }
    case DeriveInput::Kind::Union:
    case DeriveInput::Kind::Enum: {
      bool had_where = input.peek_ident("where");
      SNAG_TRY_ASSIGN(d.generics.where_clause, where_clause(input, 0));
      Lookahead body(input);
      if (!had_where) body.peek_ident("where");
      if (!body.check(peek_group(input, Delimiter::Brace), "`{`")) return body.error();
      const TokenTree& group = input.next();
      if (d.kind == DeriveInput::Kind::Union) {
        d.fields.kind = Fields::Kind::Named;
        SNAG_TRY(store_body(d, fields(group, Fields::Kind::Named), d.fields));
      } else {
        SNAG_TRY(store_body(d, variants(group), d.variants));
      }
      break;
    }
  }
  d.tokens = input.since(start);
  return d;
}

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  // The node's ranges point into this copy, which the node and its copies share.
  auto source = Shared<TokenStream>::make(tokens);
  Cursor input(*source);
  SNAG_TRY_ASSIGN(DeriveInput d, parse_derive_input(input));
  SNAG_TRY(syntax_parts::expect_end(input));
  d.source = std::move(source);
  return d;
}

}  // namespace snag
