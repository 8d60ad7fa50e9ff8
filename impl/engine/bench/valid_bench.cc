// Validation of a huge enum: every variant has `#[from]` on a type of its own, so
// the duplicate-source check compares 10,000 type texts. It must stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include "model/ast.hpp"
#include "cli/lex.hpp"
#include "syntax/item.hpp"
#include "syntax/tokens.hpp"
#include "model/valid.hpp"

namespace faultry {
namespace {

std::string huge_enum(int variants) {
  // The variants carry no error attribute of their own: each inherits this display while the model
  // is built, so one literal serves the whole enum.
  std::string src = "#[error(\"failed\")] enum E {\n";
  for (int i = 0; i < variants; ++i) {
    std::string n = std::to_string(i);
    src += "  V" + n + " { #[from] source: m::Source" + n + "<u8>, trace: std::backtrace::Backtrace },\n";
  }
  return src + "}\n";
}

void BM_ValidateHugeEnum(benchmark::State& state) {
  // Everything built below points into what precedes it: tokens into the texts of `lexed`, the
  // model into `item`. These locals must therefore outlive the timed loop.
  Lexed lexed = lex(huge_enum(static_cast<int>(state.range(0))));
  TokenBuffer buf;
  if (lexed.error || !buf.assign(lexed.tokens)) {
    state.SkipWithError("lex failed");
    return;
  }
  Result<syntax::Item> item = syntax::parse_item(buf);
  if (!item.ok()) {
    state.SkipWithError(to_std(item.error().message).c_str());
    return;
  }
  TextArena texts;
  Result<Input> input = input_from_syntax(item.value(), texts);
  if (!input.ok()) {
    state.SkipWithError(to_std(input.error().message).c_str());
    return;
  }
  // Only validation is timed; one model, built once above, serves every iteration.
  for (auto _ : state) {
    Status s = validate(input.value());
    if (!s.ok()) state.SkipWithError(to_std(s.error().message).c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetComplexityN(state.range(0));
}
// Runs 100, 1,000 and 10,000 variants. Complexity() without an argument fits the best-matching
// curve to the sizes given by SetComplexityN, so growth beyond linear shows in the reported order.
BENCHMARK(BM_ValidateHugeEnum)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace faultry

BENCHMARK_MAIN();
