// The engine's texts and arrays (syntax/text.hpp, syntax/pod_vector.hpp) beside
// the standard library's, for the code around the engine: the CLI, the tests,
// the benchmarks and the fuzzers, which use std::string and std::vector freely.
// The engine itself includes no such header; these conversions are made where
// its results are read.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/literal.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

inline std::string_view std_view(Str s) { return std::string_view(s.data(), s.size()); }
inline std::string to_std(Str s) { return std::string(s.data(), s.size()); }
inline Str from_std(std::string_view s) { return Str(s.data(), s.size()); }

inline std::ostream& operator<<(std::ostream& os, Str s) { return os << std_view(s); }
inline std::ostream& operator<<(std::ostream& os, const String& s) { return os << std_view(s); }
inline bool operator==(const String& a, const std::string& b) { return std_view(a) == b; }
inline bool operator==(const std::string& a, const String& b) { return a == std_view(b); }
inline bool operator!=(const String& a, const std::string& b) { return !(a == b); }
inline std::string& operator+=(std::string& out, Str s) { return out.append(s.data(), s.size()); }

// The codec and the literal values into standard containers.
inline void encode_tokens(const TokenStream& ts, std::vector<uint8_t>& out) {
  PodVector<uint8_t> bytes;
  encode_tokens(ts, bytes);
  out.insert(out.end(), bytes.begin(), bytes.end());
}
namespace syntax {
inline bool string_literal_value(const Token& lit, std::string& value) {
  String v;
  if (!string_literal_value(lit, v)) return false;
  value = to_std(v);
  return true;
}
}  // namespace syntax

}  // namespace faultry
