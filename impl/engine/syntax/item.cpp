// The parser for one item declaration (stub; being implemented).
#include "syntax/item.hpp"

namespace faultry::syntax {

Result<Item> parse_item(const TokenBuffer& buf) {
  Item item;
  item.buf = &buf;
  return Error{"unexpected end of input, expected `struct`, `enum` or `union`", kCallSite, kCallSite};
}

Result<TypeId> parse_type(Item& item, Cursor& c) {
  (void)item;
  return c.error("expected type");
}

void impl_generics(TokenStream& out, const Item& item) { (void)out; (void)item; }
void ty_generics(TokenStream& out, const Item& item) { (void)out; (void)item; }
void where_clause(TokenStream& out, const Item& item) { (void)out; (void)item; }
bool has_type_params(const Item& item) { (void)item; return false; }

}  // namespace faultry::syntax
