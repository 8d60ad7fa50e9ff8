// The first half of engine/syntax/: token trees and the bridge's byte codec, the
// call heap, names, the stack guard, the cursor, the token builder and its
// template cache, and literals.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cpp"
#include "syntax/call_heap.cpp"
#include "syntax/stack.cpp"
#include "syntax/names.cpp"
#include "syntax/cursor.cpp"
#include "syntax/quote.cpp"
#include "syntax/template_cache.cpp"
#include "syntax/literal.cpp"
