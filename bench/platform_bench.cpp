// Lexing and declaration parsing over a corpus of real Rust: every .rs file under the packaged
// crate sources (/usr/share/cargo/registry, or the directory in SNAGWELL_CORPUS). Lexing reports
// bytes per second; parsing reports struct, enum and union declarations per second, each parsed
// with parse_derive_input from where its attributes start.
//
// The corpus is read and lexed once, outside the timed loops. Files that do not lex and
// declarations that do not parse are counted (`lex_errors`, `rejected`) and left out of the timed
// work, so the rates describe the input the platform accepts; a run that finds no input fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lexer.hpp"
#include "platform/parse.hpp"
#include "platform/syntax.hpp"
#include "platform/token.hpp"

namespace {

struct SourceFile {
  std::string name;
  std::string text;
};

struct Corpus {
  std::vector<SourceFile> files;
  std::size_t bytes = 0;
};

Corpus read_corpus() {
  namespace fs = std::filesystem;
  const char* env = std::getenv("SNAGWELL_CORPUS");
  const fs::path root = env != nullptr ? env : "/usr/share/cargo/registry";
  Corpus corpus;
  std::error_code ec;
  std::vector<fs::path> paths;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".rs") paths.push_back(it->path());
  }
  // A fixed order keeps runs comparable.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    corpus.bytes += text.size();
    corpus.files.push_back({p.string(), std::move(text)});
  }
  return corpus;
}

const Corpus& corpus() {
  static const Corpus c = read_corpus();
  return c;
}

// Where a declaration could start: the first of its outer attributes and visibility, before
// `struct`, `enum` or `union` followed by a name.
struct Candidate {
  const snag::TokenTree* begin;
  const snag::TokenTree* end;
  snag::Span end_span;
};

void find_candidates(const snag::TokenStream& s, snag::Span end_span, std::vector<Candidate>& out) {
  const snag::TokenTree* base = s.data();
  for (std::size_t j = 0; j < s.size(); ++j) {
    const snag::TokenTree& t = s[j];
    if (t.is_group()) {
      find_candidates(t.group->stream, t.group->close, out);
      continue;
    }
    if (!(t.is_ident("struct") || t.is_ident("enum") || t.is_ident("union"))) continue;
    if (j + 1 >= s.size() || !s[j + 1].is_ident()) continue;
    std::size_t k = j;
    if (k >= 2 && s[k - 1].is_group(snag::Delimiter::Parenthesis) && s[k - 2].is_ident("pub")) {
      k -= 2;
    } else if (k >= 1 && s[k - 1].is_ident("pub")) {
      k -= 1;
    }
    while (k >= 2 && s[k - 1].is_group(snag::Delimiter::Bracket) && s[k - 2].is_punct('#')) k -= 2;
    out.push_back({base + k, base + s.size(), end_span});
  }
}

// The corpus lexed once, with the declarations that parse.
struct Parsed {
  std::vector<std::unique_ptr<snag::SourceMap>> maps;
  std::vector<snag::TokenStream> streams;
  std::vector<Candidate> decls;
  std::size_t lex_errors = 0;
  std::size_t rejected = 0;
};

Parsed parse_corpus() {
  Parsed p;
  for (const SourceFile& f : corpus().files) {
    auto map = std::make_unique<snag::SourceMap>(f.name, f.text);
    snag::Result<snag::TokenStream> lexed = snag::lex(*map);
    if (!lexed.ok()) {
      ++p.lex_errors;
      continue;
    }
    p.streams.push_back(std::move(*lexed));
    p.maps.push_back(std::move(map));
  }
  std::vector<Candidate> all;
  for (const snag::TokenStream& s : p.streams) find_candidates(s, snag::call_site, all);
  for (const Candidate& c : all) {
    snag::Cursor cursor(c.begin, c.end, c.end_span);
    if (snag::parse_derive_input(cursor).ok()) {
      p.decls.push_back(c);
    } else {
      ++p.rejected;
    }
  }
  return p;
}

const Parsed& parsed() {
  static const Parsed p = parse_corpus();
  return p;
}

void BM_LexCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("no .rs files found");
    return;
  }
  std::size_t errors = 0;
  for (auto _ : state) {
    errors = 0;
    for (const SourceFile& f : c.files) {
      snag::SourceMap map(f.name, f.text);
      snag::Result<snag::TokenStream> lexed = snag::lex(map);
      if (!lexed.ok()) ++errors;
      benchmark::DoNotOptimize(lexed);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["lex_errors"] = static_cast<double>(errors);
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
}
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseDeclarations(benchmark::State& state) {
  const Parsed& p = parsed();
  if (p.decls.empty()) {
    state.SkipWithError("no declaration parsed");
    return;
  }
  for (auto _ : state) {
    for (const Candidate& c : p.decls) {
      snag::Cursor cursor(c.begin, c.end, c.end_span);
      snag::Result<snag::DeriveInput> item = snag::parse_derive_input(cursor);
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.decls.size()));
  state.counters["declarations"] = static_cast<double>(p.decls.size());
  state.counters["rejected"] = static_cast<double>(p.rejected);
  state.counters["lex_errors"] = static_cast<double>(p.lex_errors);
}
BENCHMARK(BM_ParseDeclarations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
