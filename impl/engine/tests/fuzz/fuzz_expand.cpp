// libFuzzer target: source text, lexed, through the whole pipeline. Text is what
// a fuzzer mutates best into near-valid items; seed it with the golden .rs files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/lex.hpp"
#include "pipeline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const faultry::Lexed lexed = faultry::lex(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lexed.error) return 0;
  for (const bool provide : {true, false}) {
    faultry::ExpandOptions options;
    options.provide = provide;
    faultry::TextArena texts;
    const faultry::TokenStream out = faultry::expand_tokens(lexed.tokens, options, texts);
    faultry::TokenBuffer buf;
    if (!buf.assign(out)) std::abort();
    for (const faultry::Token& t : out.toks)
      if (t.span != faultry::kCallSite && t.span >= lexed.spans.size()) std::abort();
  }
  return 0;
}
