// The values of string and integer literals, and what kind of literal a token
// is, read from its exact source text (syntax/literal.cpp).
#pragma once

#include <stdint.h>

#include "syntax/tokens.hpp"

namespace faultry::syntax {

// The value of a string literal (plain or raw, escapes resolved); false when the
// token is no string literal (a byte string, a char, a number, ...) or has a suffix.
bool string_literal_value(const Token& lit, String& value);
bool is_string_literal(const Token& lit);
// An integer literal: its decimal value (saturating at UINT64_MAX, `too_large`
// set) and its suffix (a piece of the token's text); false when the token is no
// integer literal.
struct IntLiteral {
  uint64_t value = 0;
  bool too_large = false;
  Str suffix;
};
bool int_literal(const Token& lit, IntLiteral& out);
bool is_float_literal(const Token& lit);

}  // namespace faultry::syntax
