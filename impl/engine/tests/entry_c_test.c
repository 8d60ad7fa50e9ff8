/* The C ABI's header as a C compiler sees it: this file only has to compile,
   as C99 with every warning an error (the engine.c_abi_header test). */
#include "entry.hpp"

/* Never called: it names every declaration of the header once. */
int faultry_c_abi_uses(const uint8_t* in, size_t len) {
  faultry_buffer out = {NULL, 0};
  int rc = faultry_expand(in, len, FAULTRY_FLAG_PROVIDE, &out);
  faultry_free(&out);
  rc |= faultry_echo(in, len, &out);
  faultry_free(&out);
  return rc != 0 || faultry_buffer_size() != sizeof out || FAULTRY_CALL_SITE != 0xFFFFFFFFu;
}
