// What the derive decides, on top of engine/syntax/: format strings and their
// arguments, the model and its rules, expansion, and the entry, the C ABI where
// the pipeline runs from the bridge's bytes back to bytes. With syntax/unit.cc,
// the two units impl/build.rs compiles in parallel when cargo grants it more than
// one job.
#include "format/unit.cc"
#include "model/unit.cc"
#include "expand/unit.cc"
#include "entry.cpp"
