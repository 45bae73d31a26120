// Syntax nodes of item declarations and types, and their parsers. Every node keeps the tokens it
// was parsed from (`tokens`), so emitting a node gives back the user's tokens and spans. Those
// are ranges of the parsed stream, not copies: a node is valid while the stream it was parsed from
// lives (a `DeriveInput` parsed from a whole stream keeps its own share of it). Groups are shared,
// so the contents of every group stay alive with the token that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diag.hpp"
#include "parse.hpp"
#include "shared.hpp"
#include "token.hpp"
#include "vec.hpp"

namespace snag {

struct Type;

// The nodes' special members are defined once (syntax.cpp, syntax_type.cpp) rather than inlined
// into every user.
// Nodes are moved, shared (`Shared`) or referred to, never copied: their copies are deleted.

// `'name`: the quote and the identifier.
struct Lifetime {
  TokenTree apostrophe;
  TokenTree ident;
  std::string name() const { return std::string(ident.text); }  // without the quote
};

struct GenericArgument {
  GenericArgument();
  GenericArgument(const GenericArgument&) = delete;
  GenericArgument& operator=(const GenericArgument&) = delete;
  GenericArgument(GenericArgument&&) noexcept;
  GenericArgument& operator=(GenericArgument&&) noexcept;
  ~GenericArgument();

  enum class Kind : std::uint8_t {
    Lifetime,    // 'a
    Type,        // T
    Const,       // 3, { N + 1 }, -1
    AssocType,   // Item = T
    AssocConst,  // N = 3
    Constraint,  // Item: Bound
  };
  Kind kind = Kind::Type;
  std::optional<Lifetime> lifetime;  // Kind::Lifetime
  Shared<Type> type;  // Kind::Type, and the value of Kind::AssocType
  TokenRange tokens;
};

struct PathSegment {
  PathSegment();
  PathSegment(const PathSegment&) = delete;
  PathSegment& operator=(const PathSegment&) = delete;
  PathSegment(PathSegment&&) noexcept;
  PathSegment& operator=(PathSegment&&) noexcept;
  ~PathSegment();

  enum class Args : std::uint8_t { None, AngleBracketed, Parenthesized };
  TokenTree ident;
  Args args = Args::None;
  bool turbofish = false;                // `::<` rather than `<`
  Vec<GenericArgument> arguments;  // angle-bracketed arguments, in order
  Vec<Shared<Type>> inputs;  // parenthesised inputs `Fn(A, B)`
  Shared<Type> output;              // `-> R` of a parenthesised form
};

struct Path {
  Path();
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  Path(Path&&) noexcept;
  Path& operator=(Path&&) noexcept;
  ~Path();

  bool leading_colon = false;
  Vec<PathSegment> segments;
  TokenRange tokens;
  // One segment, no leading `::`, no arguments: the identifier, else nullptr.
  const TokenTree* get_ident() const;
};

struct Type {
  Type();
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;
  Type(Type&&) noexcept;
  Type& operator=(Type&&) noexcept;
  ~Type();

  enum class Kind : std::uint8_t {
    Path, Reference, Ptr, Tuple, Array, Slice, BareFn, TraitObject, ImplTrait,
    Never, Infer, Macro, Paren, Group,
  };
  Kind kind = Kind::Path;
  // Kind::Path: `qself` is set for `<X as Trait>::Rest`; `path` then holds the segments of
  // `Trait` (if written) followed by those of `Rest`.
  Shared<Type> qself;
  Path path;
  // Kind::Reference: the optional lifetime and whether `mut` is written (also for `*mut`).
  std::optional<Lifetime> lifetime;
  bool mut = false;
  // Reference, Ptr, Array, Slice, Paren, Group: the inner type; Tuple: the element types.
  Shared<Type> elem;
  Vec<Shared<Type>> elems;
  TokenRange tokens;

  void to_tokens(TokenStream& out) const { append(out, tokens); }
  // The type inside the invisible groups a `macro_rules!` substitution (`$t:ty`) wraps it in.
  const Type& ungrouped() const {
    const Type* t = this;
    while (t->kind == Kind::Group && t->elem) t = t->elem.get();
    return *t;
  }
};

// `#[...]` or `#![...]`.
struct Attribute {
  Attribute();
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;
  Attribute(Attribute&&) noexcept;
  Attribute& operator=(Attribute&&) noexcept;
  ~Attribute();

  enum class Meta : std::uint8_t { Path, List, NameValue };
  bool inner = false;
  Path path;
  Meta meta = Meta::Path;
  // Meta::List: the delimited argument group. Meta::NameValue: the `=` and the value's tokens.
  std::optional<TokenTree> list;
  std::optional<TokenTree> eq;
  TokenRange value;
  TokenRange tokens;  // `#` through the bracket group

  Span first_span() const { return snag::first_span(tokens); }  // the `#`
  Span last_span() const { return snag::last_span(tokens); }    // the `]`
  Span path_first_span() const { return snag::first_span(path.tokens); }
  Span path_last_span() const { return snag::last_span(path.tokens); }
  // The identifier when the path is one plain identifier (no `::`, no arguments), else nullptr.
  const TokenTree* path_ident() const { return path.get_ident(); }
};

struct Visibility {
  TokenRange tokens;  // empty when inherited
};

struct GenericParam {
  enum class Kind : std::uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  TokenRange name;         // `'a`, `T` or `N`
  TokenRange declaration;  // attributes, name and bounds (for const, `const N: T`), no default
  TokenRange tokens;       // as written, default included
  const TokenTree& ident() const;  // the name's identifier (for a lifetime, after the quote)
};

struct WhereClause {
  std::optional<TokenTree> where_token;  // absent when the declaration wrote no `where`
  TokenStream predicates;                // every predicate with its commas, as written
  std::size_t predicate_count = 0;
  bool trailing_comma = false;

  // Appends one predicate with the comma rule of comma-separated lists: a `,` (call site) before
  // it unless there are none yet or the list ends with one; no trailing comma added.
  void push_predicate(const TokenStream& predicate);
  // Nothing when there are no predicates, else `where` and the predicates.
  void to_tokens(TokenStream& out) const;
};

struct Generics {
  Generics();
  Generics(const Generics&) = delete;
  Generics& operator=(const Generics&) = delete;
  Generics(Generics&&) noexcept;
  Generics& operator=(Generics&&) noexcept;
  ~Generics();

  std::optional<TokenTree> lt;  // `<`
  std::optional<TokenTree> gt;  // `>`
  Vec<GenericParam> params;
  WhereClause where_clause;

  bool has_type_param() const;
  // `<'a, T: Bound, const N: usize>` without defaults; nothing without parameters.
  void impl_generics_to_tokens(TokenStream& out) const;
  // `<'a, T, N>`; nothing without parameters.
  void type_generics_to_tokens(TokenStream& out) const;
  void where_clause_to_tokens(TokenStream& out) const { where_clause.to_tokens(out); }
};

struct Field {
  Field();
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  Field(Field&&) noexcept;
  Field& operator=(Field&&) noexcept;
  ~Field();

  Vec<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> ident;  // named fields only
  Type ty;
  TokenRange tokens;
};

struct Fields {
  enum class Kind : std::uint8_t { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  Vec<Field> fields;
};

struct Variant {
  Variant();
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&&) noexcept;
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  Vec<Attribute> attrs;
  TokenTree ident;
  Fields fields;
  TokenRange discriminant;  // the expression after `=`, if any
  TokenRange tokens;
};

struct DeriveInput {
  DeriveInput();
  DeriveInput(const DeriveInput&) = delete;
  DeriveInput& operator=(const DeriveInput&) = delete;
  DeriveInput(DeriveInput&&) noexcept;
  DeriveInput& operator=(DeriveInput&&) noexcept;
  ~DeriveInput();

  enum class Kind : std::uint8_t { Struct, Enum, Union };
  Vec<Attribute> attrs;
  Visibility vis;
  Kind kind = Kind::Struct;
  TokenTree ident;
  Generics generics;
  Fields fields;                  // struct and union
  Vec<Variant> variants;  // enum
  TokenRange tokens;
  // The top-level stream the ranges above point into, when the node was parsed from a whole
  // stream rather than at a cursor.
  Shared<TokenStream> source;
  // Set when a type in the body nests deeper than `max_depth`: the fields or variants are then
  // missing (`fields` keeps only its kind), while the attributes, name, generics and where clause
  // are all there. The compiler reads any depth, so the declaration itself is sound; a derive
  // reports this error and can still implement its traits for the type.
  std::optional<Error> body_too_deep;
};

// Parsers. Each consumes what it parsed and leaves the cursor after it; on failure the cursor's
// position is unspecified (parse on a fork to retry). The nodes refer to the cursor's stream.
Result<Vec<Attribute>> parse_outer_attributes(Cursor& input);
Result<Visibility> parse_visibility(Cursor& input);
Result<Type> parse_type(Cursor& input);
Result<Type> parse_type_no_plus(Cursor& input);  // no top-level `+` bounds
Result<Path> parse_path_expr(Cursor& input);     // `a::b`, `Vec::<u8>::new`, `<T as Tr>::X`
Status parse_turbofish(Cursor& input);           // `::<...>`
Result<Vec<GenericArgument>> parse_generic_args(Cursor& input);  // `<...>`
Result<Lifetime> parse_lifetime(Cursor& input);
Result<TokenRange> parse_literal(Cursor& input);  // a literal token, `true`/`false`, or `-` number
// One item declaration: the whole stream must be consumed. The node holds a copy of the top level
// (the trees, not the contents of groups), so it need not outlive `tokens`.
Result<DeriveInput> parse_derive_input(const TokenStream& tokens);
// One item declaration at the cursor, stopping after its body.
Result<DeriveInput> parse_derive_input(Cursor& input);

}  // namespace snag
