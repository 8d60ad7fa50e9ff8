// libFuzzer target: arbitrary text into the lexer. It must return, with either
// an error or balanced tokens whose spans are all in its table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/lex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const faultry::Lexed lexed = faultry::lex(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lexed.error) return 0;
  faultry::TokenBuffer buf;
  if (!buf.assign(lexed.tokens)) std::abort();
  for (const faultry::Token& t : lexed.tokens.toks)
    if (t.span >= lexed.spans.size()) std::abort();
  return 0;
}
