/*
 * Both functions ignore their arguments and return default-constructed results, so no attribute is
 * read and the caller's `attrs` stays unchanged.
 */
#include "attr.hpp"

namespace faultry {

Result<Attrs> get_attrs(const syntax::Item& item, const std::vector<syntax::Attribute>& list) {
  (void)item;
  (void)list;
  return Attrs{};
}

Status parse_error_attribute(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr) {
  (void)item;
  (void)attrs;
  (void)attr;
  return Status();
}

}  // namespace faultry
