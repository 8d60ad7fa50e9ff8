// Placeholders that name fields, and the names given explicitly in the arguments.
#include "fmt.hpp"

namespace faultry {

FmtArguments explicit_named_args(const TokenStream& arguments) {
  (void)arguments;
  return FmtArguments{};
}

bool full_grammar_available() { return false; }

void expand_shorthand(Display& d, const std::vector<Field>& fields) {
  (void)fields;
  if (!d.arguments.empty()) d.uses_write_macro = true;
}

}  // namespace faultry
