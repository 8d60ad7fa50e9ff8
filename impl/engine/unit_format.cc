// Unit 3 of 4 of the engine when impl/build.rs compiles it in parallel: the
// display attribute. Format strings, the expression scanner that reads format
// arguments, the shorthand rewriting.
#include "fmt.cpp"
#include "scan_expr.cpp"
#include "fmt_shorthand.cpp"
