// The engine in two units, for impl/build.rs when cargo grants it more than one
// job (all.cpp is the same sources as one unit). This one is what the derive
// decides, on top of engine/syntax/ (unit_syntax.cc), one concern after another.
// (.cc, so that CMake's *.cpp globs leave the unit wrappers out.)

// The model and its rules: attributes, generics in scope and inferred bounds, the
// input model, field roles, validation.
#include "attr.cpp"
#include "generics.cpp"
#include "ast.cpp"
#include "prop.cpp"
#include "valid.cpp"

// The display attribute: format strings, the expression scanner that reads format
// arguments, the shorthand rewriting.
#include "fmt.cpp"
#include "scan_expr.cpp"
#include "fmt_shorthand.cpp"

// Expansion: the struct, enum and fallback implementations; then the entry, the C
// ABI, where the pipeline runs from the bridge's bytes back to bytes.
#include "expand.cpp"
#include "expand_struct.cpp"
#include "expand_enum.cpp"
#include "entry.cpp"
