// The arrays' allocator (pod_vector.hpp's grow and release): the call heap of
// the thread while one is live, else realloc and free.
#include "syntax/call_heap.hpp"

#include <stdint.h>  // uintptr_t
#include <string.h>
#include <new>  // std::bad_alloc

#include "syntax/pod_vector.hpp"

// Under AddressSanitizer the call heap marks what is not handed out, so that a
// read past an array's end is reported as it is for malloc's blocks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FY_ASAN 1
#endif
#ifdef FY_ASAN
#include <sanitizer/asan_interface.h>
#define FY_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define FY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define FY_POISON(p, n) ((void)0)
#define FY_UNPOISON(p, n) ((void)0)
#endif

namespace faultry {

namespace pod_detail {

[[noreturn]] void out_of_memory() {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
  throw std::bad_alloc();
#else
  c_abort();
#endif
}

// The heap of this thread's call, if one is running.
thread_local CallHeap* t_heap = nullptr;

// Blocks are carved in steps of 16 bytes, which keeps each aligned for any value.
constexpr size_t kStep = 16;
FY_INLINE constexpr size_t rounded(size_t bytes) { return (bytes + (kStep - 1)) & ~(kStep - 1); }

}  // namespace pod_detail

struct CallHeap::Chunk {
  Chunk* prev;
  char* end;
};

namespace pod_detail {

constexpr size_t kHeader = rounded(sizeof(CallHeap::Chunk));
constexpr size_t kFirstChunk = size_t{64} << 10;

FY_INLINE bool owns(const CallHeap* h, const void* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  for (const CallHeap::Chunk* c = h->chunk; c != nullptr; c = c->prev) {
    if (at >= reinterpret_cast<uintptr_t>(c) && at < reinterpret_cast<uintptr_t>(c->end)) return true;
  }
  return false;
}

// `bytes` (a multiple of kStep) carved from a new chunk, twice the size of the
// last one or more.
char* carve_new_chunk(CallHeap* h, size_t bytes) {
  size_t size = h->chunk ? static_cast<size_t>(h->chunk->end - reinterpret_cast<char*>(h->chunk)) * 2 : kFirstChunk;
  if (size < bytes + kHeader) size = bytes + kHeader;
  if (size < bytes) out_of_memory();
  char* block = static_cast<char*>(c_malloc(size));
  if (block == nullptr) out_of_memory();
  CallHeap::Chunk* c = reinterpret_cast<CallHeap::Chunk*>(block);
  c->prev = h->chunk;
  c->end = block + size;
  h->chunk = c;
  FY_POISON(block + kHeader, size - kHeader);
  char* p = block + kHeader;
  h->next = p + bytes;
  h->end = c->end;
  FY_UNPOISON(p, bytes);
  return p;
}

void* grown_by_malloc(void* data, size_t elem, uint32_t& cap, size_t n) {
  void* p = c_realloc(data, n * elem);
  if (p == nullptr) out_of_memory();
  cap = static_cast<uint32_t>(n);
  return p;
}

void* grow(void* data, size_t elem, uint32_t& cap, size_t need) {
  CallHeap* const h = t_heap;
  if (data == nullptr && h != nullptr && need <= 8 && elem <= 1024) {
    // Most arrays are small and temporary: their first block, carved from the
    // current chunk when it has room.
    const size_t bytes = rounded(8 * elem);
    if (bytes <= static_cast<size_t>(h->end - h->next)) {
      char* const p = h->next;
      h->next = p + bytes;
      FY_UNPOISON(p, bytes);
      cap = 8;
      return p;
    }
  }
  size_t n = size_t{cap} * 2;
  if (n < need) n = need;
  if (n < 8) n = 8;
  if (n > UINT32_MAX) n = UINT32_MAX;
  if (need > n || n > SIZE_MAX / elem - kStep) out_of_memory();
  if (h == nullptr) return grown_by_malloc(data, elem, cap, n);
  const size_t old = rounded(size_t{cap} * elem);
  const size_t bytes = rounded(n * elem);
  char* const at = static_cast<char*>(data);
  if (at != nullptr) {
    if (at + old == h->next && bytes <= static_cast<size_t>(h->end - at)) {
      // The last block carved: it grows where it is.
      FY_UNPOISON(h->next, bytes - old);
      h->next = at + bytes;
      cap = static_cast<uint32_t>(n);
      return at;
    }
    // An array from before the heap keeps malloc's block.
    if (!owns(h, at)) return grown_by_malloc(data, elem, cap, n);
  }
  char* p;
  if (bytes <= static_cast<size_t>(h->end - h->next)) {
    p = h->next;
    h->next = p + bytes;
    FY_UNPOISON(p, bytes);
  } else {
    p = carve_new_chunk(h, bytes);
  }
  if (at != nullptr) memcpy(p, at, size_t{cap} * elem);
  cap = static_cast<uint32_t>(n);
  return p;
}

void release(void* data, size_t bytes) {
  if (data == nullptr) return;
  CallHeap* const h = t_heap;
  if (h == nullptr || !owns(h, data)) {
    c_free(data);
    return;
  }
  char* const at = static_cast<char*>(data);
  const size_t size = rounded(bytes);
  if (at + size == h->next) {
    // The last block carved: the next one reuses it.
    h->next = at;
    FY_POISON(at, size);
  }
}

}  // namespace pod_detail

CallHeap::CallHeap() {
  if (pod_detail::t_heap == nullptr) pod_detail::t_heap = this;
}

CallHeap::~CallHeap() {
  if (pod_detail::t_heap != this) return;  // one made inside another: the outer one frees
  pod_detail::t_heap = nullptr;
  for (Chunk* c = chunk; c != nullptr;) {
    Chunk* prev = c->prev;
    FY_UNPOISON(reinterpret_cast<char*>(c), static_cast<size_t>(c->end - reinterpret_cast<char*>(c)));
    c_free(c);
    c = prev;
  }
}

bool CallHeap::active() { return pod_detail::t_heap != nullptr; }

}  // namespace faultry

#undef FY_POISON
#undef FY_UNPOISON
