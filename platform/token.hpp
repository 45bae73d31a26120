// Token model: the trees a derive receives and returns.
//
// Spans are opaque 32-bit handles owned by the host: 0 is the call site, other values index a table
// the host keeps (rustc spans on the Rust side, byte ranges of a source map in the CLI and tests).
// Groups are immutable and shared, so copying a stream copies a vector of small records and never
// the contents of a group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "atomic_count.hpp"
#include "text.hpp"
#include "vec.hpp"

namespace snag {

using Span = std::uint32_t;
inline constexpr Span call_site = 0;

// The characters a punctuation token can be (tokens.def says which).
#define TOKEN_PUNCT_CHARS(chars) inline constexpr std::string_view punct_chars = chars;
#include "tokens.def"
constexpr bool is_punct_char(char c) {
  return c != '\0' && punct_chars.find(c) != std::string_view::npos;
}

// Names that are identifiers only in their plain form: `r#self` is no identifier.
inline constexpr std::string_view names_without_raw_form[] = {
#define TOKEN_NAME_WITHOUT_RAW_FORM(name) name,
#include "tokens.def"
};
constexpr bool has_raw_form(std::string_view name) {
  for (std::string_view n : names_without_raw_form) {
    if (n == name) return false;
  }
  return true;
}

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };
enum class TokenKind : std::uint8_t {
#define TOKEN_KIND(Name) Name,
#include "tokens.def"
};

struct Group;

// A reference to a shared, immutable group. The count lives in the group, so a tree holding one is
// a pointer wide; it is atomic because trees may be shared between threads.
class GroupPtr {
 public:
  GroupPtr() = default;
  GroupPtr(const GroupPtr& other) noexcept : group_(other.group_) { retain(); }
  GroupPtr(GroupPtr&& other) noexcept : group_(other.group_) { other.group_ = nullptr; }
  GroupPtr& operator=(const GroupPtr& other) noexcept {
    GroupPtr(other).swap(*this);
    return *this;
  }
  GroupPtr& operator=(GroupPtr&& other) noexcept {
    GroupPtr(std::move(other)).swap(*this);
    return *this;
  }
  ~GroupPtr() { release(); }

  // Takes over a group made with `new`, whose count is still one.
  static GroupPtr adopt(Group* group) {
    GroupPtr p;
    p.group_ = group;
    return p;
  }

  const Group* get() const { return group_; }
  const Group& operator*() const { return *group_; }
  const Group* operator->() const { return group_; }
  explicit operator bool() const { return group_ != nullptr; }
  void swap(GroupPtr& other) noexcept {
    const Group* g = group_;
    group_ = other.group_;
    other.group_ = g;
  }

 private:
  inline void retain() const noexcept;
  inline void release() noexcept;
  // Deletes a group whose last share went, and with it every group only it held.
  static void destroy(const Group* group) noexcept;
  const Group* group_ = nullptr;
};

// One token tree. `text` is the identifier's name without any `r#` prefix, or the literal exactly as
// written; `ch` and `spacing` describe punctuation; `group` is set for groups only, whose `span` is
// the span covering both delimiters.
struct TokenTree {
  TokenKind kind = TokenKind::Punct;
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  bool raw = false;
  Span span = call_site;
  TokenText text;
  GroupPtr group;

  static TokenTree ident(std::string_view name, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string_view text, Span span);

  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(std::string_view name) const {
    return kind == TokenKind::Ident && !raw && text == name;
  }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const;

  // The span a diagnostic starting or ending at this token uses: a group's open or close delimiter.
  Span first_span() const;
  Span last_span() const;
};

static_assert(sizeof(TokenTree) == 32, "token trees are packed: see the members' order");

using TokenStream = Vec<TokenTree>;

// A run of sibling trees inside a stream kept elsewhere, which must outlive the range. Syntax
// nodes refer to the tokens they were parsed from this way instead of holding copies.
class TokenRange {
 public:
  TokenRange() = default;
  TokenRange(const TokenTree* begin, const TokenTree* end) : begin_(begin), end_(end) {}
  explicit TokenRange(const TokenStream& tokens)
      : begin_(tokens.data()), end_(tokens.data() + tokens.size()) {}

  const TokenTree* begin() const { return begin_; }
  const TokenTree* end() const { return end_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  const TokenTree& operator[](std::size_t i) const { return begin_[i]; }
  const TokenTree& front() const { return *begin_; }
  const TokenTree& back() const { return end_[-1]; }
  // A copy of the trees (groups shared).
  explicit operator TokenStream() const { return TokenStream(begin_, end_); }

 private:
  const TokenTree* begin_ = nullptr;
  const TokenTree* end_ = nullptr;
};

struct Group {
  Delimiter delimiter = Delimiter::None;
  Span span = call_site;   // both delimiters
  Span open = call_site;   // the opening delimiter
  Span close = call_site;  // the closing delimiter
  // The GroupPtrs sharing this group. 32 bits: every share is a token of at least 32 bytes.
  mutable AtomicCount refs{1};
  TokenStream stream;
  // Used only once the last share is gone: the next group waiting to be deleted (see GroupPtr).
  Group* next_to_destroy = nullptr;
};

inline void GroupPtr::retain() const noexcept {
  if (group_) group_->refs.increment();
}

inline void GroupPtr::release() noexcept {
  if (group_ && group_->refs.decrement()) destroy(group_);
}

// A group token whose whole, open and close spans are all `span`.
TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span);
TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close);

// Appends `::` as two punctuation tokens, the first joined to the second.
void append_path_sep(TokenStream& out, Span span);
void append(TokenStream& out, const TokenStream& tokens);
// Moves the trees over (taking the buffer when `out` is empty); `tokens` is left empty.
void append(TokenStream& out, TokenStream&& tokens);
void append(TokenStream& out, TokenRange tokens);

// Normalised text: one space between tokens except after joined punctuation, groups printed with
// their delimiters (invisible groups print their contents only). Independent of spans; the text
// re-lexes to the same tokens.
std::string to_string(const TokenStream& tokens);
std::string to_string(TokenRange tokens);
std::string to_string(const TokenTree& token);
void print(const TokenStream& tokens, std::string& out);
void print(TokenRange tokens, std::string& out);

// First and last spans of a token range, as diagnostics spanning a syntax item use them.
Span first_span(TokenRange tokens);
Span last_span(TokenRange tokens);

}  // namespace snag
