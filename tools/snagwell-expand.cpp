// snagwell-expand: prints what `#[derive(Error)]` generates for each struct, enum and union of
// Rust source files that carries it, or the diagnostics the derive reports, rendered as rustc
// renders them.
//
// Exit status: 0 when all went well, 1 when any diagnostic was printed (the lexer's included),
// 2 for bad usage or unreadable input; with several files, the worst of theirs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/diag.hpp"
#include "platform/internal_error.hpp"
#include "platform/lexer.hpp"
#include "platform/source_map.hpp"
#include "platform/token.hpp"
#include "src/expand.hpp"
#include "tools/process.hpp"

// The version of the derive crate, which CMake reads from Cargo.toml.
#ifndef SNAGWELL_VERSION
#error "SNAGWELL_VERSION must be defined by the build"
#endif

namespace {

using namespace snag;

constexpr const char* kUsage =
    "usage: snagwell-expand [OPTIONS] FILE.rs...\n"
    "       snagwell-expand [OPTIONS] -         (read the source from standard input)\n"
    "\n"
    "Prints the code #[derive(Error)] generates for every struct, enum and union of each file\n"
    "that carries it, each after a line `// derive(Error) for NAME`; with several files, each\n"
    "file's output comes after a line `// ==> FILE <==`. Diagnostics go to standard error,\n"
    "rendered as rustc renders them.\n"
    "\n"
    "Options:\n"
    "  --raw             print the generated tokens as they are, not formatted with rustfmt\n"
    "  --edition YEAR    the edition rustfmt formats for: 2015, 2018, 2021 (default) or 2024\n"
    "  --no-provide      expand as for a compiler without std::error::Request: no `provide`\n"
    "  --spans           print the generated tokens one a line, each with its span as\n"
    "                    LINE:COL-LINE:COL of the file (the call site is the derive's `Error`)\n"
    "  -V, --version     print the version and exit\n"
    "  -h, --help        print this text and exit\n"
    "  --                take every later argument as a file\n"
    "\n"
    "Exit status: 0 on success, 1 when a diagnostic was printed, 2 for bad usage or\n"
    "unreadable input; with several files, the worst of theirs.\n";

// One declaration that carries the derive: its tokens as the derive receives them, its name,
// and the first and last tokens of the `Error` path of the derive list, where rustc places the
// call site.
struct Found {
  TokenStream tokens;
  std::string name;
  Span path_first = call_site;
  Span path_last = call_site;
};

// `#[derive(...)]`, given its bracket group.
bool is_derive(const TokenTree& attr) {
  const TokenStream& inner = attr.group->stream;
  return inner.size() == 2 && inner[0].is_ident("derive") &&
         inner[1].is_group(Delimiter::Parenthesis);
}

// The `Error` entry of `#[derive(...)]`: a path whose last segment is `Error` (`Error`,
// `snagwell::Error`, `::any::path::Error`), as the first and last of its tokens. `attr` is the
// bracket group.
std::optional<std::pair<Span, Span>> derive_error_path(const TokenTree& attr) {
  if (!is_derive(attr)) return std::nullopt;
  const TokenStream& list = attr.group->stream[1].group->stream;
  std::size_t entry = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i].is_punct(',')) {
      if (i > entry && list[i - 1].is_ident("Error")) {
        return std::make_pair(list[entry].span, list[i - 1].span);
      }
      entry = i + 1;
    }
  }
  return std::nullopt;
}

bool is_attribute(const TokenStream& tokens, std::size_t i) {
  return i + 1 < tokens.size() && tokens[i].is_punct('#') &&
         tokens[i + 1].is_group(Delimiter::Bracket);
}

// The index of the last token of the declaration whose name is at `name`: its brace body, or the
// `;` that ends a unit or tuple struct, whichever comes first outside angle brackets.
std::size_t declaration_end(const TokenStream& tokens, std::size_t name) {
  int angle = 0;
  for (std::size_t k = name + 1; k < tokens.size(); ++k) {
    const TokenTree& t = tokens[k];
    if (t.is_punct('<')) {
      ++angle;
    } else if (t.is_punct('>') && !(k > 0 && tokens[k - 1].is_punct('-') &&
                                    tokens[k - 1].spacing == Spacing::Joint)) {
      if (angle > 0) --angle;
    } else if (angle == 0 && (t.is_group(Delimiter::Brace) || t.is_punct(';'))) {
      return k;
    }
  }
  return tokens.size() - 1;
}

// Finds the declarations carrying the derive, in source order: on one level of tokens and inside
// every group, since items may sit in modules, function bodies and blocks. Macro bodies are
// passed over: their tokens follow the macro's own grammar and are no items until it expands.
void find(const TokenStream& tokens, std::vector<Found>& found) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].is_group()) {
      const bool macro_body = (i > 0 && tokens[i - 1].is_punct('!')) ||
                              (i > 2 && tokens[i - 1].is_ident() && tokens[i - 2].is_punct('!') &&
                               tokens[i - 3].is_ident("macro_rules"));
      if (!macro_body) find(tokens[i].group->stream, found);
      continue;
    }
    if (!is_attribute(tokens, i)) continue;
    const std::size_t first = i;
    std::size_t j = i;
    std::optional<std::pair<Span, Span>> error_path;
    std::size_t derive_at = 0;
    while (is_attribute(tokens, j)) {
      if (!error_path) {
        error_path = derive_error_path(tokens[j + 1]);
        derive_at = j;
      }
      j += 2;
    }
    i = j - 1;  // past the attributes; what follows them is searched on the next rounds
    if (!error_path) continue;
    std::size_t k = j;
    if (k < tokens.size() && tokens[k].is_ident("pub")) {
      ++k;
      if (k < tokens.size() && tokens[k].is_group(Delimiter::Parenthesis)) ++k;
    }
    if (k + 1 >= tokens.size() || !tokens[k + 1].is_ident()) continue;
    if (!tokens[k].is_ident("struct") && !tokens[k].is_ident("enum") &&
        !tokens[k].is_ident("union")) {
      continue;
    }
    const std::size_t end = declaration_end(tokens, k + 1);
    Found f;
    f.name = tokens[k + 1].text;
    f.path_first = error_path->first;
    f.path_last = error_path->second;
    // What the derive receives lacks the attribute that invoked it and the derive attributes
    // before that one, as with rustc, which expands and removes them in order; later ones stay.
    for (std::size_t n = first; n <= end; ++n) {
      if (n <= derive_at && is_attribute(tokens, n) && is_derive(tokens[n + 1])) {
        ++n;
        continue;
      }
      f.tokens.push_back(tokens[n]);
    }
    found.push_back(std::move(f));
  }
}

// `code` formatted by the rustfmt at `program` for `edition`, or nothing when it fails on it.
// The code goes in and out through files, so a large output cannot fill a pipe both ways.
std::optional<std::string> rustfmt(const std::string& program, const std::string& code,
                                   std::string_view edition) {
  const process::TempFile in(code), out;
  if (!in.ok() || !out.ok()) return std::nullopt;
  process::Command command;
  command.argv = {program, "--edition", std::string(edition), "--emit", "stdout"};
  command.stdin_path = in.path();
  command.stdout_path = out.path();
  if (process::run(command) != 0) return std::nullopt;
  return process::read_file(out.path());
}

// One derived declaration in the output: the comment lines that head it (the file's name
// before the first declaration of a file, when there are several files, and the
// `// derive(Error) for NAME` line), then the generated code as one line, which is empty when
// the derive generated nothing (a declaration that did not parse).
struct Piece {
  std::string heading;
  std::string code;
  std::string name;  // the declaration's, for warnings
  std::string file;
};

std::string unformatted(const Piece& p) {
  return p.heading + (p.code.empty() ? "" : p.code + "\n");
}

// The output, formatted by one call of rustfmt over all of it: a call costs tens of
// milliseconds, so one a declaration is what makes a large file slow. When rustfmt fails on the
// whole, each declaration is formatted on its own and, where that fails too, printed as it is.
// `formatter` is rustfmt's path, empty for no formatting.
std::string render(const std::vector<Piece>& pieces, const std::string& formatter,
                   std::string_view edition) {
  std::string whole;
  for (const Piece& p : pieces) whole += unformatted(p);
  if (formatter.empty() || whole.empty()) return whole;
  if (std::optional<std::string> formatted = rustfmt(formatter, whole, edition)) {
    return *formatted;
  }
  std::cerr << "warning: rustfmt failed on the output as a whole; formatting each declaration "
               "on its own\n";
  std::string out;
  for (const Piece& p : pieces) {
    std::optional<std::string> formatted;
    if (!p.code.empty()) {
      formatted = rustfmt(formatter, p.code, edition);
      if (!formatted) {
        std::cerr << "warning: rustfmt failed on the code derived for `" << p.name << "` in `"
                  << p.file << "`; it is printed unformatted\n";
      }
    }
    out += formatted ? p.heading + *formatted : unformatted(p);
  }
  return out;
}

// Where a span starts and ends in the file, as `LINE:COL-LINE:COL`.
std::string span_text(const SourceMap& map, Span span) {
  const SourceMap::Range range = map.range(span);
  const SourceMap::LineCol lo = map.line_col(range.lo);
  const SourceMap::LineCol hi = map.line_col(range.hi);
  return std::to_string(lo.line) + ":" + std::to_string(lo.col) + "-" + std::to_string(hi.line) +
         ":" + std::to_string(hi.col);
}

// The tokens one a line, each with its span: for comparing where the generated tokens point,
// which the printed text does not show. A group is its opening delimiter (with its own span and
// the group's), its tokens and its closing delimiter; an invisible group's delimiters are written
// `$(` and `)$`. Joint punctuation is marked.
void print_with_spans(const TokenStream& tokens, const SourceMap& map, std::string& out) {
  static constexpr std::string_view open[] = {"(", "{", "[", "$("};
  static constexpr std::string_view close[] = {")", "}", "]", ")$"};
  for (const TokenTree& t : tokens) {
    if (!t.is_group()) {
      out += to_string(t) + " @" + span_text(map, t.span);
      if (t.is_punct() && t.spacing == Spacing::Joint) out += " joint";
      out += "\n";
      continue;
    }
    const auto d = static_cast<std::size_t>(t.group->delimiter);
    out += std::string(open[d]) + " @" + span_text(map, t.group->open) + " group @" +
           span_text(map, t.group->span) + "\n";
    print_with_spans(t.group->stream, map, out);
    out += std::string(close[d]) + " @" + span_text(map, t.group->close) + "\n";
  }
}

// Exit statuses, ordered so that the worst of several is the largest.
constexpr int kOk = 0;
constexpr int kDiagnosed = 1;
constexpr int kBadInput = 2;

// Reads, lexes and derives one file (`-` for standard input), printing its diagnostics and
// appending its declarations to `pieces`, the first of them headed by `file_heading`; with
// `spans`, each declaration's code is its tokens with their spans.
int expand_file(const std::string& path, std::string file_heading, const snagwell::Options& derive,
                bool spans, std::vector<Piece>& pieces) {
  std::string text;
  const std::string name = path == "-" ? "<stdin>" : path;
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  bool read_ok = in != nullptr;
  if (in) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    read_ok = !std::ferror(in);
    if (in != stdin) std::fclose(in);
  }
  if (!read_ok) {
    std::cerr << "error: couldn't read `" << name << "`: " << std::strerror(errno) << "\n";
    return kBadInput;
  }

  SourceMap map(name, std::move(text));
  auto tokens = lex(map);
  if (!tokens.ok()) {
    for (const Message& m : tokens.error().messages()) std::cerr << render_diagnostic(map, m) << "\n";
    if (!file_heading.empty()) pieces.push_back({std::move(file_heading), "", "", name});
    return kDiagnosed;
  }

  std::vector<Found> found;
  find(*tokens, found);
  if (found.empty() && !file_heading.empty()) {
    pieces.push_back({std::move(file_heading), "", "", name});
  }
  int status = kOk;
  for (Found& f : found) {
    map.set_call_site({map.range(f.path_first).lo, map.range(f.path_last).hi});
    Piece piece{std::move(file_heading), "", f.name, name};
    file_heading.clear();
    piece.heading += "// derive(Error) for " + f.name + "\n";
    snagwell::Expansion expansion = snagwell::expand(f.tokens, derive);
    if (std::string fault = snag::take_internal_error(); !fault.empty()) {
      std::cerr << "error: internal error in derive(Error): " << fault << "\n\n";
      pieces.push_back(std::move(piece));
      status = kDiagnosed;
      continue;
    }
    for (const Message& m : expansion.diagnostics) {
      std::cerr << render_diagnostic(map, m) << "\n";
      status = kDiagnosed;
    }
    if (spans) {
      print_with_spans(expansion.tokens, map, piece.code);
      if (!piece.code.empty()) piece.code.pop_back();  // the line break `unformatted` adds
    } else {
      piece.code = to_string(expansion.tokens);
    }
    pieces.push_back(std::move(piece));
  }
  return status;
}

struct Options {
  bool raw = false;
  bool spans = false;
  snagwell::Options derive;
  std::string edition = "2021";
  std::vector<std::string> files;
};

// What the command line asks for; `error` holds the one-line complaint about a bad one.
struct Command {
  enum class Action { Expand, Help, Version, Usage } action = Action::Expand;
  Options options;
  std::string error;
};

Command usage_error(std::string message) {
  Command c;
  c.action = Command::Action::Usage;
  c.error = std::move(message);
  return c;
}

Command parse_args(int argc, char** argv) {
  Command c;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      c.options.files.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      c.action = Command::Action::Help;
      return c;
    } else if (arg == "--version" || arg == "-V") {
      c.action = Command::Action::Version;
      return c;
    } else if (arg == "--raw") {
      c.options.raw = true;
    } else if (arg == "--spans") {
      c.options.spans = true;
    } else if (arg == "--no-provide") {
      c.options.derive.provide = false;
    } else if (arg == "--edition" || arg.starts_with("--edition=")) {
      std::string_view year;
      if (arg != "--edition") {
        year = arg.substr(arg.find('=') + 1);
      } else if (i + 1 < argc) {
        year = argv[++i];
      } else {
        return usage_error("`--edition` needs a value: 2015, 2018, 2021 or 2024");
      }
      if (year != "2015" && year != "2018" && year != "2021" && year != "2024") {
        return usage_error("invalid edition `" + std::string(year) +
                           "`: expected 2015, 2018, 2021 or 2024");
      }
      c.options.edition = std::string(year);
    } else {
      return usage_error("unknown option `" + std::string(arg) + "`");
    }
  }
  if (c.options.files.empty()) return usage_error("no input file (`-` reads standard input)");
  return c;
}

int run(int argc, char** argv) {
  const Command command = parse_args(argc, argv);
  switch (command.action) {
    case Command::Action::Help:
      std::cout << kUsage;
      return kOk;
    case Command::Action::Version:
      std::cout << "snagwell-expand " SNAGWELL_VERSION "\n";
      return kOk;
    case Command::Action::Usage:
      std::cerr << "error: " << command.error << "; see `snagwell-expand --help`\n";
      return kBadInput;
    case Command::Action::Expand:
      break;
  }
  const Options& options = command.options;
  std::vector<Piece> pieces;
  int status = kOk;
  const bool several = options.files.size() > 1;
  for (const std::string& path : options.files) {
    // As `head` heads each of several files, with a blank line between them; a comment, so the
    // output stays Rust that rustfmt formats in one go.
    std::string heading;
    if (several) {
      heading = std::string(pieces.empty() ? "" : "\n") + "// ==> " +
                (path == "-" ? "<stdin>" : path) + " <==\n";
    }
    status = std::max(status, expand_file(path, std::move(heading), options.derive,
                                              options.spans, pieces));
  }
  const std::string formatter =
      options.raw || options.spans ? std::string() : process::find_program("rustfmt");
  std::cout << render(pieces, formatter, options.edition);
  std::cout.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  snag::process::binary_stdio();
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return kBadInput;
  }
}
