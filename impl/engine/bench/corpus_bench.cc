// The engine's whole run on a corpus of error types, the way the proc macro calls
// it: one faultry_expand per type, on the bytes the bridge would send (the item
// without its derive attribute), the result encoded and freed. Lexing happens
// once, outside the timing.
//
// The corpus is seeded and shaped like the error types of real libraries:
// structs and enums, `#[from]` and `#[source]` fields, backtraces, format
// strings with field placeholders and options, explicit format arguments,
// `transparent`, generics with bounds and where clauses, doc comments.
//
// Build it with the flags the engine ships with (-O0, no debug info) to see what
// a user's compiler pays:
//   cmake -S impl -B build/o0 -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS=-O0 -DFAULTRY_TESTS=OFF
//   cmake --build build/o0 --target faultry_bench_expand && build/o0/faultry_bench_expand
// FAULTRY_BENCH_CORPUS=FILE also writes the 1000-type corpus to FILE (as one
// source file with the derive attributes, for `faultry-expand`).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entry.hpp"
#include "lex.hpp"
#include "syntax/tokens.hpp"

namespace faultry {
namespace {

// A small deterministic generator: the corpus is the same on every machine.
struct Rng {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    return list[below(N)];
  }
};

constexpr const char* kWords[] = {"config", "archive", "request", "header", "token", "record", "stream",
                                  "index",  "schema",  "session", "column", "buffer", "packet", "module"};
constexpr const char* kSources[] = {"std::io::Error", "std::num::ParseIntError", "std::fmt::Error",
                                    "std::str::Utf8Error", "std::num::ParseFloatError",
                                    "std::string::FromUtf8Error"};
// Field types with the placeholder options each can be shown with.
struct FieldType {
  const char* name;
  const char* options[4];  // nullptr-terminated; "" is plain Display
};
constexpr FieldType kFieldTypes[] = {
    {"String", {"", ":?", ":>8", ":.3"}},
    {"u32", {"", ":?", ":#x", ":>8"}},
    {"u64", {"", ":#010x", ":?", nullptr}},
    {"usize", {"", ":>4", nullptr, nullptr}},
    {"i64", {"", ":+", nullptr, nullptr}},
    {"bool", {"", ":?", nullptr, nullptr}},
    {"char", {"", ":?", nullptr, nullptr}},
    {"std::path::PathBuf", {"", ":?", nullptr, nullptr}},
    {"Vec<u8>", {":?", ":x?", nullptr, nullptr}},
    {"Option<String>", {":?", ":#?", nullptr, nullptr}},
    {"std::ops::Range<usize>", {":?", nullptr, nullptr, nullptr}},
    {"&'static str", {"", ":?", ":<6", nullptr}},
};
constexpr FieldType kGenericType = {"T", {"", ":?", nullptr, nullptr}};
constexpr FieldType kSourceType = {"", {"", ":?", nullptr, nullptr}};

const char* option_for(Rng& r, const FieldType& t) {
  uint32_t n = 0;
  while (n < 4 && t.options[n] != nullptr) ++n;
  return t.options[r.below(n)];
}

std::string camel(const std::string& w) {
  std::string s = w;
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The fields of one struct or variant and its display attribute.
struct Body {
  std::string fields;   // `{ ... }`, `( ... )` or empty
  std::string display;  // `#[error(...)]`
};

Body named_body(Rng& r, int n, bool with_source, bool generic) {
  Body b;
  std::string msg;
  std::string args;
  b.fields = "{\n";
  for (int i = 0; i < n; ++i) {
    std::string name = std::string(r.pick(kWords)) + "_" + std::to_string(i);
    const FieldType& ty = generic && i == 0 ? kGenericType : kFieldTypes[r.below(12)];
    b.fields += "        /// The " + name + ".\n        " + name + ": " + ty.name + ",\n";
    const char* option = option_for(r, ty);
    // An explicit argument goes through Display itself, which a path lacks (and
    // which no bound is inferred for).
    bool display = *option == '\0' && &ty != &kGenericType && std::string(ty.name) != "std::path::PathBuf";
    if (!display || r.chance(70)) {
      msg += " " + name + " {" + name + option + "}";
    } else {
      msg += " {}";
      args += ", ." + name;
    }
  }
  if (with_source) {
    if (r.chance(50)) {
      b.fields += std::string("        #[source]\n        cause: ") + r.pick(kSources) + ",\n";
    } else {
      b.fields += std::string("        source: ") + r.pick(kSources) + ",\n";
    }
    if (r.chance(20)) b.fields += "        backtrace: std::backtrace::Backtrace,\n";
  }
  b.fields += "    }";
  b.display = "#[error(\"failed to read" + msg + "\"" + args + ")]";
  return b;
}

// With `from`, the one field is the source (a `From` conversion fills no other).
Body tuple_body(Rng& r, int n, bool from, bool generic) {
  Body b;
  if (from) n = 1;
  std::string msg;
  b.fields = "(";
  for (int i = 0; i < n; ++i) {
    if (i > 0) b.fields += ", ";
    const FieldType* ty = &kSourceType;
    if (from && i == 0) {
      b.fields += std::string("#[from] ") + r.pick(kSources);
    } else {
      ty = generic && i == n - 1 ? &kGenericType : &kFieldTypes[r.below(12)];
      b.fields += ty->name;
    }
    msg += " {" + std::to_string(i) + option_for(r, *ty) + "}";
  }
  b.fields += ")";
  b.display = "#[error(\"" + std::string(r.pick(kWords)) + " error:" + msg + "\")]";
  return b;
}

std::string generic_params(Rng& r, bool& generic) {
  generic = r.chance(20);
  if (!generic) return "";
  return r.chance(50) ? "<T: std::fmt::Debug + std::fmt::Display>" : "<T>";
}

std::string where_clause(bool generic, Rng& r) {
  if (!generic || r.chance(50)) return "";
  return " where T: std::fmt::Debug + std::fmt::Display + 'static";
}

// One error type, without its derive attribute.
std::string error_type(Rng& r, int k) {
  std::string name = camel(r.pick(kWords)) + "Error" + std::to_string(k);
  bool generic = false;
  std::string params = generic_params(r, generic);
  std::string where = where_clause(generic, r);
  std::string out = "/// Errors of the " + name + " reader.\n";
  if (r.chance(30)) out += "#[non_exhaustive]\n";
  if (r.chance(35)) {
    bool tuple = r.chance(40);
    if (tuple) {
      Body b = tuple_body(r, 1 + static_cast<int>(r.below(3)), !generic && r.chance(50), generic);
      return out + b.display + "\npub struct " + name + params + b.fields + where + ";\n";
    }
    Body b = named_body(r, 1 + static_cast<int>(r.below(4)), r.chance(60), generic);
    return out + b.display + "\npub struct " + name + params + where + " " + b.fields + "\n";
  }
  out += "pub enum " + name + params + where + " {\n";
  int variants = 2 + static_cast<int>(r.below(7));
  bool used_generic = false;
  // Two `From` impls for one source type would conflict: each source type once.
  uint32_t from_used = 0;
  auto from_free = [&](uint32_t i) { return (from_used & (1u << i)) == 0; };
  for (int v = 0; v < variants; ++v) {
    std::string vname = camel(r.pick(kWords)) + std::to_string(v);
    bool g = generic && !used_generic;
    uint32_t shape = r.below(10);
    if (shape < 2) {
      out += "    #[error(\"" + std::string(r.pick(kWords)) + " not found\")]\n    " + vname + ",\n";
    } else if (shape < 4) {
      uint32_t s = r.below(6);
      if (from_free(s)) {
        from_used |= 1u << s;
        out += "    #[error(transparent)]\n    " + vname + "(#[from] " + kSources[s] + "),\n";
      } else {
        out += "    #[error(transparent)]\n    " + vname + "(Box<dyn std::error::Error + Send + Sync>),\n";
      }
    } else if (shape < 7) {
      Body b = tuple_body(r, 1 + static_cast<int>(r.below(2)), false, g);
      out += "    " + b.display + "\n    " + vname + b.fields + ",\n";
      used_generic = used_generic || g;
    } else {
      Body b = named_body(r, 1 + static_cast<int>(r.below(3)), r.chance(50), g);
      out += "    /// A " + vname + " failure.\n    " + b.display + "\n    " + vname + " " + b.fields + ",\n";
      used_generic = used_generic || g;
    }
  }
  if (generic && !used_generic) out += "    #[error(\"other {0:?}\")]\n    Other(T),\n";
  return out + "}\n";
}

std::vector<std::string> corpus(int n) {
  Rng r{0x5eed0f0e11ull};
  std::vector<std::string> types;
  for (int k = 0; k < n; ++k) types.push_back(error_type(r, k));
  return types;
}

void write_corpus_file() {
  const char* path = std::getenv("FAULTRY_BENCH_CORPUS");
  if (path == nullptr) return;
  std::string text = "use faultry::Error;\n\n";
  for (const std::string& t : corpus(1000)) text += "#[derive(Error, Debug)]\n" + t + "\n";
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void BM_ExpandCorpus(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> inputs;
  for (const std::string& src : corpus(static_cast<int>(state.range(0)))) {
    Lexed lexed = lex(src);
    if (lexed.error) {
      state.SkipWithError(lexed.error->message.c_str());
      return;
    }
    inputs.emplace_back();
    encode_tokens(lexed.tokens, inputs.back());
  }
  uint64_t out_bytes = 0;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& in : inputs) {
      faultry_buffer out{nullptr, 0};
      if (faultry_expand(in.data(), in.size(), FAULTRY_FLAG_PROVIDE, &out) != 0) {
        state.SkipWithError("expansion failed");
        return;
      }
      out_bytes += out.len;
      faultry_free(&out);
    }
  }
  benchmark::DoNotOptimize(out_bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpandCorpus)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace faultry

int main(int argc, char** argv) {
  faultry::write_corpus_file();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
