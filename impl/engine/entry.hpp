// The C ABI between the proc-macro crate and the engine. Mirrored in impl/src/abi.rs.
// C as well as C++: only C types, the C++ linkage block guarded (the C++ tests
// compile it as C, tests/entry_c_test.c). The engine's own callers in C++ (the
// CLI, the tests) run the pipeline on tokens through pipeline.hpp.
//
// Input and output are token streams in the byte format of syntax/tokens.hpp. The
// engine allocates the output; the caller hands it back to faultry_free. Nothing
// is kept between calls, and no C++ exception ever leaves these functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct faultry_buffer {
  uint8_t* ptr;
  size_t len;
} faultry_buffer;

// Span id that stands for Span::call_site() in both directions.
#define FAULTRY_CALL_SITE 0xFFFFFFFFu

// Flags of faultry_expand.
// The compiler supports `std::error::Request` (nightly's error_generic_member_access):
// generate `provide` methods. Without it they are left out, since they could not
// compile, and everything else is generated the same.
#define FAULTRY_FLAG_PROVIDE 1u

// Expands one `#[derive(Error)]` item. Returns 0 and fills `out` with the tokens to
// append (possibly compile errors). Returns non-zero only when not even an error
// could be produced (the input bytes were malformed, or memory ran out); `out` is
// then empty.
int faultry_expand(const uint8_t* in, size_t in_len, uint32_t flags, faultry_buffer* out);

// Decodes the input and encodes it again unchanged: the bridge's round-trip test.
int faultry_echo(const uint8_t* in, size_t in_len, faultry_buffer* out);

// Releases a buffer filled by the functions above. Safe on an empty buffer.
void faultry_free(faultry_buffer* buf);

// The size of faultry_buffer, for the Rust side's layout check.
size_t faultry_buffer_size(void);

// Non-zero when `r#` can never be put before the name (`r#self` is no identifier):
// the words of syntax::is_never_raw, for the Rust side's identifier checks.
int faultry_never_raw(const uint8_t* name, size_t len);

#ifdef __cplusplus
}
#endif
