// Unit 4 of 4 of the engine when impl/build.rs compiles it in parallel: expansion
// and the pipeline. Struct, enum and fallback implementations, and the entry: the
// C ABI, where the pipeline runs from the bridge's bytes back to bytes.
#include "expand.cpp"
#include "expand_struct.cpp"
#include "expand_enum.cpp"
#include "entry.cpp"
