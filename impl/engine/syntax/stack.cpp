// The mark of the stack guard (syntax/stack.hpp): per-thread state that lives
// while one call runs and is cleared when it ends, so nothing of it outlives the
// call.
#include "syntax/stack.hpp"

namespace faultry {

namespace stack_detail {

// The floor of the call running on this thread, or 0.
thread_local uintptr_t t_floor = 0;

}  // namespace stack_detail

uintptr_t stack_floor() { return stack_detail::t_floor; }

StackScope::StackScope(uintptr_t frame, uintptr_t budget) {
  if (stack_detail::t_floor != 0) return;
  // A stack in the lowest megabyte of the address space does not occur; should
  // it, nothing is stopped rather than everything.
  stack_detail::t_floor = frame > budget ? frame - budget : 1;
  opened_ = true;
}

StackScope::~StackScope() {
  if (opened_) stack_detail::t_floor = 0;
}

}  // namespace faultry
