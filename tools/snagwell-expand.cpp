// snagwell-expand: prints what `#[derive(Error)]` generates for each struct, enum and union of a
// Rust source file that carries it, or the diagnostics the derive reports, rendered as rustc
// renders them.
//
// Exit status: 0 when all went well, 1 when any diagnostic was printed (the lexer's included),
// 2 for bad usage or unreadable input.
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/lexer.hpp"
#include "platform/source_map.hpp"
#include "platform/token.hpp"
#include "src/lib.hpp"

namespace {

using namespace snag;

constexpr const char* kUsage =
    "usage: snagwell-expand [--raw] FILE.rs\n"
    "       snagwell-expand [--raw] -        (read the source from standard input)\n"
    "\n"
    "Prints the code #[derive(Error)] generates for every struct, enum and union of the file\n"
    "that carries it, each after a line `// derive(Error) for NAME`. Diagnostics go to standard\n"
    "error, rendered as rustc renders them.\n"
    "\n"
    "  --raw    print the generated tokens as they are, not formatted with rustfmt\n"
    "  --help   print this text\n"
    "\n"
    "Exit status: 0 on success, 1 when a diagnostic was printed, 2 for bad usage or\n"
    "unreadable input.\n";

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

bool rustfmt_on_path() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += "/rustfmt";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// `code` formatted by rustfmt, or nothing when rustfmt fails on it.
std::optional<std::string> rustfmt(const std::string& code) {
  char name[] = "/tmp/snagwell-expand-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return std::nullopt;
  const bool written = write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
  close(fd);
  std::optional<std::string> result;
  if (written) {
    const std::string command =
        std::string("rustfmt --edition 2021 --emit stdout < ") + name + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      std::string out;
      char buf[4096];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
      const int status = pclose(pipe);
      if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) result = std::move(out);
    }
  }
  unlink(name);
  return result;
}

int run(int argc, char** argv) {
  bool raw = false;
  std::optional<std::string> path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--raw") {
      raw = true;
    } else if ((arg.size() > 1 && arg[0] == '-') || path) {
      std::cerr << "error: unexpected argument `" << arg << "`\n\n" << kUsage;
      return 2;
    } else {
      path = std::string(arg);
    }
  }
  if (!path) {
    std::cerr << kUsage;
    return 2;
  }

  std::string text;
  const std::string name = *path == "-" ? "<stdin>" : *path;
  FILE* in = *path == "-" ? stdin : std::fopen(path->c_str(), "rb");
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
    return 2;
  }

  SourceMap map(name, std::move(text));
  auto tokens = lex(map);
  if (!tokens.ok()) {
    for (const Message& m : tokens.error().messages) std::cerr << render_diagnostic(map, m) << "\n";
    return 1;
  }

  std::vector<Found> found;
  find(*tokens, found);
  const bool format = !raw && rustfmt_on_path();
  bool diagnosed = false;
  for (Found& f : found) {
    map.set_call_site({map.range(f.path_first).lo, map.range(f.path_last).hi});
    snagwell::Expansion expansion;
    try {
      expansion = snagwell::expand(f.tokens);
    } catch (const std::exception& e) {
      std::cerr << "error: internal error in derive(Error): " << e.what() << "\n\n";
      diagnosed = true;
      continue;
    }
    for (const Message& m : expansion.diagnostics) {
      std::cerr << render_diagnostic(map, m) << "\n";
      diagnosed = true;
    }
    std::string code = to_string(expansion.tokens);
    std::cout << "// derive(Error) for " << f.name << "\n";
    if (code.empty()) continue;
    std::optional<std::string> formatted;
    if (format) formatted = rustfmt(code);
    std::cout << (formatted ? *formatted : code + "\n");
  }
  std::cout.flush();
  return diagnosed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 2;
  }
}
