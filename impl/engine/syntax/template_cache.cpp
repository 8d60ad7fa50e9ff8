#include "syntax/template_cache.hpp"

#include "syntax/call_heap.hpp"  // c_malloc

#include <stdint.h>
#include <string.h>
#if !defined(__GNUC__) && !defined(__clang__)
#include <intrin.h>  // the slots' interlocked operations
#endif

namespace faultry::quote_detail {

// The slots, shared by every thread of the process. A template finds its slot
// by the address of its characters, probing on from there; past kProbes, or
// with the table full, it is lexed at each call. The engine has about a hundred
// templates.
constexpr size_t kSlots = 1024;
constexpr size_t kProbes = 16;
#if defined(__GNUC__) || defined(__clang__)
CompiledTemplate* g_slots[kSlots];
FY_INLINE CompiledTemplate* load_slot(size_t i) { return __atomic_load_n(&g_slots[i], __ATOMIC_ACQUIRE); }
FY_INLINE bool claim_slot(size_t i, CompiledTemplate* c) {
  CompiledTemplate* expected = nullptr;
  return __atomic_compare_exchange_n(&g_slots[i], &expected, c, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
#else
// MSVC: the interlocked operations are full barriers. A load is a compare and
// exchange that leaves the slot as it is (nullptr for nullptr), which returns
// what the slot holds.
void* volatile g_slots[kSlots];
FY_INLINE CompiledTemplate* load_slot(size_t i) {
  return static_cast<CompiledTemplate*>(_InterlockedCompareExchangePointer(&g_slots[i], nullptr, nullptr));
}
FY_INLINE bool claim_slot(size_t i, CompiledTemplate* c) {
  return _InterlockedCompareExchangePointer(&g_slots[i], c, nullptr) == nullptr;
}
#endif

// The address and the length find the entry; the text is compared too, so that
// the table answers rightly whatever characters it is asked about.
FY_INLINE bool same_template(const CompiledTemplate* c, StaticText tmpl) {
  return c->key == tmpl.data() && c->len == tmpl.size() && memcmp(c->chars, tmpl.data(), c->len) == 0;
}

// The template lexed into one malloc'd block (the entry, then its tokens and its
// holes) and a copy of its characters; nullptr when that cannot be done. The
// lexer's lists are the call's, and are gone when this returns: the entry holds
// copies.
CompiledTemplate* compile_template(StaticText tmpl) {
  char* copy = static_cast<char*>(c_malloc(tmpl.size() + 1));
  if (copy == nullptr) return nullptr;
  if (tmpl.size() != 0) memcpy(copy, tmpl.data(), tmpl.size());
  TokenStream toks;
  PodVector<Hole> holes;
  if (!lex_for_cache(Text::borrow(copy, tmpl.size()), toks, holes)) {
    c_free(copy);
    return nullptr;
  }
  const size_t toks_bytes = toks.size() * sizeof(Token);
  const size_t holes_bytes = holes.size() * sizeof(Hole);
  char* block = static_cast<char*>(c_malloc(sizeof(CompiledTemplate) + toks_bytes + holes_bytes));
  if (block == nullptr) {
    c_free(copy);
    return nullptr;
  }
  CompiledTemplate* c = reinterpret_cast<CompiledTemplate*>(block);
  Token* t = reinterpret_cast<Token*>(block + sizeof(CompiledTemplate));
  Hole* h = reinterpret_cast<Hole*>(block + sizeof(CompiledTemplate) + toks_bytes);
  if (toks_bytes != 0) memcpy(static_cast<void*>(t), toks.toks.data(), toks_bytes);
  if (holes_bytes != 0) memcpy(static_cast<void*>(h), holes.data(), holes_bytes);
  c->key = tmpl.data();
  c->chars = copy;
  c->len = static_cast<uint32_t>(tmpl.size());
  c->ntoks = static_cast<uint32_t>(toks.size());
  c->nholes = static_cast<uint32_t>(holes.size());
  c->toks = t;
  c->holes = h;
  return c;
}

void discard_template(CompiledTemplate* c) {
  c_free(const_cast<char*>(c->chars));
  c_free(c);
}

const CompiledTemplate* compiled_template(StaticText tmpl) {
  if (tmpl.size() > UINT32_MAX / 2) return nullptr;
  const uint64_t addr = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tmpl.data()));
  size_t i = static_cast<size_t>(((addr >> 3) * 0x9E3779B97F4A7C15ull) >> 40) % kSlots;
  CompiledTemplate* made = nullptr;
  for (size_t probe = 0; probe < kProbes; ++probe, i = (i + 1) % kSlots) {
    CompiledTemplate* c = load_slot(i);
    if (c == nullptr) {
      if (made == nullptr) made = compile_template(tmpl);
      if (made == nullptr) return nullptr;
      if (claim_slot(i, made)) return made;
      c = load_slot(i);  // another thread took the slot first
    }
    if (same_template(c, tmpl)) {
      if (made) discard_template(made);
      return c;
    }
  }
  if (made) discard_template(made);
  return nullptr;
}

}  // namespace faultry::quote_detail
