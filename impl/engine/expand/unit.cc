// engine/expand/ as one unit: the struct, enum and fallback implementations.
#include "expand/expand.cpp"
#include "expand/expand_struct.cpp"
#include "expand/expand_enum.cpp"
