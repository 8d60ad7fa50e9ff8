// Parsing of the derive's helper attributes (`error`, `source`, `backtrace`, `from`)
// in one attribute list.
#pragma once


#include "model/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"

namespace faultry {

// Collects the helper attributes of one list into an Attrs; other attributes are
// passed over. Fails at the first malformed or duplicated helper attribute.
// Texts made on the way go to `texts`.
Result<Attrs> get_attrs(const syntax::Item& item, View<syntax::Attribute> list, TextArena& texts);
// The same into `attrs`, which starts empty.
Status read_attrs(const syntax::Item& item, View<syntax::Attribute> list, TextArena& texts, Attrs& attrs);

// Reads the inside of one `error` attribute into `attrs`.
Status parse_error_attribute(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr,
                             TextArena& texts);

}  // namespace faultry
