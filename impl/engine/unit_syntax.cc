// The engine in two units, for impl/build.rs when cargo grants it more than one
// job (all.cpp is the same sources as one unit). This one is engine/syntax/, the
// platform layer: token trees and the bridge's byte codec, names, the cursor, the
// token builder, literals and the item parser. unit_derive.cc is the rest.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cpp"
#include "syntax/names.cpp"
#include "syntax/cursor.cpp"
#include "syntax/quote.cpp"
#include "syntax/literal.cpp"
#include "syntax/item.cpp"
