// Runs of plain bytes in literal text: the decoder and the writer of string
// literals copy the bytes between two special ones a run at a time. The test is
// one table load a byte, four bytes a step: unoptimised, the way the engine
// ships, a chain of comparisons a byte costs several times that.
#pragma once

#include <stddef.h>  // size_t


namespace faultry {

// The bytes that end a run.
struct ByteSet {
  bool has[256];
};

// What a string literal cannot hold as it is (it writes them as escapes): the
// controls, `"` and `\`.
constexpr ByteSet escaped_in_string() {
  ByteSet s{};
  for (unsigned c = 0; c < 0x20; ++c) s.has[c] = true;
  s.has[0x7F] = true;
  s.has[static_cast<unsigned char>('"')] = true;
  s.has[static_cast<unsigned char>('\\')] = true;
  return s;
}
inline constexpr ByteSet kEscapedInString = escaped_in_string();

// The index of the first byte of p[i, n) in `stop`, or n.
inline size_t run_end(const char* p, size_t i, size_t n, const ByteSet& stop) {
  const unsigned char* const u = reinterpret_cast<const unsigned char*>(p);
  const bool* const in = stop.has;
  while (n - i >= 4 && !(in[u[i]] | in[u[i + 1]] | in[u[i + 2]] | in[u[i + 3]])) i += 4;
  while (i < n && !in[u[i]]) ++i;
  return i;
}

// `"..."` with nothing inside that is written as an escape: its value is its
// inside, and it is what a string literal of that value is written as.
inline bool is_plain_string_literal(const char* p, size_t n) {
  return n >= 2 && p[0] == '"' && p[n - 1] == '"' && run_end(p, 1, n - 1, kEscapedInString) == n - 1;
}

}  // namespace faultry
