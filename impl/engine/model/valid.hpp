// The placement and consistency rules of the helper attributes, checked in a fixed
// order; the first rule broken is the one error reported.
#pragma once


#include "model/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"

namespace faultry {

Status validate(const Input& input);
Status validate_struct(const Struct& s);
Status validate_enum(const Enum& e);

// Whether a type names a lifetime other than 'static where a source's type would
// carry it (the last path segment's arguments, a reference's own lifetime).
bool contains_non_static_lifetime(const syntax::Item& item, syntax::TypeId ty);

}  // namespace faultry
