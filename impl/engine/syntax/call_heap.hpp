// The call heap: while a call of the C entry point runs, the arrays its thread
// grows (every PodVector: token streams, buffers, the parser's lists) are carved
// one after the other from the heap's chunks instead of malloc'd, and the chunks
// are freed at once when the call ends. One of the two pieces of state that
// outlive a function of the engine (the other is the template cache,
// template_cache.hpp), and this one only for the length of a call.
//
// Why: a call makes thousands of small, short-lived arrays; carving one is a few
// instructions where malloc, realloc and free take a hundred or more. Its figure
// (callgrind, the engine as impl/build.rs ships it, clang++ -O0): the C entry
// point over the 1,000 types of bench/gen.py's corpus takes 149.0 M
// instructions, and 160.2 M (+7.6%) with every array from realloc and free; the
// warm `cargo check` of those types, 3.638 G against 3.649 G (+0.3%).
//
// Nothing of it outlives the call: the entry makes one before anything else of
// the call and it goes last, on every path out (an error, the fallback, an
// exception unwinding to the entry's catch), freeing every chunk. Arrays the call
// hands out (the encoded output) are malloc'd by the entry itself. The CLI, the
// tests and the fuzzers call expand_tokens without one, so their arrays are
// malloc's and outlive the call as they need to.
//
// The rules for code running under one: an array that got its block from the
// heap is gone (or empty) before the heap goes, and stays on its thread. Arrays
// from before the heap keep malloc's blocks, also when they grow under it. A
// heap made while another is live on the thread leaves the arrays to the outer
// one, which frees them when it goes.
#pragma once

#include <stddef.h>  // size_t

#include "syntax/pod_vector.hpp"  // FY_INLINE
#if !defined(__GNUC__) && !defined(__clang__)
#include <stdlib.h>
#endif

namespace faultry {

// The C heap, for the chunks, the arenas' blocks, the template cache and the
// buffers the entry hands out. GCC and clang know malloc and its kin as
// builtins, so the engine needs no <stdlib.h>, which in C++ is <cstdlib> and its
// overloads: 0.03 G instructions of each unit's compile (callgrind, clang++ -O0).
#if defined(__GNUC__) || defined(__clang__)
FY_INLINE void* c_malloc(size_t n) { return __builtin_malloc(n); }
FY_INLINE void* c_realloc(void* p, size_t n) { return __builtin_realloc(p, n); }
FY_INLINE void c_free(void* p) { __builtin_free(p); }
[[noreturn]] FY_INLINE void c_abort() { __builtin_abort(); }
#else
FY_INLINE void* c_malloc(size_t n) { return malloc(n); }
FY_INLINE void* c_realloc(void* p, size_t n) { return realloc(p, n); }
FY_INLINE void c_free(void* p) { free(p); }
[[noreturn]] FY_INLINE void c_abort() { abort(); }
#endif

class CallHeap {
 public:
  CallHeap();
  CallHeap(const CallHeap&) = delete;
  CallHeap& operator=(const CallHeap&) = delete;
  ~CallHeap();

  // Whether arrays of this thread are being carved from a heap: only during a call.
  static bool active();

  struct Chunk;
  char* next = nullptr;  // the free part of the newest chunk
  char* end = nullptr;
  Chunk* chunk = nullptr;  // the newest
};

}  // namespace faultry
