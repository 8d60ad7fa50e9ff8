// Display attributes: reading the format arguments, the tokens of the statement
// that writes the message, the rewrite of placeholders that name fields, and the
// explicitly named arguments.
#pragma once

#include <string>
#include <vector>

#include "model/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/names.hpp"
#include "syntax/error.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// Copies the remaining tokens at `c`, turning the field shorthand `.name`, `.0` and
// `.0.1` into `name`, `_0` and `_0 . 1` where an expression begins. Consumes to
// the end of the cursor. The names it makes go to `texts`.
Result<TokenStream> parse_token_expr(Cursor& c, bool at_expression_start, TextArena& texts);

// `::core::fmt::Debug`, `::core::fmt::Display`, ... with the call-site span.
void trait_tokens(TokenStream& out, Trait t);
// The statement writing the message to `__formatter` (no trailing semicolon).
void display_tokens(TokenStream& out, const Display& d);

// Rewrites placeholders that name fields ("{code}", "{0:?}") into generated named
// arguments bound to the fields, and records the formatting bounds. Never fails;
// a format string it cannot read is left for the compiler's format macro. The
// new literal and names go to `texts`.
void expand_shorthand(Display& d, const std::vector<Field>& fields, TextArena& texts);

// The names given explicitly as `name = expr` in display arguments.
struct FmtArguments {
  NameSet explicit_names;  // written text (`r#` kept), in order
};
FmtArguments explicit_named_args(const TokenStream& arguments);
// The engine has no complete expression parser; the strict scan relies on the
// expression skipper alone.
bool full_grammar_available();

}  // namespace faultry
