// libFuzzer target: source text, lexed, through the C entry with and without
// `provide`; every output token must be one the proc-macro bridge can rebuild
// (bridge_rules.hpp). A broken rule prints the tokens and aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure =
      faultry::fuzz::check_expansion(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!failure.empty()) {
    std::fputs(failure.c_str(), stderr);
    std::abort();
  }
  return 0;
}
