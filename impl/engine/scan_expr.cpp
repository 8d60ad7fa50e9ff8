// The expression skipper used to find where one format argument ends.
#include "scan_expr.hpp"

namespace faultry {

Status scan_expr(Cursor& c) {
  while (!c.eof() && !c.is_punct(',')) c.bump();
  return Status();
}

}  // namespace faultry
