// The parsers of types, paths (plain and qualified), bounds, bare fn types, generic arguments
// and attributes (a path and its arguments). The parsers of declarations in syntax.cpp call them
// for attributes, field types and bounds; they call back into `generics` there for the bound
// lifetimes of `for<...>`.
#include "syntax.hpp"

#include <utility>

#include "syntax_parts.hpp"
#include "vec.hpp"

namespace snag {

GenericArgument::GenericArgument() = default;
GenericArgument::GenericArgument(GenericArgument&&) noexcept = default;
GenericArgument& GenericArgument::operator=(GenericArgument&&) noexcept = default;
GenericArgument::~GenericArgument() = default;

PathSegment::PathSegment() = default;
PathSegment::PathSegment(PathSegment&&) noexcept = default;
PathSegment& PathSegment::operator=(PathSegment&&) noexcept = default;
PathSegment::~PathSegment() = default;

Path::Path() = default;
Path::Path(Path&&) noexcept = default;
Path& Path::operator=(Path&&) noexcept = default;
Path::~Path() = default;

Type::Type() = default;
Type::Type(Type&&) noexcept = default;
Type& Type::operator=(Type&&) noexcept = default;
Type::~Type() = default;

Attribute::Attribute() = default;
Attribute::Attribute(Attribute&&) noexcept = default;
Attribute& Attribute::operator=(Attribute&&) noexcept = default;
Attribute::~Attribute() = default;

// ---------------------------------------------------------------------------------------------
// Node methods.

const TokenTree* Path::get_ident() const {
  if (leading_colon || segments.size() != 1) return nullptr;
  if (segments[0].args != PathSegment::Args::None) return nullptr;
  return &segments[0].ident;
}

}  // namespace snag

namespace snag::syntax_parts {

namespace {

// An identifier that may stand as a path segment: a name, or one of the keywords that stand
// only in paths (`self`, `Self`, `super`, `crate`: the names without a raw form, `_` aside).
bool is_segment(const TokenTree* t) {
  if (!t || !t->is_ident() || t->is_ident("_")) return false;
  return is_name(t) || !has_raw_form(t->text);
}

// The number of tokens of a literal at the cursor, a fragment's included, or 0.
std::size_t literal_length(const Cursor& c) {
  return snag::literal_length(c.peek_token(), c.peek_token(1));
}

Result<Lifetime> lifetime(Cursor& c) {
  const TokenTree* quote = c.eat_lifetime();
  if (!quote) return c.error("expected lifetime");
  return Lifetime{quote[0], quote[1]};
}

Result<TypePtr> shared_type(Cursor& c, Depth depth, bool allow_plus);
Status bound(Cursor& c, Depth depth);

}  // namespace

// Whether a bound can start here; a bound list may end with a lone `+` or be empty after `:`.
bool can_begin_bound(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (c.peek_lifetime() || c.peek_punct("?") || c.peek_punct("~") || c.peek_punct("::")) {
    return true;
  }
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::None)) return true;
  if (t->is_ident("for") || t->is_ident("use")) return true;
  return is_segment(t);
}

// `BOUND + BOUND ...`; with `allow_plus` false exactly one bound. A trailing `+` is accepted.
Status bounds(Cursor& c, Depth depth, bool allow_plus) {
  SNAG_TRY(bound(c, depth));
  while (allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
    c.advance();
    if (!can_begin_bound(c)) break;
    SNAG_TRY(bound(c, depth));
  }
  return Ok{};
}

namespace {

// Appends `SEGMENT (:: SEGMENT)*` to `path`.
Status path_segments(Cursor& c, Depth depth, Path& path, PathStyle style) {
  for (;;) {
    const TokenTree* t = c.peek();
    bool ok = style == PathStyle::Mod ? (t && t->is_ident()) : is_segment(t);
    if (!ok) return c.error("expected identifier");
    PathSegment seg;
    seg.ident = c.next();
    if (style == PathStyle::Type && c.peek_punct("<") && !c.peek_punct("<=")) {
      SNAG_TRY_ASSIGN(seg.arguments, generic_args(c, depth + 1));
      seg.args = PathSegment::Args::AngleBracketed;
    } else if (style != PathStyle::Mod && c.peek_punct("::") && c.peek_punct("<", 2)) {
      c.advance(2);
      SNAG_TRY_ASSIGN(seg.arguments, generic_args(c, depth + 1));
      seg.args = PathSegment::Args::AngleBracketed;
      seg.turbofish = true;
    } else if (style == PathStyle::Type && peek_group(c, Delimiter::Parenthesis)) {
      // `Fn(A, B) -> C`
      Cursor inner = Cursor::inside(c.next());
      seg.args = PathSegment::Args::Parenthesized;
      while (!inner.eof()) {
        SNAG_TRY_ASSIGN(TypePtr input, shared_type(inner, depth + 1, true));
        seg.inputs.push_back(std::move(input));
        if (!inner.eat_punct(",") && !inner.eof()) return inner.error("expected `,`");
      }
      if (c.eat_punct("->")) {
        SNAG_TRY_ASSIGN(seg.output, shared_type(c, depth + 1, false));
      }
    }
    path.segments.push_back(std::move(seg));
    const TokenTree* after = c.peek(2);
    bool more = style == PathStyle::Mod ? (after && after->is_ident()) : is_segment(after);
    if (!c.peek_punct("::") || !more) return Ok{};
    c.advance(2);
  }
}

}  // namespace

// A path without a qualified self: `a::b`, `::a::b<T>`, or a `$p:path` fragment, which holds a
// whole path in one invisible group (nothing can be appended to it).
Result<Path> plain_path(Cursor& c, Depth depth, PathStyle style) {
  Cursor start = c.fork();
  if (peek_group(c, Delimiter::None)) {
    if (depth > max_depth) return too_deep(c);
    Cursor inner = Cursor::inside(c.next());
    SNAG_TRY_ASSIGN(Path path, plain_path(inner, depth + 1, style));
    SNAG_TRY(expect_end(inner));
    path.tokens = c.since(start);
    return path;
  }
  Path path;
  if (c.peek_punct("::")) {
    path.leading_colon = true;
    c.advance(2);
  }
  SNAG_TRY(path_segments(c, depth, path, style));
  path.tokens = c.since(start);
  return path;
}

namespace {

// `<T as Trait>::Rest` or `<T>::Rest`, the cursor at `<`. The trait's segments, if any, come
// first in `path`, then the rest, so a walk over the segments sees the trait's arguments too.
Status qualified_path(Cursor& c, Depth depth, PathStyle style, TypePtr& qself, Path& path) {
  c.advance();  // `<`
  SNAG_TRY_ASSIGN(qself, shared_type(c, depth + 1, true));
  Lookahead la(c);
  if (la.peek_ident("as")) {
    c.advance();
    SNAG_TRY_ASSIGN(Path trait, plain_path(c, depth + 1, PathStyle::Type));
    path.leading_colon = trait.leading_colon;
    path.segments = std::move(trait.segments);
    la = Lookahead(c);
  }
  if (!la.peek_punct(">")) return la.error();
  c.advance();
  if (!c.eat_punct("::")) return c.error("expected `::`");
  return path_segments(c, depth, path, style);
}

}  // namespace

// The bound lifetimes `for<'a, 'b>`, the cursor at `for`.
Status bound_lifetimes(Cursor& c, Depth depth) {
  c.advance();
  SNAG_TRY_ASSIGN(Generics g, generics(c, depth + 1));
  if (!g.lt) return c.error("expected `<`");
  return Ok{};
}

namespace {

Status bound(Cursor& c, Depth depth) {
  if (depth > max_depth) return too_deep(c);
  const TokenTree* t = c.peek();
  if (t && t->is_group(Delimiter::None)) {
    Cursor inner = Cursor::inside(c.next());
    SNAG_TRY(bound(inner, depth + 1));
    return expect_end(inner);
  }
  if (c.eat_lifetime()) return Ok{};
  if (t && t->is_group(Delimiter::Parenthesis)) {
    Cursor inner = Cursor::inside(c.next());
    SNAG_TRY(bound(inner, depth + 1));
    return expect_end(inner);
  }
  if (c.peek_ident("use") && c.peek_punct("<", 1)) {
    // Precise capturing, `use<'a, T>`.
    c.advance();
    SNAG_TRY(generic_args(c, depth + 1));
    return Ok{};
  }
  if (c.peek_punct("~") && c.peek_ident("const", 1)) c.advance(2);
  c.eat_punct("?");
  if (c.peek_ident("for") && c.peek_punct("<", 1)) {
    SNAG_TRY(bound_lifetimes(c, depth));
  }
  c.eat_punct("?");
  SNAG_TRY(plain_path(c, depth, PathStyle::Type));
  return Ok{};
}

// `fn(A, b: B, ...) -> R` with its optional `unsafe` and `extern "abi"` (a `for<...>` before it
// is already consumed).
Status bare_fn(Cursor& c, Depth depth) {
  c.eat_ident("unsafe");
  if (c.eat_ident("extern")) {
    const TokenTree* abi = c.peek_token();
    if (abi && abi->is_literal()) c.advance();
  }
  if (!c.eat_ident("fn")) return c.error("expected `fn`");
  if (!peek_group(c, Delimiter::Parenthesis)) return c.error("expected `(`");
  Cursor inner = Cursor::inside(c.next());
  while (!inner.eof()) {
    SNAG_TRY(parse_outer_attributes(inner));
    const TokenTree* t = inner.peek();
    if (t && t->is_ident() && (is_name(t) || t->is_ident("_")) && inner.peek_punct(":", 1) &&
        !inner.peek_punct("::", 1)) {
      inner.advance(2);
    }
    if (!inner.eat_punct("...")) {
      SNAG_TRY(type(inner, depth + 1, true));
    }
    if (!inner.eat_punct(",") && !inner.eof()) return inner.error("expected `,`");
  }
  if (c.eat_punct("->")) {
    SNAG_TRY(type(c, depth + 1, false));
  }
  return Ok{};
}

// After the first bound of a trait object written without `dyn`: `+ BOUND ...`.
Status more_bounds(Cursor& c, Depth depth) {
  while (c.peek_punct("+") && !c.peek_punct("+=")) {
    c.advance();
    if (!can_begin_bound(c)) break;
    SNAG_TRY(bound(c, depth + 1));
  }
  return Ok{};
}

// Whether the `dyn` at the cursor starts a trait object. A 2015 crate may name a type `dyn`:
// where no bound follows, or `<` does (`dyn<T>`), it is that name. `dyn::A` stays a trait object,
// since a crate of a later edition can mean nothing else by it.
bool starts_trait_object(const Cursor& c) {
  Cursor after = c.fork();
  after.advance();
  return can_begin_bound(after);
}

bool starts_bare_fn(const Cursor& c) {
  return c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern");
}

}  // namespace

Result<Type> type(Cursor& c, Depth depth, bool allow_plus) {
  if (depth > max_depth) return too_deep(c);
  Cursor start = c.fork();
  const TokenTree* t = c.peek();
  if (!t) return c.error("expected type");
  Type ty;
  if (t->is_group()) {
    switch (t->group->delimiter) {
      case Delimiter::None: {
        // Tokens a macro substituted for `$t:ty`.
        Cursor inner = Cursor::inside(*t);
        SNAG_TRY_ASSIGN(ty.elem, shared_type(inner, depth + 1, true));
        SNAG_TRY(expect_end(inner));
        c.advance();
        ty.kind = Type::Kind::Group;
        break;
      }
      case Delimiter::Parenthesis: {
        Cursor inner = Cursor::inside(*t);
        bool trailing_comma = false;
        while (!inner.eof()) {
          SNAG_TRY_ASSIGN(TypePtr elem, shared_type(inner, depth + 1, true));
          ty.elems.push_back(std::move(elem));
          trailing_comma = inner.eat_punct(",");
          if (!trailing_comma && !inner.eof()) return inner.error("expected `,`");
        }
        c.advance();
        if (ty.elems.size() == 1 && !trailing_comma) {
          ty.kind = Type::Kind::Paren;
          ty.elem = std::move(ty.elems.front());
          ty.elems.clear();
          if (allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
            // `(Trait) + Send`: a trait object whose first bound is parenthesised.
            ty.kind = Type::Kind::TraitObject;
            ty.elem = TypePtr();
            SNAG_TRY(more_bounds(c, depth));
          }
        } else {
          ty.kind = Type::Kind::Tuple;
        }
        break;
      }
      case Delimiter::Bracket: {
        Cursor inner = Cursor::inside(*t);
        SNAG_TRY_ASSIGN(ty.elem, shared_type(inner, depth + 1, true));
        if (inner.eat_punct(";")) {
          if (inner.eof()) return inner.error("expected expression");
          ty.kind = Type::Kind::Array;
        } else if (inner.eof()) {
          ty.kind = Type::Kind::Slice;
        } else {
          return inner.error("expected `;`");
        }
        c.advance();
        break;
      }
      case Delimiter::Brace:
        return c.error("expected type");
    }
  } else if (t->is_punct()) {
    if (c.peek_punct("!") && !c.peek_punct("!=")) {
      c.advance();
      ty.kind = Type::Kind::Never;
    } else if (t->ch == '&') {
      c.advance();
      ty.kind = Type::Kind::Reference;
      if (c.peek_lifetime()) {
        SNAG_TRY_ASSIGN(ty.lifetime, lifetime(c));
      }
      ty.mut = c.eat_ident("mut");
      SNAG_TRY_ASSIGN(ty.elem, shared_type(c, depth + 1, false));
    } else if (t->ch == '*') {
      c.advance();
      ty.kind = Type::Kind::Ptr;
      Lookahead la(c);
      if (la.peek_ident("mut")) {
        ty.mut = true;
      } else if (!la.peek_ident("const")) {
        return la.error();
      }
      c.advance();
      SNAG_TRY_ASSIGN(ty.elem, shared_type(c, depth + 1, false));
    } else if (t->ch == '<' && !c.peek_punct("<=")) {
      ty.kind = Type::Kind::Path;
      SNAG_TRY(qualified_path(c, depth, PathStyle::Type, ty.qself, ty.path));
      ty.path.tokens = c.since(start);
    } else if (c.peek_punct("::")) {
      SNAG_TRY_ASSIGN(ty.path, plain_path(c, depth, PathStyle::Type));
      ty.kind = Type::Kind::Path;
    } else {
      return c.error("expected type");
    }
  } else if (t->is_ident("_")) {
    c.advance();
    ty.kind = Type::Kind::Infer;
  } else if (starts_bare_fn(c)) {
    SNAG_TRY(bare_fn(c, depth));
    ty.kind = Type::Kind::BareFn;
  } else if (c.peek_ident("for") && c.peek_punct("<", 1)) {
    SNAG_TRY(bound_lifetimes(c, depth));
    if (starts_bare_fn(c)) {
      SNAG_TRY(bare_fn(c, depth));
      ty.kind = Type::Kind::BareFn;
    } else {
      // `for<'a> Trait<'a>`: a higher-ranked trait object written without `dyn`.
      SNAG_TRY(plain_path(c, depth, PathStyle::Type));
      ty.kind = Type::Kind::TraitObject;
      if (allow_plus) {
        SNAG_TRY(more_bounds(c, depth));
      }
    }
  } else if (t->is_ident("impl") || (t->is_ident("dyn") && starts_trait_object(c))) {
    c.advance();
    ty.kind = t->text == "dyn" ? Type::Kind::TraitObject : Type::Kind::ImplTrait;
    SNAG_TRY(bounds(c, depth + 1, allow_plus));
  } else if (is_segment(t)) {
    SNAG_TRY_ASSIGN(ty.path, plain_path(c, depth, PathStyle::Type));
    ty.kind = Type::Kind::Path;
    if (c.peek_punct("!") && !c.peek_punct("!=")) {
      c.advance();
      const TokenTree* body = c.peek();
      if (!body || !body->is_group() || body->group->delimiter == Delimiter::None) {
        return c.error("expected one of: `(`, `[`, `{`");
      }
      c.advance();
      ty.kind = Type::Kind::Macro;
    } else if (allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
      // `Trait + Send`: a trait object written without `dyn`.
      SNAG_TRY(more_bounds(c, depth));
      ty.kind = Type::Kind::TraitObject;
    }
  } else {
    return c.error("expected type");
  }
  ty.tokens = c.since(start);
  return ty;
}

namespace {

// A type in the shared storage that nodes hold their inner types in.
Result<TypePtr> shared_type(Cursor& c, Depth depth, bool allow_plus) {
  SNAG_TRY_ASSIGN(Type ty, type(c, depth, allow_plus));
  return TypePtr::make(std::move(ty));
}

// A path type that can name an associated item of a generic argument: `Item` or `Item<'a>`.
bool is_binding_name(const Type& ty) {
  return ty.kind == Type::Kind::Path && !ty.qself && !ty.path.leading_colon &&
         ty.path.segments.size() == 1 &&
         ty.path.segments[0].args != PathSegment::Args::Parenthesized;
}

// A constant argument or value: a literal, `-` and a number, or a block.
bool eat_const_value(Cursor& c) {
  if (std::size_t n = literal_length(c)) {
    c.advance(n);
    return true;
  }
  if (peek_group(c, Delimiter::Brace)) {
    c.advance();
    return true;
  }
  return false;
}

Result<GenericArgument> generic_arg(Cursor& c, Depth depth) {
  Cursor start = c.fork();
  GenericArgument arg;
  if (c.peek_lifetime()) {
    arg.kind = GenericArgument::Kind::Lifetime;
    SNAG_TRY_ASSIGN(arg.lifetime, lifetime(c));
  } else if (eat_const_value(c)) {
    arg.kind = GenericArgument::Kind::Const;
  } else if (peek_group(c, Delimiter::None)) {
    // A substituted fragment: a type when it parses as one, else a constant expression.
    Cursor fork = c.fork();
    auto ty = shared_type(fork, depth + 1, true);
    if (ty) {
      c.advance_to(fork);
      arg.kind = GenericArgument::Kind::Type;
      arg.type = std::move(ty.value());
    } else {
      c.advance();
      arg.kind = GenericArgument::Kind::Const;
    }
  } else {
    SNAG_TRY_ASSIGN(Type ty, type(c, depth + 1, true));
    if (peek_eq(c) && is_binding_name(ty)) {
      c.advance();
      if (eat_const_value(c)) {
        arg.kind = GenericArgument::Kind::AssocConst;
      } else {
        SNAG_TRY_ASSIGN(arg.type, shared_type(c, depth + 1, true));
        arg.kind = GenericArgument::Kind::AssocType;
      }
    } else if (peek_colon(c) && is_binding_name(ty)) {
      c.advance();
      arg.kind = GenericArgument::Kind::Constraint;
      if (can_begin_bound(c)) {
        SNAG_TRY(bounds(c, depth + 1, true));
      }
    } else {
      arg.kind = GenericArgument::Kind::Type;
      arg.type = TypePtr::make(std::move(ty));
    }
  }
  arg.tokens = c.since(start);
  return arg;
}

}  // namespace

Result<Vec<GenericArgument>> generic_args(Cursor& c, Depth depth) {
  if (depth > max_depth) return too_deep(c);
  if (!c.peek_punct("<")) return c.error("expected `<`");
  c.advance();
  Vec<GenericArgument> args;
  while (!c.peek_punct(">")) {
    SNAG_TRY_ASSIGN(GenericArgument arg, generic_arg(c, depth));
    args.push_back(std::move(arg));
    if (c.eat_punct(",")) continue;
    Lookahead la(c);
    la.peek_punct(",");
    if (!la.peek_punct(">")) return la.error();
  }
  c.advance();
  return args;
}

namespace {

Result<Attribute> attribute(Cursor& c) {
  Cursor start = c.fork();
  Attribute attr;
  c.advance();  // `#`
  Cursor inner = Cursor::inside(c.next());
  // `#[$m]` with `$m:meta` holds the meta in one invisible group (or more, when the fragment
  // went through several macros).
  while (inner.remaining() == 1 && inner.peek()->is_group(Delimiter::None)) {
    inner = Cursor::inside(*inner.peek());
  }
  SNAG_TRY_ASSIGN(attr.path, plain_path(inner, 0, PathStyle::Mod));
  const TokenTree* t = inner.peek();
  if (!t) {
    attr.meta = Attribute::Meta::Path;
  } else if (t->is_group() && t->group->delimiter != Delimiter::None) {
    attr.meta = Attribute::Meta::List;
    attr.list = inner.next();
    SNAG_TRY(expect_end(inner));
  } else if (inner.peek_punct("=")) {
    attr.meta = Attribute::Meta::NameValue;
    attr.eq = inner.next();
    if (inner.eof()) return inner.error("expected expression");
    attr.value = inner.rest();
  } else {
    return inner.error("expected one of: `(`, `[`, `{`, `=`");
  }
  attr.tokens = c.since(start);
  return attr;
}

}  // namespace

}  // namespace snag::syntax_parts

namespace snag {

// ---------------------------------------------------------------------------------------------
// Public parsers of attributes, types, paths and generic arguments.

Result<Vec<Attribute>> parse_outer_attributes(Cursor& input) {
  using namespace syntax_parts;
  Vec<Attribute> attrs;
  while (input.peek_punct("#") && peek_group(input, Delimiter::Bracket, 1)) {
    SNAG_TRY_ASSIGN(Attribute attr, attribute(input));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Result<Type> parse_type(Cursor& input) { return syntax_parts::type(input, 0, true); }

Result<Type> parse_type_no_plus(Cursor& input) { return syntax_parts::type(input, 0, false); }

Result<Path> parse_path_expr(Cursor& input) {
  using namespace syntax_parts;
  Cursor start = input.fork();
  if (input.peek_punct("<") && !input.peek_punct("<=")) {
    Path path;
    TypePtr qself;
    SNAG_TRY(qualified_path(input, 0, PathStyle::Expr, qself, path));
    path.tokens = input.since(start);
    return path;
  }
  return plain_path(input, 0, PathStyle::Expr);
}

Status parse_turbofish(Cursor& input) {
  if (!input.peek_punct("::")) return input.error("expected `::`");
  input.advance(2);
  SNAG_TRY(syntax_parts::generic_args(input, 0));
  return Ok{};
}

Result<Vec<GenericArgument>> parse_generic_args(Cursor& input) {
  return syntax_parts::generic_args(input, 0);
}

Result<Lifetime> parse_lifetime(Cursor& input) { return syntax_parts::lifetime(input); }

Result<TokenRange> parse_literal(Cursor& input) {
  std::size_t n = syntax_parts::literal_length(input);
  if (n == 0) return input.error("expected literal");
  Cursor start = input.fork();
  input.advance(n);
  return input.since(start);
}

}  // namespace snag
