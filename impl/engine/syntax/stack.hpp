// The stack guard: how deep the engine's recursive functions may go, measured in
// bytes of stack rather than inferred from a count of nesting levels.
//
// A derive runs on the stack of the compiler's thread, whatever its size: 8 MiB
// by default, 2 MiB (the least a proc macro runs on) where RUST_MIN_STACK or a
// host asks for it, and rustc has used about 600 KB of that before it calls the
// derive. What one level of nesting costs depends on the path through the parser
// (one function for `&T`, a dozen for `Box<dyn A<B = T>>`) and on the build (from
// g++ -Og to clang -O0, and AddressSanitizer's frames several times larger), so no
// count bounds it in bytes. Instead the entry of a call marks where its frame
// is, and every recursive function compares the address of its own frame with
// that mark: past the budget it stops with the nesting error, at the group where
// it stopped.
//
// The mark is per thread and lives only while the call runs (StackScope); what
// the recursive functions compare against is read once per parse or per call of
// a walker, so the check itself is a compare of two addresses.
#pragma once

#include <cstdint>

#include "syntax/pod_vector.hpp"  // FY_INLINE

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace faultry {

// The stack one call may take, from the entry's frame to the frame of the
// deepest recursive function that goes on. The functions called below that frame
// take a few kilobytes more at most (see StackGuard tests), so with rustc's own
// 600 KB a call stays within 1.7 MiB of a 2 MiB thread in every shipped build.
// The same under AddressSanitizer: its frames are larger, so the budget is spent
// after fewer levels, but the addresses are measured all the same. Locals that
// its use-after-return mode moves into fake frames on the heap do not count, as
// the frame address is that of the real stack.
constexpr uintptr_t kStackBudget = uintptr_t{1} << 20;

// The address of the frame of the function this is written in: a macro, or
// inside an always-inline function, it measures the function it is expanded
// into. The stack grows down on every platform the engine is built for.
#if defined(_MSC_VER) && !defined(__clang__)
#define FY_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
#define FY_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#endif

// The lowest frame address that the recursion of the call running on this
// thread may reach; 0 while no call is open, which stops nothing.
uintptr_t stack_floor();

// Opens a call's budget at the frame of the function that holds it: the C ABI,
// expand_tokens (the CLI, the tests and the fuzzers) and parse_item. Inside a
// call already open on this thread (parse_item within the pipeline) it does
// nothing, and the outer mark holds.
class StackScope {
 public:
  FY_INLINE StackScope() : StackScope(FY_FRAME_ADDRESS(), 0) {}
  StackScope(const StackScope&) = delete;
  StackScope& operator=(const StackScope&) = delete;
  ~StackScope();

 private:
  StackScope(uintptr_t frame, int);
  bool opened_ = false;
};

// Whether the function this is inlined into lies below `floor` (stack_floor()).
FY_INLINE bool stack_spent(uintptr_t floor) { return FY_FRAME_ADDRESS() < floor; }

}  // namespace faultry
