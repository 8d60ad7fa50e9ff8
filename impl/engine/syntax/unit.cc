// engine/syntax/ as one unit: the platform layer. Token trees and the bridge's
// byte codec, names, the cursor, the token builder, literals and the item parser.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cpp"
#include "syntax/stack.cpp"
#include "syntax/names.cpp"
#include "syntax/cursor.cpp"
#include "syntax/quote.cpp"
#include "syntax/literal.cpp"
#include "syntax/parser.cpp"
#include "syntax/item.cpp"
#include "syntax/bounds.cpp"
#include "syntax/types.cpp"
