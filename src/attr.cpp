/*
 * Reads the helper attributes of one item into `Attrs` and renders a display attribute as code.
 * `get` hands each `#[error(...)]` to `parse_error_attribute` and matches other names against the
 * `field_attributes` table, stopping at the first error. Format arguments pass through
 * `parse_token_expr`, which turns the field shorthand into the locals that the generated pattern
 * binds; `Display::emit_tokens` later writes them after the format string. The records point at
 * the attributes they came from, so those must outlive them.
 */
#include "src/attr.hpp"

#include <string>

#include "platform/literal.hpp"
#include "platform/quote.hpp"
#include "platform/vec.hpp"

namespace snagwell {

using snag::Attribute;
using snag::Cursor;
using snag::Error;
using snag::Result;
using snag::Status;

Display::Display() = default;
Display::Display(const Display&) = default;
Display& Display::operator=(const Display&) = default;
Display::Display(Display&&) noexcept = default;
Display& Display::operator=(Display&&) noexcept = default;
Display::~Display() = default;

namespace {

// Plain and raw strings both count. Any other literal makes `parse_error_attribute` go on to look
// for `transparent` and then fail.
bool is_string_literal(const TokenTree& t) {
  if (!t.is_literal()) return false;
  auto kind = snag::literal_kind(t.text);
  return kind == snag::LiteralKind::Str || kind == snag::LiteralKind::RawStr;
}

// A string literal, also when a macro handed it over as a fragment in an invisible group, which
// the cursor's `peek_token` looks through.
const TokenTree* peek_string_literal(const Cursor& input) {
  const TokenTree* t = input.peek_token();
  return t && is_string_literal(*t) ? t : nullptr;
}

// A field attribute takes no arguments.
Status require_bare_path(const Attribute& attr) {
  if (attr.meta == Attribute::Meta::List) {
    return Error("unexpected token in attribute", attr.list->first_span());
  }
  if (attr.meta == Attribute::Meta::NameValue) {
    // For `#[source = x]` the error points at the `=`, the first token that does not belong.
    return Error("unexpected token in attribute", attr.eq->span);
  }
  return snag::Ok{};
}

// Shows the user the form to write, with the path as they wrote it: a bare `#[error]` gives
// `#[error(...)]`.
std::string attribute_style(const Attribute& attr) {
  std::string s = attr.inner ? "#![" : "#[";
  s += snag::to_string(attr.path.tokens);
  return s + "(...)]";
}

}  // namespace

std::optional<Span> span(const Attrs& attrs) {
  if (attrs.display) return attrs.display->format_string.span;
  if (attrs.transparent) return attrs.transparent->span;
  return std::nullopt;
}

TokenTree named_field_binding(const TokenTree& ident) {
  // `fields_pat` sees that this name differs from the field's and writes `r#Self: __r_self`. The
  // shorthand `.r#Self` comes through here as well, so both sides agree on the local.
  if (ident.raw && ident.text == "Self") return TokenTree::ident("__r_self", ident.span);
  return ident;
}

Result<Attrs> get(const snag::Vec<Attribute>& attrs) {
  Attrs out;
  for (const Attribute& attr : attrs) {
    const TokenTree* ident = attr.path_ident();
    // Skipped rather than refused: an attribute with another kind of path, or a raw name such as
    // `r#error`, is not a helper attribute.
    if (!ident || ident->raw) continue;
    const std::string_view name = ident->text;
    if (name == "error") {
      SNAG_TRY(parse_error_attribute(out, attr));
      continue;
    }
    for (const FieldAttribute& field_attribute : field_attributes) {
      if (name != field_attribute.name) continue;
      // `#[from(x)]` and `#[from = x]` leave the loop unrecorded and without an error, whereas
      // `#[source(x)]` goes on to `require_bare_path` and fails.
      if (field_attribute.others_take_arguments && attr.meta != Attribute::Meta::Path) break;
      SNAG_TRY(require_bare_path(attr));
      // A reference to the member of `out` that the table entry selects, so the assignment below
      // fills `Attrs` directly. Non-null means the attribute was already seen on this item.
      const Attribute*& slot = out.*field_attribute.slot;
      if (slot) {
        return Error::spanning("duplicate #[" + std::string(name) + "] attribute", attr.tokens);
      }
      slot = &attr;
      break;
    }
  }
  return out;
}

Status parse_error_attribute(Attrs& attrs, const Attribute& attr) {
  if (attr.meta == Attribute::Meta::Path) {
    return Error("expected attribute arguments in parentheses: " + attribute_style(attr),
                 attr.path_first_span(), attr.path_last_span());
  }
  if (attr.meta == Attribute::Meta::NameValue) {
    return Error("expected parentheses: " + attribute_style(attr), attr.eq->span);
  }
  Cursor input = Cursor::inside(*attr.list);
  // Both accepted forms are tested through this one lookahead, which supplies the error at the end
  // if neither matches.
  snag::Lookahead lookahead(input);
  const TokenTree* format_string = peek_string_literal(input);
  if (lookahead.check(format_string != nullptr, "string literal")) {
    Display display;
    display.attribute = &attr;
    display.format_string = *format_string;
    input.advance();
    // A lone trailing comma is dropped: `#[error("x",)]` has no arguments, while `#[error("x",
    // .0)]` keeps `, _0` with its comma. Collection starts with `begin_expr` false because a
    // separator should come first; the comma itself turns it on.
    if (!input.eof() && !(input.remaining() == 1 && input.peek()->is_punct(','))) {
      SNAG_TRY_ASSIGN(display.arguments, parse_token_expr(input, false));
    }
    // Must follow the collection of the arguments, because `emit_tokens` writes them only when
    // this is true.
    display.uses_write_macro = !display.arguments.empty();
    // Checked after parsing, so a malformed second attribute reports its own mistake rather than
    // the repetition.
    if (attrs.display) {
      return Error::spanning("only one #[error(...)] attribute is allowed", attr.tokens);
    }
    attrs.display = std::move(display);
    return snag::Ok{};
  }
  if (lookahead.peek_ident("transparent")) {
    Span keyword = input.next().span;
    if (attrs.transparent) {
      return Error::spanning("duplicate #[error(transparent)] attribute", attr.tokens);
    }
    attrs.transparent = TransparentAttr{&attr, keyword};
    // `transparent` stands alone: in `#[error(transparent, x)]` the error points at the comma.
    if (!input.eof()) return Error("unexpected token", input.span());
    return snag::Ok{};
  }
  return lookahead.error();
}

// ---------------------------------------------------------------------------------------------
// Format-argument collection: the tokens after the format string, with the `.field` shorthand.

namespace {

// Tokens after which a new expression may begin, so that a leading `.` is the field shorthand.
bool begins_expression_after(const TokenTree& t) {
  if (t.is_ident()) {
    // A raw identifier is a name even when it spells a keyword, so the `.` in `r#match.x` is a
    // member access.
    if (t.raw) return false;
    static const char* const keywords[] = {"break", "continue", "if", "in",
                                           "match", "mut", "return", "while"};
    for (const char* k : keywords) {
      if (t.text == k) return true;
    }
    return false;
  }
  if (t.is_punct()) {
    // `?` is absent because it ends an operand: in `a?.b` the `.b` must stay a member access.
    static const std::string_view puncts = "+&!^,/=><|%;*-";
    return puncts.find(t.ch) != std::string_view::npos;
  }
  // A literal or a group also ends an operand, so `f(x).y` is copied unchanged.
  return false;
}

// The `<...>` argument lists of turbofish paths (`parse::<T>`, `Foo::<Vec<u8>>`) that the
// collection is inside, counted with the `<` nested in them. The `>` that closes the outermost
// ends a path, and a `.` after a path is a member access (`Foo::<T>.clone()`), not the shorthand
// that may follow the `>` of a comparison.
class TurbofishDepth {
 public:
  // Takes the punctuation `t`, written after `before`; false when `t` closes a turbofish.
  bool take(const TokenTree& t, const TokenStream& before) {
    // A `<` opens a list only after `::` or inside another list; otherwise it is a comparison, as
    // in `a < .b`. For `Foo::<Vec<u8>>` the depth goes 1, 2, 1, 0, and only the last `>` returns
    // false.
    if (t.is_punct('<') && (depth_ > 0 || ends_with_path_sep(before))) {
      ++depth_;
    } else if (depth_ > 0 && t.is_punct('>') && !ends_with_joint(before, '-')) {
      return --depth_ != 0;
    }
    return true;
  }

 private:
  static bool ends_with_joint(const TokenStream& s, char c) {
    return !s.empty() && s.back().is_punct(c) && s.back().spacing == snag::Spacing::Joint;
  }
  static bool ends_with_path_sep(const TokenStream& s) {
    // `::` arrives as two `:` tokens, the first joint to the second; two colons written apart do
    // not match.
    return s.size() >= 2 && s.back().is_punct(':') && s[s.size() - 2].is_punct(':') &&
           s[s.size() - 2].spacing == snag::Spacing::Joint;
  }

  std::size_t depth_ = 0;
};

// An unsuffixed integer fitting in 32 bits, read from literal text.
std::optional<std::uint32_t> field_index(std::string_view text) {
  auto lit = snag::int_literal(text);
  // The limit is that of `Member::index`, which is 32 bits wide.
  if (!lit || !lit->suffix.empty() || lit->overflow || lit->value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(lit->value);
}

}  // namespace

// Makes one pass, with `begin_expr` telling whether a `.` at this point would start an expression.
// In `, .a.b` the comma sets it, `.a` becomes `a` and clears it, and `.b` is then copied, giving
// `, a.b`.
Result<TokenStream> parse_token_expr(Cursor& input, bool begin_expr, std::size_t depth) {
  TokenStream out;
  TurbofishDepth turbofish;
  while (!input.eof()) {
    const TokenTree& t = *input.peek();
    // Copied whole, without looking inside or counting towards the depth. It stands as a finished
    // operand, so a `.` after it is a member access.
    if (t.is_group(snag::Delimiter::None)) {
      out.push_back(input.next());
      begin_expr = false;
      continue;
    }
    if (begin_expr && t.is_punct('.') && input.peek(1)) {
      const TokenTree& after = *input.peek(1);
      // `.async`, `.await`, `.dyn` and `.try` name fields in a 2015 crate; in a later one no
      // expression starts with them, and the compiler rejects the bare keyword left here.
      if (after.is_ident() && (after.raw || snag::is_name_in_2015(after.text) ||
                               (after.text != "_" && !snag::is_keyword(after.text)))) {
        input.advance(2);
        // The dot is dropped, and the name goes through the same function as the pattern's
        // binding, so that the two match.
        out.push_back(named_field_binding(after));
        begin_expr = false;
        continue;
      }
      auto kind = after.is_literal() ? snag::literal_kind(after.text) : snag::LiteralKind::Invalid;
      if (kind == snag::LiteralKind::Int) {
        auto lit = snag::int_literal(after.text);
        if (!lit->suffix.empty()) return Error("expected unsuffixed integer", after.span);
        if (lit->overflow || lit->value > 0xFFFFFFFFu) {
          return Error("number too large to fit in target type", after.span);
        }
        input.advance(2);
        // Built from the parsed value, not the literal's text, so that it matches the decimal name
        // from `Member::binding`.
        out.push_back(TokenTree::ident("_" + std::to_string(lit->value), after.span));
        begin_expr = false;
        continue;
      }
      // `.0.1` arrives as a `.` followed by the float `0.1`. It is split at its only dot into
      // `_0`, `.` and `1`, that is, field 1 of the tuple in field 0. If either half is not a plain
      // index, the tokens are copied as they stand.
      if (kind == snag::LiteralKind::Float) {
        std::string_view text = after.text;
        auto dot = text.find('.');
        if (dot != std::string_view::npos && text.find('.', dot + 1) == std::string_view::npos) {
          auto first = field_index(text.substr(0, dot));
          auto second = field_index(text.substr(dot + 1));
          if (first && second) {
            input.advance(2);
            out.push_back(TokenTree::ident("_" + std::to_string(*first), after.span));
            out.push_back(TokenTree::punct('.', snag::Spacing::Alone, after.span));
            out.push_back(TokenTree::literal(std::to_string(*second), after.span));
            begin_expr = false;
            continue;
          }
        }
      }
    }
    begin_expr = begins_expression_after(t);
    // Runs before `t` is appended, since `take` reads the end of `out` as what precedes `t`. It
    // also has to follow the line above, whose answer for `>` it overrides when a turbofish
    // closes.
    if (t.is_punct() && !turbofish.take(t, out)) begin_expr = false;
    const TokenTree& next = input.next();
    if (next.is_group()) {
      // Bounds the recursion: at `max_depth` enclosing groups, one more is refused, even an empty
      // one.
      if (depth == snag::max_depth) {
        return Error("nesting too deep", next.first_span(), next.last_span());
      }
      Cursor inner = Cursor::inside(next);
      // The start of a group is the start of an expression, so `f(.x)` becomes `f(x)`. The inner
      // call has its own turbofish count.
      SNAG_TRY_ASSIGN(TokenStream contents, parse_token_expr(inner, true, depth + 1));
      out.push_back(snag::make_group(next.group->delimiter, std::move(contents), next.group->span));
    } else {
      out.push_back(next);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Emission: the formatting traits as paths, and a display attribute as the body of `fmt`.

namespace {

const char* trait_name(Trait t) {
  switch (t) {
    case Trait::Debug: return "Debug";
    case Trait::Display: return "Display";
    case Trait::Octal: return "Octal";
    case Trait::LowerHex: return "LowerHex";
    case Trait::UpperHex: return "UpperHex";
    case Trait::Pointer: return "Pointer";
    case Trait::Binary: return "Binary";
    case Trait::LowerExp: return "LowerExp";
    case Trait::UpperExp: return "UpperExp";
  }
  // Follows the switch for a value outside the enumerators; all of those return above.
  return "Display";
}

}  // namespace

void emit_tokens(Trait t, TokenStream& out) {
  snag::append_path_sep(out, snag::call_site);
  out.push_back(TokenTree::ident("core", snag::call_site));
  snag::append_path_sep(out, snag::call_site);
  out.push_back(TokenTree::ident("fmt", snag::call_site));
  snag::append_path_sep(out, snag::call_site);
  out.push_back(TokenTree::ident(trait_name(t), snag::call_site));
}

void Display::emit_tokens(TokenStream& out) const {
  const TokenTree& literal = format_string;
  if (uses_write_macro) {
    // The template has no comma before `#arguments` because they bring their own: `"{}"` with `,
    // _0` gives `::core::write!(__formatter, "{}", _0)`.
    static const snag::Template write_macro(
        "::core::write!(__formatter, #format_string #arguments)");
    write_macro.render(out, {{"format_string", literal}, {"arguments", arguments}});
  } else {
    // `__formatter` must stay the parameter name that `display_impl` in expand.cpp gives the
    // generated `fmt`.
    static const snag::Template write_str("__formatter.write_str(#format_string)");
    write_str.render(out, {{"format_string", literal}});
  }
}

}  // namespace snagwell
