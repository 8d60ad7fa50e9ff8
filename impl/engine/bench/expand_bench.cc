// The whole expansion (parse, model, validation, generated code) of large inputs,
// as the derive runs it inside rustc: one enum of 100, 1,000 and 10,000 variants,
// 1,000 separate types, and optionally a corpus file of derived items (bench/run
// passes the one its generator wrote). Lexing stands in for the compiler's tokens
// and stays outside the timed loop. The `per_variant` / `per_type` counters are
// the time of one, so linearity shows as a flat column.
//
// The engine unit linked here is compiled with FAULTRY_BENCH_ENGINE_FLAGS (see
// CMakeLists.txt), and so is this file, so that no inline function of the engine
// is taken from a copy compiled otherwise.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "cli/lex.hpp"
#include "entry.hpp"
#include "pipeline.hpp"
#include "syntax/tokens.hpp"

namespace faultry {
namespace {

// One variant of a few common shapes; `i` keeps names and `#[from]` types distinct.
std::string variant(int i) {
  const std::string n = std::to_string(i);
  switch (i % 8) {
    case 0:
      return "  #[error(\"cannot read {path} at line {line}\")]\n  Read" + n +
             " { path: std::path::PathBuf, line: u32 },\n";
    case 1:
      return "  #[error(\"bad key {0:?} ({1})\")]\n  Key" + n + "(String, u32),\n";
    case 2:
      return "  #[error(\"io failed\")]\n  Io" + n + "(#[from] m::Source" + n + "),\n";
    case 3:
      return "  #[error(\"{}: {len}\", .key, len = .key.len())]\n  Cause" + n +
             " { key: String, #[source] cause: m::Cause },\n";
    case 4:
      return "  #[error(transparent)]\n  Other" + n + "(#[from] m::Other" + n + "),\n";
    case 5:
      return "  #[error(\"retry {attempts}\")]\n  Retry" + n + " { source: Option<m::Inner>, attempts: u32 },\n";
    case 6:
      return "  #[error(\"closed\")]\n  Closed" + n + ",\n";
    default:
      return "  #[error(\"failed: {source}\")]\n  Failed" + n + " { source: std::io::Error },\n";
  }
}

std::string huge_enum(int variants) {
  std::string src = "pub enum E {\n";
  for (int i = 0; i < variants; ++i) src += variant(i);
  return src + "}\n";
}

// One type of a few common shapes, structs and small enums.
std::string one_type(int i) {
  const std::string n = std::to_string(i);
  switch (i % 5) {
    case 0:
      return "#[error(\"cannot open {path}\")]\npub struct T" + n +
             " { path: std::path::PathBuf, #[source] cause: std::io::Error }\n";
    case 1:
      return "#[error(transparent)]\npub struct T" + n + "(#[from] m::Inner" + n + ");\n";
    case 2:
      return "#[error(\"limit {0} exceeded by {1:?}\")]\npub struct T" + n + "(u64, String);\n";
    case 3:
      return "#[error(\"{what} failed\")]\npub struct T" + n +
             "<E> where E: std::error::Error + 'static { what: String, source: E }\n";
    default:
      return "pub enum T" + n + " {\n" + variant(i) + variant(i + 1) + variant(i + 2) + "}\n";
  }
}

// The derived items of a corpus file: each runs from its `#[derive(` line, which is
// left out as the compiler leaves it out of a derive's input, to the next one.
std::vector<std::string> corpus_items(const char* path) {
  std::vector<std::string> items;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return items;
  std::string text;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  std::fclose(f);
  size_t at = text.find("\n#[derive(");
  while (at != std::string::npos) {
    const size_t body = text.find('\n', at + 1);
    if (body == std::string::npos) break;
    size_t next = text.find("\n#[derive(", body);
    std::string item = text.substr(body + 1, next == std::string::npos ? std::string::npos : next - body - 1);
    // Hand-written impls after the last derived item are no derive input.
    const size_t impl = item.find("\nimpl");
    if (impl != std::string::npos) item.resize(impl + 1);
    items.push_back(item);
    at = next;
  }
  return items;
}

// As on a stable compiler, where the derive writes no `provide` methods.
ExpandOptions stable() {
  ExpandOptions options;
  options.provide = false;
  return options;
}

// Lexes `src`, expands it once and checks that no compile error came out: a
// benchmark of the error path would measure something else.
// The lexed tokens point into their Lexed's texts, which therefore stay alive in
// `keep`.
std::deque<Lexed> keep;

// As the entry point does: one arena of texts per call.
TokenStream expand(const TokenStream& input) {
  TextArena texts;
  return expand_tokens(input, stable(), texts);
}

bool prepare(benchmark::State& state, const std::string& src, std::vector<uint8_t>* wire, TokenStream* tokens) {
  Lexed& lexed = keep.emplace_back(lex(src));
  if (lexed.error) {
    state.SkipWithError(("lex failed: " + lexed.error->message).c_str());
    return false;
  }
  std::vector<uint8_t> out;
  encode_tokens(expand(lexed.tokens), out);
  static const std::string needle = "compile_error";
  if (std::string(out.begin(), out.end()).find(needle) != std::string::npos) {
    state.SkipWithError(("expansion reported an error for:\n" + src.substr(0, 400)).c_str());
    return false;
  }
  if (wire) encode_tokens(lexed.tokens, *wire);
  if (tokens) *tokens = lexed.tokens;
  return true;
}

void BM_ExpandEnum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TokenStream input;
  if (!prepare(state, huge_enum(n), nullptr, &input)) return;
  for (auto _ : state) {
    TokenStream out = expand(input);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetComplexityN(n);
  state.counters["per_variant"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExpandEnum)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void run_types(benchmark::State& state, const std::vector<std::string>& sources) {
  std::vector<TokenStream> inputs(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!prepare(state, sources[i], nullptr, &inputs[i])) return;
  }
  for (auto _ : state) {
    for (const TokenStream& input : inputs) {
      TokenStream out = expand(input);
      benchmark::DoNotOptimize(out.size());
    }
  }
  state.counters["types"] = static_cast<double>(inputs.size());
  state.counters["per_type"] = benchmark::Counter(static_cast<double>(inputs.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_ExpandTypes(benchmark::State& state) {
  std::vector<std::string> sources;
  for (int i = 0; i < state.range(0); ++i) sources.push_back(one_type(i));
  run_types(state, sources);
}
BENCHMARK(BM_ExpandTypes)->Arg(1000)->Unit(benchmark::kMillisecond);

// FAULTRY_BENCH_CORPUS=FILE: every derived item of FILE, once through
// expand_tokens and once through the C entry point (decoding the compiler's tokens
// and encoding the result included), as rustc runs it for that file.
void BM_ExpandCorpus(benchmark::State& state) {
  const char* path = std::getenv("FAULTRY_BENCH_CORPUS");
  std::vector<std::string> items = corpus_items(path);
  if (items.empty()) {
    state.SkipWithError("no derived item in $FAULTRY_BENCH_CORPUS");
    return;
  }
  run_types(state, items);
}

void BM_ExpandCorpusThroughEntry(benchmark::State& state) {
  const char* path = std::getenv("FAULTRY_BENCH_CORPUS");
  std::vector<std::string> items = corpus_items(path);
  if (items.empty()) {
    state.SkipWithError("no derived item in $FAULTRY_BENCH_CORPUS");
    return;
  }
  std::vector<std::vector<uint8_t>> wires(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!prepare(state, items[i], &wires[i], nullptr)) return;
  }
  for (auto _ : state) {
    for (const std::vector<uint8_t>& wire : wires) {
      faultry_buffer out{nullptr, 0};
      if (faultry_expand(wire.data(), wire.size(), 0, &out) != 0) {
        state.SkipWithError("faultry_expand failed");
        return;
      }
      benchmark::DoNotOptimize(out.len);
      faultry_free(&out);
    }
  }
  state.counters["types"] = static_cast<double>(items.size());
  state.counters["per_type"] = benchmark::Counter(static_cast<double>(items.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Registered only when a corpus is named, so a plain run lists no skipped entries.
struct CorpusRegistration {
  CorpusRegistration() {
    if (std::getenv("FAULTRY_BENCH_CORPUS") == nullptr) return;
    benchmark::RegisterBenchmark("BM_ExpandCorpus", BM_ExpandCorpus)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExpandCorpusThroughEntry", BM_ExpandCorpusThroughEntry)
        ->Unit(benchmark::kMillisecond);
  }
} corpus_registration;

}  // namespace
}  // namespace faultry

BENCHMARK_MAIN();
