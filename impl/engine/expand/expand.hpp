// Code generation: the options it is asked for, the error, Display and From
// implementations of structs and enums, their shared helpers, and the placeholder
// implementations that go with a compile error.
#pragma once

#include "model/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// What the caller asks of the expansion.
struct ExpandOptions {
  // Generate `provide` methods: the compiler supports `std::error::Request`
  // (the C ABI's FAULTRY_FLAG_PROVIDE).
  bool provide = true;
};

// The implementations of a validated model.
TokenStream impl_struct(Struct input, ExpandOptions options);
TokenStream impl_enum(Enum input, ExpandOptions options);
// The compile error of `error` and placeholder implementations of the error and
// Display traits, so that the compiler reports nothing but the error. The texts
// it makes go to `texts`, which the result points into.
TokenStream fallback(const syntax::Item& item, Error error, TextArena& texts);

// Whether every generated implementation gets `# [ allow ( deprecated ) ]`: the
// item is deprecated (its headers name it), or the item, a variant or a field
// allows uses of deprecated items (the headers and where clauses may repeat the
// field types it allows them for, as in `From<OldType>`). Generated code never
// warns where the user's own code does not; without such attributes the output
// stays as it is.
bool allows_deprecated(const syntax::Item& item);

// Errors as `compile_error ! { "..." }` invocations.
void error_tokens(TokenStream& out, const Error& error, TextArena& texts);

// Helpers shared by the struct and enum expansions (and type_parameter_of_option,
// model/prop.hpp).
bool type_is_option(const syntax::Item& item, syntax::TypeId ty);
TokenStream unoptional_type(const syntax::Item& item, syntax::TypeId ty);
// `{ a , b }` or `( _0 , _1 )`: the pattern that binds every field of the list
// (binding_token).
TokenStream fields_pat(const Vector<Field>& fields);
TokenStream from_initializer(const syntax::Item& item, const Field& from, const Field* backtrace);
TokenStream use_as_display(bool flag);
// The statement writing the message to `__formatter` (no trailing semicolon).
void display_tokens(TokenStream& out, const Display& d);
// A member as written in generated code: its identifier, or its index as an
// unsuffixed integer literal, with the member's span.
Token member_token(const FieldMember& m);
// The name a generated pattern binds a field to, which the rewritten format
// arguments use: a named field's own identifier, a positional one's `_N`.
Token binding_token(const FieldMember& m);
// The tokens of a type of the item, with their own spans.
TokenStream type_tokens(const syntax::Item& item, syntax::TypeId ty);

}  // namespace faultry
