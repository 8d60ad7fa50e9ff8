// The derive inputs of a source file: for every item that derives `Error`, the
// tokens the compiler would hand the derive, as text (what `faultry-expand
// --input` shows). Seeds for the fuzzers and inputs for the rule checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace faultry::fuzz {

// Empty when the source does not lex.
std::vector<std::string> derive_inputs(std::string_view source);

}  // namespace faultry::fuzz
