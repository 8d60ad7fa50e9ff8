// Runs of plain bytes in literal text: the decoder and the writer of string
// literals copy the bytes between two special ones a run at a time. The test is
// one table load a byte, four bytes a step: unoptimised, the way the engine
// ships, a chain of comparisons a byte costs several times that.
#pragma once

#include <cstddef>  // size_t

#include "syntax/pod_vector.hpp"  // FY_INLINE

namespace faultry {

// The bytes that end a run.
struct ByteSet {
  bool has[256];
};

// The index of the first byte of p[i, n) in `stop`, or n.
FY_INLINE size_t run_end(const char* p, size_t i, size_t n, const ByteSet& stop) {
  const unsigned char* const u = reinterpret_cast<const unsigned char*>(p);
  const bool* const in = stop.has;
  while (n - i >= 4 && !(in[u[i]] | in[u[i + 1]] | in[u[i + 2]] | in[u[i + 3]])) i += 4;
  while (i < n && !in[u[i]]) ++i;
  return i;
}

}  // namespace faultry
