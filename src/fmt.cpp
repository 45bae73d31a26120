#include "src/fmt.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/literal.hpp"
#include "platform/string_index.hpp"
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
    if (seen_.insert(name_key(ident)).added) result_.named.push_back(ident);
  }
  FmtArguments take() { return std::move(result_); }

 private:
  snag::StringIndex seen_;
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

// The position of each field by name and by index: built once per format string and searched
// once per placeholder. A named field's key is `name_key`'s, a positional one's its index in
// decimal, which no name can be. When two fields share a key, the last one counts.
class MemberMap {
 public:
  explicit MemberMap(const snag::Vec<Field>& fields) {
    keys_.reserve(fields.size());
    positions_.reserve(fields.size());
    std::uint32_t position = 0;
    for (const Field& field : fields) {
      const Member& m = field.member;
      const snag::StringIndex::Added key =
          keys_.insert(m.named ? name_key(m.ident) : std::to_string(m.index));
      if (key.added) {
        positions_.push_back(position);
      } else {
        positions_[key.index] = position;
      }
      ++position;
    }
  }

  std::optional<std::uint32_t> named(const TokenTree& ident) const { return find(name_key(ident)); }
  std::optional<std::uint32_t> positional(std::uint32_t index) const {
    return find(std::to_string(index));
  }

 private:
  std::optional<std::uint32_t> find(std::string_view key) const {
    const std::uint32_t i = keys_.find(key);
    if (i == snag::StringIndex::npos) return std::nullopt;
    return positions_[i];
  }

  snag::StringIndex keys_;
  snag::Vec<std::uint32_t> positions_;  // of the last field with each key, by the key's number
};

// Which traits the placeholders ask of each field, as one bit per trait, read out as pairs
// ordered by field position and then by trait, each pair once.
class TraitsByField {
 public:
  explicit TraitsByField(std::size_t fields) : fields_(fields) {}

  // `position` is one the member map of the same fields gave, so below their count.
  void add(std::uint32_t position, Trait trait) {
    if (masks_.empty()) masks_.resize(fields_);  // at the first placeholder that names a field
    masks_[position] |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(trait));
  }

  PlaceholderTraits pairs() const {
    PlaceholderTraits out;
    for (std::uint32_t position = 0; position < masks_.size(); ++position) {
      for (unsigned t = 0; t < trait_count; ++t) {
        if ((masks_[position] >> t) & 1u) out.push_back({position, static_cast<Trait>(t)});
      }
    }
    return out;
  }

 private:
  static constexpr unsigned trait_count = static_cast<unsigned>(Trait::UpperExp) + 1;
  static_assert(trait_count <= 16, "a trait is one bit of a 16-bit mask");
  std::size_t fields_;
  snag::Vec<std::uint16_t> masks_;  // by field position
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

FmtArguments fallback_explicit_named_args(Cursor& input) {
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
  return fallback_explicit_named_args(input);
}

void expand_shorthand(Display& display, const snag::Vec<Field>& fields) {
  std::optional<std::string> value = snag::string_value(display.format_string.text);
  if (!value) return;  // not a string literal: nothing to rewrite

  snag::StringIndex explicit_names;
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
  TraitsByField traits(fields.size());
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
    TokenTree placeholder;               // the name it refers to, at the format string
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
      placeholder = TokenTree::ident("_" + std::to_string(*index), span);
    } else if (is_ascii_alpha(first) || first == '_') {
      std::optional<TokenTree> ident = take_ident(rest, span);
      if (!ident) return;
      field = members.named(*ident);
      placeholder = std::move(*ident);
    } else {
      continue;  // `{}`, `{:?}`: nothing to rewrite
    }

    if (field) {
      std::size_t close = rest.find('}');
      if (close == std::string_view::npos) return;
      traits.add(*field, trait_of_format_spec(rest.substr(0, close)));
    }

    // The formatting macro takes no raw names, so `r#type` is passed as `r_type`.
    TokenTree name = placeholder.raw ? TokenTree::ident("r_" + std::string(placeholder.text), span)
                                     : placeholder;
    // A field's value is the binding the generated pattern made, with that binding's own span:
    // it resolves by the binding's hygiene, whatever the format string's is (a string handed in
    // by a `macro_rules!` invocation cannot see the names of fields the macro declared). Where
    // that span is another than the string's, parentheses at the string's span hold it, so that
    // the expression, where the compiler reports a trait the field lacks, is still located at
    // the string; a positional field's binding has the string's span already. Any other name
    // resolves where the format string was written.
    TokenTree local = std::move(placeholder);
    if (field) {
      TokenTree binding = fields[*field].member.binding();
      local = binding.span == span ? std::move(binding)
                                   : snag::make_group(snag::Delimiter::Parenthesis,
                                                      {std::move(binding)}, span);
    }
    out += name.text;
    // An explicit argument of that name, or the binding made for an earlier placeholder, serves.
    if (!explicit_names.insert(name_key(name)).added) continue;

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
  display.format_string = TokenTree::literal(snag::string_literal(out), span);
  display.arguments = std::move(arguments);
  display.uses_as_display = uses_as_display;
  display.placeholder_traits = traits.pairs();
}

}  // namespace snagwell
