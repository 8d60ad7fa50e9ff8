// A table-driven recognizer that steps over one expression of a format argument
// list and stops before the comma that ends it (or at the end of the tokens).
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"

namespace faultry {

// On success the cursor stands on the ending `,` or at the end. Fails with
// "unsupported expression" (or a path/type parse error) on shapes it does not know.
Status scan_expr(Cursor& c);

}  // namespace faultry
