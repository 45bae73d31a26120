#include "src/scan_expr.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/syntax.hpp"

namespace snagwell {

namespace {

using snag::Cursor;
using snag::Delimiter;
using snag::Result;
using snag::TokenTree;

// Where the scan stands. Each state is a list of rules tried in order; the first whose token class
// matches is taken.
enum class State : std::uint8_t {
  Init,            // an operand is expected
  Postfix,         // after a complete operand
  Path,            // after a path
  Dot,             // after `.`
  Method,          // after `.` and a field or method name
  Cast,            // after `as`
  Range,           // after a range operator `..`
  Reference,       // after `&`
  Raw,             // after `&raw`
  Attr,            // after `#`
  Label,           // after a lifetime at the start of an operand
  Async,           // after `async`
  Const,           // after `const`
  Block,           // a brace block is expected
  Closure,         // inside a closure prefix (`move`, `static`, `for<...>`)
  ClosureArgs,     // inside the parameter list of a closure
  ClosureRet,      // after the parameter list of a closure
  ClosureRetType,  // after `->` in a closure
  BreakLabel,      // after `break`
  BreakValue,      // after `break` and its optional label
  Continue,        // after `continue`
  Return,          // after `return` or `yield`
  For,             // after `for`
  Pattern,         // inside a pattern, after `let` or `for`
  IfThen,          // after the brace block that ends an `if`, `match`, `while` or `for ... in` head
  IfElse,          // after `else`
};

// What a rule looks for. A class that does not match consumes nothing.
enum class Class : std::uint8_t {
  Keyword,            // the non-raw identifier `arg`
  Punct,              // the punctuation `arg`, each character but the last joined to the next
  AnyToken,           // any token tree
  BinaryOperator,     // a binary or compound-assignment operator, longest first
  BraceGroup,         // a `{ ... }` group
  InnerBraceGroup,    // a `{ ... }` group while a construct is open (depth above 0)
  AnyGroup,           // a group of any delimiter, invisible ones included
  Identifier,         // an identifier that is neither `_` nor a keyword
  Lifetime,           // `'` joined to an identifier
  Literal,            // a literal, `true`, `false`, or `-` and a number
  RequirePath,        // a path expression; the scan fails when none parses
  OptionalTurbofish,  // `::<...>` when `::` is next; the scan fails when the list does not parse
  RequireType,        // a type without top-level `+`; the scan fails when none parses
  ExpressionStart,    // the next token can begin an expression (consumes nothing)
  Always,             // always matches, consumes nothing
  ArgumentEnd,        // the end of the input or a `,` (consumes nothing)
};

enum class Action : std::uint8_t {
  GoTo,  // continue in `target`
  Push,  // open a construct: depth + 1, continue in INIT
  Pop,   // close a construct: depth - 1, continue in POSTFIX
  Done,  // the expression ends here, provided no construct is open
};

struct Rule {
  Class cls;
  std::string_view arg;  // the word of a Keyword rule, the characters of a Punct rule
  Action action;
  State target;  // the next state of a GoTo rule
};

using enum Class;
using enum Action;
using S = State;

// Push continues in INIT, Pop in POSTFIX, and Done stops; their `target` column is not read.
constexpr Rule INIT[] = {
    {AnyGroup, {}, GoTo, S::Postfix},
    {Keyword, "async", GoTo, S::Async},
    {Keyword, "break", GoTo, S::BreakLabel},
    {Keyword, "const", GoTo, S::Const},
    {Keyword, "continue", GoTo, S::Continue},
    {Keyword, "for", GoTo, S::For},
    {Keyword, "if", Push, S::Init},
    {Keyword, "let", GoTo, S::Pattern},
    {Keyword, "loop", GoTo, S::Block},
    {Keyword, "match", Push, S::Init},
    {Keyword, "move", GoTo, S::Closure},
    {Keyword, "return", GoTo, S::Return},
    {Keyword, "static", GoTo, S::Closure},
    {Keyword, "unsafe", GoTo, S::Block},
    {Keyword, "while", Push, S::Init},
    {Keyword, "yield", GoTo, S::Return},
    {Keyword, "_", GoTo, S::Postfix},
    {Punct, "!", GoTo, S::Init},
    {Punct, "#", GoTo, S::Attr},
    {Punct, "&", GoTo, S::Reference},
    {Punct, "*", GoTo, S::Init},
    {Punct, "-", GoTo, S::Init},
    {Punct, "..=", GoTo, S::Init},
    {Punct, "..", GoTo, S::Range},
    {Punct, "|", GoTo, S::ClosureArgs},
    {Lifetime, {}, GoTo, S::Label},
    {Literal, {}, GoTo, S::Postfix},
    {RequirePath, {}, GoTo, S::Path},
};

constexpr Rule POSTFIX[] = {
    {Keyword, "as", GoTo, S::Cast},
    {Punct, "..=", GoTo, S::Init},
    {Punct, "..", GoTo, S::Range},
    {Punct, ".", GoTo, S::Dot},
    {Punct, "?", GoTo, S::Postfix},
    {BinaryOperator, {}, GoTo, S::Init},
    {Punct, "=", GoTo, S::Init},
    {InnerBraceGroup, {}, GoTo, S::IfThen},
    {AnyGroup, {}, GoTo, S::Postfix},
    {ArgumentEnd, {}, Done, S::Postfix},
};

constexpr Rule PATH[] = {
    {Punct, "!=", GoTo, S::Init},
    {Punct, "!", GoTo, S::Init},
    {InnerBraceGroup, {}, GoTo, S::IfThen},
    {Always, {}, GoTo, S::Postfix},
};

constexpr Rule DOT[] = {
    {Keyword, "await", GoTo, S::Postfix},
    {Identifier, {}, GoTo, S::Method},
    {Literal, {}, GoTo, S::Postfix},
};

constexpr Rule METHOD[] = {
    {OptionalTurbofish, {}, GoTo, S::Postfix},
};

constexpr Rule CAST[] = {
    {RequireType, {}, GoTo, S::Postfix},
};

constexpr Rule RANGE[] = {
    {Punct, "..=", GoTo, S::Init},
    {Punct, "..", GoTo, S::Range},
    {Punct, ".", GoTo, S::Dot},
    {InnerBraceGroup, {}, GoTo, S::IfThen},
    {ArgumentEnd, {}, Done, S::Postfix},
    {Always, {}, GoTo, S::Init},
};

constexpr Rule REFERENCE[] = {
    {Keyword, "mut", GoTo, S::Init},
    {Keyword, "raw", GoTo, S::Raw},
    {Always, {}, GoTo, S::Init},
};

constexpr Rule RAW[] = {
    {Keyword, "const", GoTo, S::Init},
    {Keyword, "mut", GoTo, S::Init},
    {Always, {}, GoTo, S::Postfix},
};

constexpr Rule ATTR[] = {
    {AnyGroup, {}, GoTo, S::Init},
};

constexpr Rule LABEL[] = {
    {Punct, ":", GoTo, S::Init},
};

constexpr Rule ASYNC[] = {
    {Keyword, "move", GoTo, S::Async},
    {Punct, "|", GoTo, S::ClosureArgs},
    {BraceGroup, {}, GoTo, S::Postfix},
};

constexpr Rule CONST[] = {
    {Punct, "|", GoTo, S::ClosureArgs},
    {BraceGroup, {}, GoTo, S::Postfix},
};

constexpr Rule BLOCK[] = {
    {BraceGroup, {}, GoTo, S::Postfix},
};

constexpr Rule CLOSURE[] = {
    {Keyword, "async", GoTo, S::Closure},
    {Keyword, "move", GoTo, S::Closure},
    {Punct, ",", GoTo, S::Closure},
    {Punct, ">", GoTo, S::Closure},
    {Punct, "|", GoTo, S::ClosureArgs},
    {Lifetime, {}, GoTo, S::Closure},
};

constexpr Rule CLOSURE_ARGS[] = {
    {Punct, "|", GoTo, S::ClosureRet},
    {AnyToken, {}, GoTo, S::ClosureArgs},
};

constexpr Rule CLOSURE_RET[] = {
    {Punct, "->", GoTo, S::ClosureRetType},
    {Always, {}, GoTo, S::Init},
};

constexpr Rule CLOSURE_RET_TYPE[] = {
    {RequireType, {}, GoTo, S::Block},
};

constexpr Rule BREAK_LABEL[] = {
    {Lifetime, {}, GoTo, S::BreakValue},
    {Always, {}, GoTo, S::BreakValue},
};

constexpr Rule BREAK_VALUE[] = {
    {InnerBraceGroup, {}, GoTo, S::IfThen},
    {ExpressionStart, {}, GoTo, S::Init},
    {Always, {}, GoTo, S::Postfix},
};

constexpr Rule CONTINUE[] = {
    {Lifetime, {}, GoTo, S::Postfix},
    {Always, {}, GoTo, S::Postfix},
};

constexpr Rule RETURN[] = {
    {ExpressionStart, {}, GoTo, S::Init},
    {Always, {}, GoTo, S::Postfix},
};

constexpr Rule FOR[] = {
    {Punct, "<", GoTo, S::Closure},
    {Always, {}, GoTo, S::Pattern},
};

constexpr Rule PATTERN[] = {
    {AnyGroup, {}, GoTo, S::Pattern},
    {Keyword, "box", GoTo, S::Pattern},
    {Keyword, "in", Push, S::Init},
    {Keyword, "mut", GoTo, S::Pattern},
    {Keyword, "ref", GoTo, S::Pattern},
    {Keyword, "_", GoTo, S::Pattern},
    {Punct, "!", GoTo, S::Pattern},
    {Punct, "&", GoTo, S::Pattern},
    {Punct, "..=", GoTo, S::Pattern},
    {Punct, "..", GoTo, S::Pattern},
    {Punct, "=", GoTo, S::Init},
    {Punct, "@", GoTo, S::Pattern},
    {Punct, "|", GoTo, S::Pattern},
    {Literal, {}, GoTo, S::Pattern},
    {RequirePath, {}, GoTo, S::Pattern},
};

constexpr Rule IF_THEN[] = {
    {Keyword, "else", GoTo, S::IfElse},
    {Always, {}, Pop, S::Postfix},
};

constexpr Rule IF_ELSE[] = {
    {Keyword, "if", GoTo, S::Init},
    {BraceGroup, {}, Pop, S::Postfix},
};

// Indexed by State, in the order of its enumerators.
constexpr std::span<const Rule> RULES[] = {
    INIT,
    POSTFIX,
    PATH,
    DOT,
    METHOD,
    CAST,
    RANGE,
    REFERENCE,
    RAW,
    ATTR,
    LABEL,
    ASYNC,
    CONST,
    BLOCK,
    CLOSURE,
    CLOSURE_ARGS,
    CLOSURE_RET,
    CLOSURE_RET_TYPE,
    BREAK_LABEL,
    BREAK_VALUE,
    CONTINUE,
    RETURN,
    FOR,
    PATTERN,
    IF_THEN,
    IF_ELSE,
};
static_assert(std::size(RULES) == static_cast<std::size_t>(State::IfElse) + 1);

// Tried in this order, so that a longer operator wins over its prefix.
constexpr std::string_view BINARY_OPERATORS[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",  "^",  "&",  "|",  "<",  ">",
};

bool is_identifier(const TokenTree& t) {
  if (!t.is_ident()) return false;
  if (t.raw) return true;  // `r#match` names a field or method like any other identifier
  // Keywords cannot name a field or a method after `.`.
  return t.text != "_" && !snag::is_keyword(t.text);
}

// The length in tokens of a literal at the cursor, or 0. An invisible group is no literal here:
// the scanner takes it whole as a group.
std::size_t literal_length(const Cursor& input) {
  return snag::literal_length(input.peek(), input.peek(1));
}

bool can_begin_expression(const Cursor& input) {
  const TokenTree* t = input.peek();
  if (t == nullptr) return false;
  if (t->is_ident()) return !t->is_ident("as");
  if (t->is_group()) return !t->is_group(Delimiter::None);
  if (t->is_literal()) return true;
  switch (t->ch) {
    case '!': return !input.peek_punct("!=");
    case '-': return !input.peek_punct("-=") && !input.peek_punct("->");
    case '*': return !input.peek_punct("*=");
    case '|': return !input.peek_punct("|=");
    case '&': return !input.peek_punct("&=");
    case '.': return input.peek_punct("..");
    case '<': return !input.peek_punct("<=") && !input.peek_punct("<<=");
    case ':': return input.peek_punct("::");
    case '\'': return input.peek_lifetime();
    case '#': return true;
    default: return false;
  }
}

// Whether the rule's class matches at the cursor; on a match the class has consumed what it
// matched. A failed parse of a Require class or of a turbofish is the error of the whole scan.
Result<bool> matches(const Rule& rule, Cursor& input, std::size_t depth) {
  const TokenTree* next = input.peek();
  auto take = [&input](std::size_t n) {
    input.advance(n);
    return true;
  };
  switch (rule.cls) {
    case Keyword:
      return next != nullptr && next->is_ident(rule.arg) && take(1);
    case Punct:
      return input.eat_punct(rule.arg);
    case AnyToken:
      return next != nullptr && take(1);
    case BinaryOperator:
      for (std::string_view op : BINARY_OPERATORS) {
        if (input.eat_punct(op)) return true;
      }
      return false;
    case BraceGroup:
      return next != nullptr && next->is_group(Delimiter::Brace) && take(1);
    case InnerBraceGroup:
      return depth > 0 && next != nullptr && next->is_group(Delimiter::Brace) && take(1);
    case AnyGroup:
      return next != nullptr && next->is_group() && take(1);
    case Identifier:
      return next != nullptr && is_identifier(*next) && take(1);
    case Lifetime:
      return input.eat_lifetime() != nullptr;
    case Literal: {
      std::size_t n = literal_length(input);
      return n > 0 && take(n);
    }
    case RequirePath:
      SNAG_TRY(snag::parse_path_expr(input));
      return true;
    case OptionalTurbofish:
      if (input.peek_punct("::")) SNAG_TRY(snag::parse_turbofish(input));
      return true;
    case RequireType:
      SNAG_TRY(snag::parse_type_no_plus(input));
      return true;
    case ExpressionStart:
      return can_begin_expression(input);
    case Always:
      return true;
    case ArgumentEnd:
      return next == nullptr || next->is_punct(',');
  }
  return false;
}

}  // namespace

snag::Status scan_expr(Cursor& input) {
  State state = State::Init;
  // Open `if`, `match`, `while` and `for ... in` heads: while one is open, a brace group after an
  // operand is the construct's block rather than a struct literal's body.
  std::size_t depth = 0;
  for (;;) {
    const Rule* taken = nullptr;
    for (const Rule& rule : RULES[static_cast<std::size_t>(state)]) {
      SNAG_TRY_ASSIGN(const bool matched, matches(rule, input, depth));
      if (matched) {
        taken = &rule;
        break;
      }
    }
    if (taken == nullptr) return input.error("unsupported expression");
    switch (taken->action) {
      case GoTo:
        state = taken->target;
        break;
      case Push:
        ++depth;
        state = State::Init;
        break;
      case Pop:
        // IF_THEN and IF_ELSE, the only states that pop, are entered through an InnerBraceGroup
        // match, which needs depth above 0; so depth never goes below 0.
        --depth;
        state = State::Postfix;
        break;
      case Done:
        if (depth == 0) return snag::Ok{};
        return input.error("unsupported expression");
    }
  }
}

}  // namespace snagwell
