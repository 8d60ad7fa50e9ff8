// The second half of engine/syntax/: the item parser, its generics, bounds and types.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/parser.cpp"
#include "syntax/item.cpp"
#include "syntax/bounds.cpp"
#include "syntax/types.cpp"
