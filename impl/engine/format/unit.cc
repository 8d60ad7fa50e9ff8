// engine/format/ as one unit: the display attribute. Format strings, the
// expression scanner that reads format arguments, the shorthand rewriting.
#include "format/fmt.cpp"
#include "format/scan_expr.cpp"
#include "format/fmt_shorthand.cpp"
