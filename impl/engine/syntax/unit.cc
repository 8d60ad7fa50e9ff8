// engine/syntax/ as one unit: the platform layer. Token trees and the bridge's
// byte codec, the call heap, names, the stack guard, the cursor, the token builder
// and its template cache, literals and the item parser. The bottom of the chain of
// folders: it uses nothing but C headers, <new> and <initializer_list>, and every
// other folder may use it.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cpp"
#include "syntax/call_heap.cpp"
#include "syntax/stack.cpp"
#include "syntax/names.cpp"
#include "syntax/cursor.cpp"
#include "syntax/quote.cpp"
#include "syntax/template_cache.cpp"
#include "syntax/literal.cpp"
#include "syntax/parser.cpp"
#include "syntax/item.cpp"
#include "syntax/bounds.cpp"
#include "syntax/types.cpp"
