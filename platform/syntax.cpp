#include "syntax.hpp"

#include <utility>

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

void Lifetime::to_tokens(TokenStream& out) const {
  out.push_back(apostrophe);
  out.push_back(ident);
}

const TokenTree* Path::get_ident() const {
  if (leading_colon || segments.size() != 1) return nullptr;
  if (segments[0].args != PathSegment::Args::None) return nullptr;
  return &segments[0].ident;
}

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
// Parsers. The internal ones take the nesting depth of the construct they parse; every
// recursion goes through `type`, `bound` or `generics`, which refuse to go past `max_depth`.

namespace {

using Depth = std::size_t;
using TypePtr = Shared<Type>;

enum class PathStyle : std::uint8_t {
  Type,  // `Vec<T>`, `Fn(A) -> B`
  Expr,  // `Vec::<T>::new`: arguments only after `::`
  Mod,   // attribute and visibility paths: identifiers only, keywords allowed
};

constexpr std::string_view too_deep_message = "nesting too deep";

Error too_deep(const Cursor& c) { return c.error(too_deep_message); }

bool is_too_deep(const Error& e) {
  return e.messages.size() == 1 && e.messages[0].text == too_deep_message;
}

// The keywords a crate of the 2015 edition may still use as names: `async`, `await`, `dyn`
// and `try` became keywords in 2018. The tokens do not tell which edition wrote them, but a
// crate of a later edition cannot have one of these as a name here (the compiler parses the item
// before the derive sees it), so reading them as names misreads no later crate.
bool is_name_in_2015(std::string_view word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try";
}

// A word no edition lets name an item, field or parameter.
bool is_reserved(std::string_view word) {
  return word == "_" || (is_keyword(word) && !is_name_in_2015(word));
}

// An identifier that may name an item, field or parameter.
bool is_name(const TokenTree* t) {
  return t && t->is_ident() && (t->raw || !is_reserved(t->text));
}

// An identifier that may stand as a path segment: a name, or one of the keywords that stand
// only in paths (`self`, `Self`, `super`, `crate`: the names without a raw form, `_` aside).
bool is_segment(const TokenTree* t) {
  if (!t || !t->is_ident() || t->is_ident("_")) return false;
  return is_name(t) || !has_raw_form(t->text);
}

// A `:` that is not the start of `::`.
bool peek_colon(const Cursor& c) { return c.peek_punct(":") && !c.peek_punct("::"); }

// A `=` that is not the start of `==` or `=>`.
bool peek_eq(const Cursor& c) {
  return c.peek_punct("=") && !c.peek_punct("==") && !c.peek_punct("=>");
}

bool peek_group(const Cursor& c, Delimiter d, std::size_t offset = 0) {
  const TokenTree* t = c.peek(offset);
  return t && t->is_group(d);
}

// The number of tokens of a literal at the cursor (a literal, `true`, `false`, or `-` and a
// number), or 0.
std::size_t literal_length(const Cursor& c) {
  const TokenTree* t = c.peek_token();
  if (!t) return 0;
  if (t->is_literal()) return 1;
  if (t->is_ident("true") || t->is_ident("false")) return 1;
  if (t->is_punct('-')) {
    const TokenTree* n = c.peek_token(1);
    if (n && n->is_literal() && !n->text.empty() && n->text[0] >= '0' && n->text[0] <= '9') {
      return 2;
    }
  }
  return 0;
}

// Fails unless the cursor has consumed its whole group.
Status expect_end(const Cursor& c) {
  if (!c.eof()) return c.error("unexpected token");
  return Ok{};
}

Result<TokenTree> name(Cursor& c) {
  if (!is_name(c.peek())) return c.error("expected identifier");
  return c.next();
}

Result<Lifetime> lifetime(Cursor& c) {
  const TokenTree* quote = c.eat_lifetime();
  if (!quote) return c.error("expected lifetime");
  return Lifetime{quote[0], quote[1]};
}

Result<Type> type(Cursor& c, Depth depth, bool allow_plus);
Result<TypePtr> shared_type(Cursor& c, Depth depth, bool allow_plus);
Status bound(Cursor& c, Depth depth);
Result<Generics> generics(Cursor& c, Depth depth);
Result<Vec<GenericArgument>> generic_args(Cursor& c, Depth depth);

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

// `'b + 'c`, possibly empty, with an optional trailing `+`.
Status lifetime_bounds(Cursor& c) {
  while (c.eat_lifetime()) {
    if (!c.peek_punct("+")) break;
    c.advance();
  }
  return Ok{};
}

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

// The bound lifetimes `for<'a, 'b>`, the cursor at `for`.
Status bound_lifetimes(Cursor& c, Depth depth) {
  c.advance();
  SNAG_TRY_ASSIGN(Generics g, generics(c, depth + 1));
  if (!g.lt) return c.error("expected `<`");
  return Ok{};
}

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

// A const parameter's default: everything up to the `,` or `>` that ends the parameter. Groups
// are single trees, so a `>` inside `{ a > b }` is never seen.
Status const_default(Cursor& c) {
  Cursor start = c.fork();
  while (!c.eof() && !c.peek_punct(",") && !c.peek_punct(">")) c.advance();
  if (c.since(start).empty()) return c.error("expected expression");
  return Ok{};
}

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

// ---------------------------------------------------------------------------------------------
// Public parsers.

Result<Vec<Attribute>> parse_outer_attributes(Cursor& input) {
  Vec<Attribute> attrs;
  while (input.peek_punct("#") && peek_group(input, Delimiter::Bracket, 1)) {
    SNAG_TRY_ASSIGN(Attribute attr, attribute(input));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Result<Visibility> parse_visibility(Cursor& input) { return visibility(input); }

Result<Generics> parse_generics(Cursor& input) { return generics(input, 0); }

Result<WhereClause> parse_where_clause(Cursor& input) { return where_clause(input, 0); }

Result<Type> parse_type(Cursor& input) { return type(input, 0, true); }

Result<Type> parse_type_no_plus(Cursor& input) { return type(input, 0, false); }

Result<Path> parse_path_expr(Cursor& input) {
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
  SNAG_TRY(generic_args(input, 0));
  return Ok{};
}

Result<Vec<GenericArgument>> parse_generic_args(Cursor& input) {
  return generic_args(input, 0);
}

Result<Lifetime> parse_lifetime(Cursor& input) { return lifetime(input); }

Result<TokenRange> parse_literal(Cursor& input) {
  std::size_t n = literal_length(input);
  if (n == 0) return input.error("expected literal");
  Cursor start = input.fork();
  input.advance(n);
  return input.since(start);
}

Result<DeriveInput> parse_derive_input(Cursor& input) {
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
  SNAG_TRY(expect_end(input));
  d.source = std::move(source);
  return d;
}

}  // namespace snag
