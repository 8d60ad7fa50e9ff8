// The display model: a display attribute's placeholders bound to the fields of
// the list it is shown with (model/display.cpp).
#pragma once


#include "model/ast.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// Rewrites placeholders that name fields ("{code}", "{0:?}") into generated named
// arguments bound to the fields, and records the formatting bounds. Never fails;
// a format string it cannot read is left for the compiler's format macro. The
// new literal and names go to `texts`.
void expand_shorthand(Display& d, const Vector<Field>& fields, TextArena& texts);

}  // namespace faultry
