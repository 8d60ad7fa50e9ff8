// The stack guard: how deep the engine's recursive functions may go, measured in
// bytes of stack rather than inferred from a count of nesting levels.
//
// A derive runs on the stack of the compiler's thread, whatever its size: 8 MiB
// by default, 2 MiB (the least a proc macro runs on) where RUST_MIN_STACK or a
// host asks for it, and rustc has used 590 to 620 KB of that before it calls the
// derive (1.95 and nightly, x86-64 Linux, measured at the entry). What one level
// of nesting costs depends on the path through the parser (two functions for
// `&T`, a dozen for `Box<dyn A<B = T>>`) and on the build (0.3 to 3.9 KB from
// g++ -Og to clang -O0, and AddressSanitizer's frames three or four times
// larger), so no count bounds it in bytes. Instead the entry of a call marks
// where its frame is, and every recursive function compares the address of its
// own frame with that mark: past the budget it stops with the nesting error, at
// the group where it stopped.
//
// The mark is per thread and lives only while the call runs (StackScope); what
// the recursive functions compare against is read once per parse or per call of
// a walker, so the check itself is a compare of two addresses: 0.3% of the
// engine's instructions with clang -O0, 0.4% with g++ -Og (callgrind, 1,000
// generated types).
#pragma once

#include <stdint.h>

#include "syntax/pod_vector.hpp"  // FY_INLINE

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace faultry {

// The stack one call may take, from the entry's frame to the frame of the
// deepest recursive function that goes on. The functions called below that frame
// take 9 KB more at most (13 KB under AddressSanitizer; tests/stack_test.cpp), so
// with rustc's own 620 KB a call stays within 1.7 MB of a 2 MiB thread. In the
// shipped builds every shape of nesting reaches the counted limit first (0.66 MB
// at most, syntax/item.hpp); the budget stops what no one foresaw. The same
// under AddressSanitizer: its frames are larger, so the budget is spent after
// fewer levels, but the addresses are measured all the same. Locals that its
// use-after-return mode moves into fake frames on the heap do not count, as the
// frame address is that of the real stack.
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
  FY_INLINE StackScope() : StackScope(FY_FRAME_ADDRESS(), kStackBudget) {}
  // A smaller budget, for the tests of what happens when it is spent.
  FY_INLINE explicit StackScope(uintptr_t budget) : StackScope(FY_FRAME_ADDRESS(), budget) {}
  StackScope(const StackScope&) = delete;
  StackScope& operator=(const StackScope&) = delete;
  ~StackScope();

 private:
  StackScope(uintptr_t frame, uintptr_t budget);
  bool opened_ = false;
};

// Whether the function this is inlined into lies below `floor` (stack_floor()).
FY_INLINE bool stack_spent(uintptr_t floor) { return FY_FRAME_ADDRESS() < floor; }

}  // namespace faultry
