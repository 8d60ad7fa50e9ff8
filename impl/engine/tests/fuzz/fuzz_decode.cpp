// libFuzzer target: arbitrary bytes into the C entry, as a broken host could
// send them. Decoding must fail cleanly or yield a stream that round-trips; a
// stream the compiler could have sent must expand into tokens the proc-macro
// bridge can rebuild (bridge_rules.hpp), which reaches shapes that source text
// does not spell (invisible groups anywhere, `$crate`, raw keywords).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge_rules.hpp"
#include "cli/std_text.hpp"
#include "entry.hpp"
#include "syntax/tokens.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  faultry::TokenStream decoded;
  if (faultry::decode_tokens(data, size, decoded)) {
    std::vector<uint8_t> bytes;
    faultry::encode_tokens(decoded, bytes);
    faultry::TokenStream again;
    if (!faultry::decode_tokens(bytes.data(), bytes.size(), again) || again.size() != decoded.size()) std::abort();
  }
  faultry_buffer out{nullptr, 0};
  faultry_expand(data, size, FAULTRY_FLAG_PROVIDE, &out);
  faultry_free(&out);
  const std::string failure = faultry::fuzz::check_decoded_expansion(data, size);
  if (!failure.empty()) {
    std::fputs(failure.c_str(), stderr);
    std::abort();
  }
  return 0;
}
