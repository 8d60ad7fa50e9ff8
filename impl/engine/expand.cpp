/*
 * Gives every expansion entry point a body that ignores its arguments and yields an empty result:
 * a stream without tokens, `kNoType` or `false`. `try_expand` still reports success, so its caller
 * takes the ok branch with nothing to append, and `error_tokens` leaves the stream it is given as
 * it was.
 */
#include "expand.hpp"

namespace faultry {

TokenStream derive(const syntax::Item&, ExpandOptions) { return {}; }
Result<TokenStream> try_expand(const syntax::Item&, ExpandOptions) { return TokenStream{}; }
TokenStream impl_struct(Struct, ExpandOptions) { return {}; }
TokenStream impl_enum(Enum, ExpandOptions) { return {}; }
TokenStream fallback(const syntax::Item&, Error) { return {}; }
void error_tokens(TokenStream&, const Error&) {}
syntax::TypeId type_parameter_of_option(const syntax::Item&, syntax::TypeId) { return syntax::kNoType; }
bool type_is_option(const syntax::Item&, syntax::TypeId) { return false; }
TokenStream unoptional_type(const syntax::Item&, syntax::TypeId) { return {}; }
TokenStream fields_pat(const std::vector<Field>&) { return {}; }
TokenStream from_initializer(const syntax::Item&, const Field&, const Field*) { return {}; }
TokenStream use_as_display(bool) { return {}; }
TokenStream member_tokens(const FieldMember&) { return {}; }
TokenStream type_tokens(const syntax::Item&, syntax::TypeId) { return {}; }

}  // namespace faultry
