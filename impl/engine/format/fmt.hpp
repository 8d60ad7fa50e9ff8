// Format strings and their arguments, without knowing the fields they name: the
// formatting traits, reading the format arguments with their field shorthand,
// the names given explicitly as `name = expr`, and reading one placeholder. The
// model binds placeholders to fields (model/display.hpp).
#pragma once

#include <stdint.h>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/names.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// The formatting trait a placeholder requires. Declaration order is the ordering.
enum class Trait : uint8_t { Debug, Display, Octal, LowerHex, UpperHex, Pointer, Binary, LowerExp, UpperExp };

// `::core::fmt::Debug`, `::core::fmt::Display`, ... with the call-site span.
void trait_tokens(TokenStream& out, Trait t);

// Copies the remaining tokens at `c`, turning the field shorthand `.name`, `.0` and
// `.0.1` into `name`, `_0` and `_0 . 1` where an expression begins. Consumes to
// the end of the cursor. The names it makes go to `texts`.
Result<TokenStream> parse_token_expr(Cursor& c, bool at_expression_start, TextArena& texts);

// The names given explicitly as `name = expr` in display arguments.
struct FmtArguments {
  NameSet explicit_names;  // written text (`r#` kept), in order
};
FmtArguments explicit_named_args(const TokenStream& arguments);

// Reading one placeholder of a format string's value, `{argument:options}`:
// `remaining` is the text after the `{`, and each reader takes what it read off
// its front.
namespace placeholder {

// A digit begins a positional argument (`{0}`), a letter or `_` a named one.
bool is_digit(char ch);
bool is_letter(char ch);
// The run of ASCII digits at the front of `remaining` (at least one).
Str take_int(Str& remaining);
// The value of those digits as a tuple index; false above 4294967295.
bool index_value(Str digits, uint32_t& index);
// The identifier at the front of `remaining`, `r#` included, or false when the
// text there is no identifier (`r#`, `r#1`, `r#self`). `name` is its text
// without `r#`, a piece of `remaining`.
bool take_ident(Str& remaining, Str& name, bool& raw);
// The trait that a placeholder's options select by their last character (`#x`,
// `?`); none, or any other, select Display.
Trait trait_of_options(Str options);

}  // namespace placeholder

}  // namespace faultry
