// The whole engine as one translation unit: what impl/build.rs compiles with one
// job. One unit parses the standard headers once, which keeps the users' clean
// builds cheap. Each folder is one concern, and one unit file includes it:
//   syntax/   the platform layer (tokens, codec, cursor, token builder, parser)
//   format/   the display attribute (format strings, arguments, shorthand)
//   model/    the model and its rules (attributes, generics, fields, validation)
//   expand/   the generated implementations
//   entry     the C ABI and the pipeline (derive.cc adds it to the last three)
#include "syntax/unit.cc"
#include "derive.cc"
