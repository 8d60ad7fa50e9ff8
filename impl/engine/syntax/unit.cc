// engine/syntax/ as one unit: the platform layer. Token trees and the bridge's
// byte codec, the call heap, names, the stack guard, the cursor, the token builder
// and its template cache, literals and the item parser. The bottom of the chain of
// folders: it uses nothing but C headers, <new> and <initializer_list>, and every
// other folder may use it.
// Two halves, which impl/build.rs compiles as units of their own when cargo
// grants it many jobs.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)
#include "syntax/tokens.cc"
#include "syntax/parse.cc"
