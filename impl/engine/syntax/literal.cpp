// Values of string and integer literals (stub; being implemented).
#include "syntax/item.hpp"

namespace faultry::syntax {

bool string_literal_value(const Token& lit, std::string& value) { (void)lit; (void)value; return false; }
bool is_string_literal(const Token& lit) { (void)lit; return false; }
bool int_literal(const Token& lit, IntLiteral& out) { (void)lit; (void)out; return false; }
bool is_float_literal(const Token& lit) { (void)lit; return false; }

}  // namespace faultry::syntax
