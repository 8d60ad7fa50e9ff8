// The whole engine as one translation unit: what impl/build.rs compiles with one
// job. One unit parses the standard headers once, which keeps the users' clean
// builds cheap. Each folder is one concern, and one unit file includes it. The
// folders are one downward chain: each may use those listed before it, never one
// after (tests/source_rules.cmake checks it).
//   syntax/   the platform layer (tokens, codec, call heap, cursor, token builder, parser)
//   format/   format strings and their arguments, without the fields they name
//   model/    the model and its rules (attributes, display, generics, fields, validation)
//   expand/   the generated implementations and their options
//   entry     the C ABI and the pipeline (derive.cc adds it to the last three)
//   cli/      faultry-expand and its lexer, built by CMake, never part of the derive
#include "syntax/unit.cc"
#include "derive.cc"
