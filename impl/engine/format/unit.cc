// engine/format/ as one unit: format strings and their arguments, without the
// fields they name. The formatting traits, the expression scanner that reads
// format arguments, their field shorthand, reading placeholders and the names
// given explicitly. It may use syntax/.
#include "format/fmt.cpp"
#include "format/scan_expr.cpp"
#include "format/fmt_shorthand.cpp"
