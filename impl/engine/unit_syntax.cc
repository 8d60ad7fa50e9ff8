// Unit 1 of 4 of the engine when impl/build.rs compiles it in parallel (all.cpp is
// the same sources as one unit): the syntax layer. Tokens and the bridge's byte
// codec, names, the cursor, the token builder, literals and the item parser.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cpp"
#include "syntax/names.cpp"
#include "syntax/cursor.cpp"
#include "syntax/quote.cpp"
#include "syntax/literal.cpp"
#include "syntax/item.cpp"
