#include "src/fmt.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/literal.hpp"
#include "platform/vec.hpp"
#include "src/scan_expr.hpp"

namespace snagwell {

using snag::Cursor;
using snag::Result;

namespace {

// Identifiers compare by their text as written, so `r#type` and `type` are different names.
std::string name_key(const TokenTree& ident) {
  std::string key = ident.raw ? "r#" : "";
  key += ident.text;
  return key;
}

// Collects the names of `name = value` arguments once each, in the order they are first seen.
class NameSet {
 public:
  void add(const TokenTree& ident) {
    if (seen_.insert(name_key(ident)).second) result_.named.push_back(ident);
  }
  FmtArguments take() { return std::move(result_); }

 private:
  std::set<std::string> seen_;
  FmtArguments result_;
};

// `name =` at `offset`, where `=` is not the start of `==`.
bool peek_name_eq(const Cursor& input, std::size_t offset) {
  const TokenTree* name = input.peek(offset);
  return name != nullptr && name->is_ident() && input.peek_punct("=", offset + 1) &&
         !input.peek_punct("==", offset + 1);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_'; }

// The trait a placeholder's format spec asks for, by its last character.
Trait trait_of_format_spec(std::string_view format_spec) {
  if (format_spec.empty()) return Trait::Display;
  switch (format_spec.back()) {
    case '?': return Trait::Debug;
    case 'o': return Trait::Octal;
    case 'x': return Trait::LowerHex;
    case 'X': return Trait::UpperHex;
    case 'p': return Trait::Pointer;
    case 'b': return Trait::Binary;
    case 'e': return Trait::LowerExp;
    case 'E': return Trait::UpperExp;
    default: return Trait::Display;
  }
}

// A placeholder's number, or nothing when it does not fit in 32 bits.
std::optional<std::uint32_t> parse_index(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The position of each field by name and by index, as sorted tables: built once per format
// string and searched once per placeholder. Names compare by rawness and text, which is the same
// equality as `name_key`'s. When two fields share a key, the last one counts.
class MemberMap {
 public:
  explicit MemberMap(const snag::Vec<Field>& fields) {
    const auto named = static_cast<std::size_t>(
        std::count_if(fields.begin(), fields.end(), [](const Field& f) { return f.member.named; }));
    named_.reserve(named);
    positional_.reserve(fields.size() - named);
    std::uint32_t position = 0;
    for (const Field& field : fields) {
      if (field.member.named) {
        named_.push_back({{field.member.ident.raw, field.member.ident.text}, position});
      } else {
        positional_.push_back({field.member.index, position});
      }
      ++position;
    }
    keep_last_of_each_key(named_);
    keep_last_of_each_key(positional_);
  }

  std::optional<std::uint32_t> named(const TokenTree& ident) const {
    return find(named_, NameKey{ident.raw, ident.text});
  }
  std::optional<std::uint32_t> positional(std::uint32_t index) const {
    return find(positional_, index);
  }

 private:
  using NameKey = std::pair<bool, std::string_view>;

  template <class Key>
  static void keep_last_of_each_key(snag::Vec<std::pair<Key, std::uint32_t>>& table) {
    // Sorting by key, then by position, puts the last field of each key at the end of its run.
    std::sort(table.begin(), table.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (i + 1 < table.size() && table[i + 1].first == table[i].first) continue;
      table[kept++] = table[i];
    }
    table.resize(kept);
  }

  template <class Key>
  static std::optional<std::uint32_t> find(const snag::Vec<std::pair<Key, std::uint32_t>>& table,
                                           const Key& key) {
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const Key& k) { return entry.first < k; });
    if (it == table.end() || it->first != key) return std::nullopt;
    return it->second;
  }

  snag::Vec<std::pair<NameKey, std::uint32_t>> named_;
  snag::Vec<std::pair<std::uint32_t, std::uint32_t>> positional_;
};

}  // namespace

std::string take_int(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_ascii_digit(text[n])) ++n;
  std::string digits(text.substr(0, n));
  text.remove_prefix(n);
  return digits;
}

std::optional<TokenTree> take_ident(std::string_view& text, Span span) {
  bool raw = false;
  if (text.starts_with("r#")) {
    raw = true;
    text.remove_prefix(2);
  }
  std::size_t n = 0;
  while (n < text.size() && is_ident_char(text[n])) ++n;
  std::string_view name = text.substr(0, n);
  text.remove_prefix(n);
  if (name.empty() || is_ascii_digit(name.front())) return std::nullopt;
  if (raw && !snag::has_raw_form(name)) return std::nullopt;
  return TokenTree::ident(name, span, raw);
}

Result<FmtArguments> try_explicit_named_args(Cursor& input) {
  NameSet names;
  for (;;) {
    if (input.eof()) return names.take();
    if (!input.eat_punct(",")) return input.error("expected `,`");
    if (input.eof()) return names.take();  // a trailing comma
    if (peek_name_eq(input, 0)) {
      names.add(input.next());
      input.advance();  // the `=`
    }
    // The platform parser has no expression grammar: the scanner passes over the argument.
    SNAG_TRY(scan_expr(input));
  }
}

Result<FmtArguments> fallback_explicit_named_args(Cursor& input) {
  NameSet names;
  while (!input.eof()) {
    if (input.peek()->is_punct(',') && peek_name_eq(input, 1)) {
      input.advance();
      names.add(input.next());
      input.advance();  // the `=`
    } else {
      input.advance();  // one token tree: nothing inside a group is looked at
    }
  }
  return names.take();
}

FmtArguments explicit_named_args(Cursor& input) {
  Cursor fork = input.fork();
  if (auto exact = try_explicit_named_args(fork)) {
    input.advance_to(fork);
    return std::move(exact.value());
  }
  fork = input.fork();
  if (auto coarse = fallback_explicit_named_args(fork)) {
    input.advance_to(fork);
    return std::move(coarse.value());
  }
  input.advance(input.remaining());
  return {};
}

void expand_shorthand(Display& display, const snag::Vec<Field>& fields) {
  std::optional<std::string> value = snag::string_value(display.format_string.text);
  if (!value) return;  // not a string literal: nothing to rewrite

  std::set<std::string> explicit_names;
  {
    Cursor args(display.arguments);
    for (const TokenTree& name : explicit_named_args(args).named) {
      explicit_names.insert(name_key(name));
    }
  }
  const MemberMap members(fields);
  const Span span = display.format_string.span;
  std::string_view rest = *value;
  std::string out;
  TokenStream arguments = display.arguments;
  bool uses_as_display = false;
  PlaceholderTraits pairs;
  bool comma = !arguments.empty() && arguments.back().is_punct(',');

  if (rest.find('}') != std::string_view::npos) display.uses_write_macro = true;

  for (;;) {
    std::size_t brace = rest.find('{');
    if (brace == std::string_view::npos) break;
    display.uses_write_macro = true;
    out += rest.substr(0, brace + 1);
    rest.remove_prefix(brace + 1);
    if (rest.starts_with('{')) {  // `{{` is an escaped brace
      out += '{';
      rest.remove_prefix(1);
      continue;
    }
    // Whatever is malformed below is left for the compiler to report on the string as written.
    if (rest.empty()) return;

    std::optional<std::uint32_t> field;  // the position of the field the placeholder names
    TokenTree local;                     // the binding the generated `fmt` gave that field
    char first = rest.front();
    if (is_ascii_digit(first)) {
      std::string digits = take_int(rest);
      std::optional<std::uint32_t> index = parse_index(digits);
      if (!index) return;
      field = members.positional(*index);
      if (!field) {
        // A positional argument of the formatting macro, not a field.
        out += digits;
        continue;
      }
      local = TokenTree::ident("_" + std::to_string(*index), span);
    } else if (is_ascii_alpha(first) || first == '_') {
      std::optional<TokenTree> ident = take_ident(rest, span);
      if (!ident) return;
      field = members.named(*ident);
      local = std::move(*ident);
    } else {
      continue;  // `{}`, `{:?}`: nothing to rewrite
    }

    if (field) {
      std::size_t close = rest.find('}');
      if (close == std::string_view::npos) return;
      // Usually each field is named once at most: room for that at the first pair.
      if (pairs.empty()) pairs.reserve(fields.size());
      pairs.push_back({*field, trait_of_format_spec(rest.substr(0, close))});
    }

    // The formatting macro takes no raw names, so `r#type` is passed as `r_type`.
    TokenTree name = local.raw ? TokenTree::ident("r_" + std::string(local.text), local.span) : local;
    out += name.text;
    // An explicit argument of that name, or the binding made for an earlier placeholder, serves.
    if (!explicit_names.insert(name_key(name)).second) continue;

    if (!comma) arguments.push_back(TokenTree::punct(',', snag::Spacing::Alone, span));
    arguments.push_back(name);
    arguments.push_back(TokenTree::punct('=', snag::Spacing::Alone, span));
    arguments.push_back(local);
    if (rest.starts_with('}') && field) {
      arguments.push_back(TokenTree::punct('.', snag::Spacing::Alone, span));
      arguments.push_back(TokenTree::ident("as_display", span));
      arguments.push_back(snag::make_group(snag::Delimiter::Parenthesis, {}, span));
      uses_as_display = true;
    }
    comma = false;
  }

  out += rest;
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  display.format_string = TokenTree::literal(snag::string_literal(out), span);
  display.arguments = std::move(arguments);
  display.uses_as_display = uses_as_display;
  display.placeholder_traits = std::move(pairs);
}

}  // namespace snagwell
