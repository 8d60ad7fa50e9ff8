// The pipeline on the engine's own tokens, for the engine's C++ callers: the
// CLI, the tests, the fuzzers and the benchmarks. The compiler comes in through
// the C ABI of entry.hpp, which runs the same function between decoding its bytes
// and encoding the result. Defined in entry.cpp.
#pragma once

#include "expand/expand.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// The whole pipeline: parse the item, build and validate the model, expand or
// fall back. Never fails: every problem becomes compile-error tokens. Generated
// tokens carry kCallSite (== FAULTRY_CALL_SITE); the CLI shows them at the
// derive's path, as the compiler would. The result's texts are the input's, the
// templates' and those made into `texts`: both must outlive it.
TokenStream expand_tokens(const TokenStream& input, ExpandOptions options, TextArena& texts);

}  // namespace faultry
