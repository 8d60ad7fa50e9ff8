// engine/expand/ as one unit: the struct, enum and fallback implementations,
// their shared pieces and the expansion options. It may use syntax/, format/ and
// model/.
#include "expand/expand.cpp"
#include "expand/expand_struct.cpp"
#include "expand/expand_enum.cpp"
